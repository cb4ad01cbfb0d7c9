#include "reports/frame/writes/copies_trust.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "platform/core/file_in_the_way.h"
#include "platform/core/files.h"
#include "platform/core/shared_files.h"
#include "platform/core/staging.h"
#include "platform/core/text.h"

namespace reports {

namespace fs = std::filesystem;

namespace {

fs::path folderOf(const fs::path& file) { return file.parent_path().empty() ? fs::path(".") : file.parent_path(); }

// Whether the user `uid`, who made a file in the folder of `file` (so may
// write it), may remove `file`: where the folder is sticky, only as its owner
// or the folder's.
bool userMayRemove(uid_t uid, const fs::path& file) {
    struct stat st {};
    return ::lstat(file.c_str(), &st) == 0 && !core::stickyFolderStops(file, uid);
}

std::vector<ListLine> parseLines(const std::string& text, bool& allParsed) {
    std::istringstream in(text);
    std::vector<ListLine> lines;
    allParsed = true;
    for (std::string row; std::getline(in, row);) {
        if (auto line = parseListLine(row)) lines.push_back(std::move(*line));
        else allParsed = false;
    }
    return lines;
}

}  // namespace

std::optional<ListLine> parseListLine(const std::string& line) {
    std::istringstream fields(line);
    fields.imbue(std::locale::classic());  // as written, whatever the program's locale
    ListLine parsed;
    fields >> parsed.kind;
    if (parsed.kind == "bytes") fields >> parsed.size;
    std::getline(fields >> std::ws, parsed.name);
    const bool known = parsed.kind == "absent" || parsed.kind == "copy" || (parsed.kind == "bytes" && parsed.size >= 0);
    if (!known || parsed.name.empty()) return std::nullopt;
    return parsed;
}

std::vector<ListLine> readListLines(const fs::path& list) {
    const std::string text = core::readPlainFileStart(list, kListBound + 1, core::OtherNames::Refused);
    if (text.size() > kListBound)
        throw std::runtime_error(list.string() + " is longer than a list of a table's files, so it is not one this "
                                 "program wrote; nothing is put back from it");
    bool allParsed = true;
    return parseLines(text, allParsed);
}

FoundList examineList(const fs::path& list, const std::vector<fs::path>& tableFiles) {
    struct stat st {}, table {};
    if (::lstat(list.c_str(), &st) != 0) return {};
    const fs::path& dbf = tableFiles.front();
    // Nothing to put back into: the table's open says what stands there.
    if (::lstat(dbf.c_str(), &table) != 0 || !S_ISREG(table.st_mode)) return {FoundList::NotAList, {}};
    // A run writes its list as a plain file of one name: a link, a pipe or a
    // folder is no run's, and a second name (another file's, the table's own
    // memo file's) says nothing of who gave it.
    const core::Leftover found = core::leftoverAt(AT_FDCWD, list.string(), table, dbf.filename().string());
    if (!S_ISREG(st.st_mode)) return {FoundList::NotAList, found.distrust};
    if (st.st_nlink != 1) return {FoundList::Planted, found.distrust};
    // A file of someone else's that only bears such a name is left alone
    // (putting it back would remove the files it happens to name).
    if (st.st_size > static_cast<off_t>(kListBound))
        return {FoundList::NotAList, "it holds " + core::counted(st.st_size, "byte") + ", more than a list of the table's files"};
    std::vector<ListLine> lines;
    std::string text;
    bool readable = true;
    try {
        text = core::readPlainFileStart(list, kListBound, core::OtherNames::Refused);
    } catch (const std::exception&) {
        readable = false;  // the put-back then says why
    }
    if (readable) {
        bool allParsed = true;
        lines = parseLines(text, allParsed);
        const auto namesTableFile = [&](const ListLine& line) {
            return std::any_of(tableFiles.begin(), tableFiles.end(), [&](const fs::path& f) {
                return core::equalsNoCase(line.name, f.filename().string());
            });
        };
        if (!allParsed || lines.empty() || !std::all_of(lines.begin(), lines.end(), namesTableFile))
            return {FoundList::NotAList, "its lines do not list the table's files"};
    }
    const uid_t maker = st.st_uid;
    if (!found.trusted()) return {FoundList::Planted, found.distrust};
    for (const auto& line : lines) {
        if (line.kind != "absent") continue;
        const auto made = core::findOptionalNoCase(folderOf(list), line.name);
        if (made && !userMayRemove(maker, *made))
            return {FoundList::Planted, "it names " + made->filename().string() + " as made by the run, and " +
                                            core::userName(maker) + ", who made the list, may not remove it there"};
    }
    return {FoundList::Trusted, {}};
}

std::string plantedListNotice(const fs::path& list, const fs::path& dbf, const std::string& why) {
    return core::passedByNotice(list, dbf, "a list of copies that a run of this program left", why,
                                "Nothing was put back from it, and the table was read as it stands");
}

std::optional<std::string> untrustedCopy(const struct stat& st, uid_t maker) {
    if (st.st_uid == maker) return std::nullopt;
    return "which " + core::userName(st.st_uid) + " made, not " + core::userName(maker) +
           ", who made the list, so it is not the copy the run took";
}

}  // namespace reports
