/*
 * Makes a new table's file under a passing name in ".posts", renames it into place in the database
 * folder, and clears what killed makers left behind. A TableMaking is used in order: takeTurn(),
 * nameTaken(), begin(), file() for the engine, then place(). Its destructor removes the passing
 * file and its journal unless place() succeeded. Leftovers are found by name alone (madeTableOf(),
 * olderPassingFileOf()) and removed only while this process holds the table's gate, so a live
 * maker's file is never touched.
 */
#include "platform/sql/table_making.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>

#include "platform/core/file_in_the_way.h"
#include "platform/core/staging.h"
#include "platform/core/text.h"
#include "platform/sql/posts_folder.h"
#include "platform/sql/statement_text.h"

namespace sql {
namespace fs = std::filesystem;
namespace {

// Names are recognized only with exactly this many hex digits in their random tail.
constexpr size_t kTailLength = 16;  // randomTail()

// True for an empty string, so callers check lengths first.
bool hexDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c); });
}

// What an older build left when killed while making `table`: its file under
// "NAME.va1.new-RANDOM" beside the tables, made and renamed into place at
// once, holding no lock. This build makes no such file.
bool olderPassingFileOf(const std::string& name, const std::string& table) {
    // For table "t", "T.VA1.NEW-" followed by 16 hex digits matches: the head is compared in any
    // letter case, and the length must be exact.
    const std::string head = table + ".va1.new-";
    return name.size() == head.size() + kTailLength && core::equalsNoCase(std::string_view(name).substr(0, head.size()), head) &&
           hexDigits(std::string_view(name).substr(head.size()));
}

}  // namespace

std::optional<std::string> clearFileHoldingNoTable(const fs::path& file) {
    struct stat st {};
    // lstat does not follow a link, so a link is judged and owned as itself; if it fails, the file
    // is taken as gone.
    if (::lstat(file.c_str(), &st) != 0) return std::nullopt;
    const bool own = st.st_uid == ::geteuid();
    // Removed only when it is this user's own plain empty file and still the one lstat saw;
    // anything else yields a message.
    if (own && core::standingAt(AT_FDCWD, file.string()) == core::Standing::PlainFile && st.st_size == 0 &&
        core::stillNamed(AT_FDCWD, file.string(), st) &&
        ::unlink(file.c_str()) == 0)
        return std::nullopt;
    return "the file " + file.filename().string() + " in the database's folder" +
           (own ? std::string() : " belongs to " + core::userName(st.st_uid) + " and") +
           " holds no table, and a table is made only in a file its maker makes, so none is made there. " +
           core::clearTheWayAdvice(file);
}

// "making-orders-0123456789abcdef-journal" gives "orders": the name runs to the first dash after
// the prefix, then 16 hex digits, optionally followed by '-' and more.
std::optional<std::string> madeTableOf(const std::string& name) {
    const std::string_view prefix(kMakingPrefix);
    if (name.rfind(prefix, 0) != 0) return std::nullopt;
    const std::string_view rest = std::string_view(name).substr(prefix.size());
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string table(rest.substr(0, dash));
    const std::string_view tail = rest.substr(dash + 1);
    // The passing file, or one the engine names after it (its journal).
    if (!isValidTableName(table) || tail.size() < kTailLength || !hexDigits(tail.substr(0, kTailLength)) ||
        (tail.size() > kTailLength && tail[kTailLength] != '-'))
        return std::nullopt;
    return table;
}

TableMaking::TableMaking(fs::path folder, int posts, std::string table)
    : folder_(std::move(folder)),
      posts_(posts),
      table_(std::move(table)),
      passing_(std::string(kMakingPrefix) + table_ + "-" + randomTail()),
      gate_(folder_, {table_}) {}

TableMaking::~TableMaking() {
    // A placed file no longer has the passing name, and an unmade one never had it.
    if (!made_ || placed_) return;
    ::unlinkat(posts_, passing_.c_str(), 0);
    ::unlinkat(posts_, (passing_ + "-journal").c_str(), 0);
}

bool TableMaking::takeTurn() {
    gate_.close();
    // Also true where the gate could not be held but no other writer held it.
    return !gate_.heldByAnother();
}

bool TableMaking::nameTaken() {
    const std::string fileName = table_ + ".va1";
    bool taken = false;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        taken = taken || core::equalsNoCase(name, fileName);
        // Holding the gate, no other maker of the table is at work.
        std::error_code removal;
        // Older leftovers go only while this maker holds the gate, which excludes any other maker
        // of the table.
        if (gate_.holdsAll() && olderPassingFileOf(name, table_)) fs::remove(it->path(), removal);
    }
    return taken;
}

int TableMaking::begin() {
    // Names are gathered first, then unlinked, so the folder is not changed while it is being
    // iterated.
    if (gate_.holdsAll()) {
        std::vector<std::string> left;
        std::error_code ec;
        for (fs::directory_iterator it(folder_ / kPostsFolder, ec); !ec && it != fs::directory_iterator();
             it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (const auto table = madeTableOf(name); table && core::equalsNoCase(*table, table_)) left.push_back(name);
        }
        for (const auto& name : left) ::unlinkat(posts_, name.c_str(), 0);
    }
    const int fd = makePlainFile(posts_, passing_, O_RDWR, sharedModes(folder_));
    if (fd < 0) return errno;
    ::close(fd);  // no one else knows its name, so no one has locked it
    made_ = true;
    return 0;
}

fs::path TableMaking::file() const { return folder_ / kPostsFolder / passing_; }

int TableMaking::place(const std::string& fileName) {
    // The folder is opened as a descriptor for placeFile and for the flush.
    const int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return errno;
    int err = placeFile(posts_, passing_, folder, fileName);
    // placed_ stays true even if the flush fails; err then reports the flush.
    placed_ = err == 0;
    // Told made, the table is on disk under its name.
    if (placed_) err = core::flushFolder(folder);
    ::close(folder);
    return err;
}

void clearCutMakings(const fs::path& folder, int posts, const std::vector<std::string>& names) {
    // Grouped by lower-case name, so each table's gate is tried once for all its letter cases.
    std::map<std::string, std::vector<std::string>> byTable;
    for (const auto& name : names)
        if (const auto table = madeTableOf(name)) byTable[core::toLower(*table)].push_back(name);
    for (const auto& [table, files] : byTable) {
        // Its maker held the gate until the file was placed or removed.
        TableGates gate(folder, {table});
        gate.close();
        // The gate is held by a live maker, so its files stay; the gate's destructor reopens it
        // after each table.
        if (!gate.holdsAll()) continue;
        for (const auto& name : files) ::unlinkat(posts, name.c_str(), 0);
    }
}

}  // namespace sql
