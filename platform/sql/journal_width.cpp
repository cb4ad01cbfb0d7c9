#include "platform/sql/journal_width.h"

#include <fcntl.h>
#include <unistd.h>


#include "platform/core/file_in_the_way.h"
#include "platform/core/file_rights.h"
#include "platform/core/shared_files.h"
#include "platform/core/staging.h"
#include "platform/sql/posts_folder.h"

namespace sql {
namespace {

namespace fs = std::filesystem;

enum class Kind { Journal, Log, LogIndex };

Kind kindOf(const std::string& name) {
    if (name.ends_with("-wal")) return Kind::Log;
    if (name.ends_with("-shm")) return Kind::LogIndex;
    return Kind::Journal;
}

// Whether what the file holds is nothing the engine takes into the table: a
// journal empty or with a zero first byte (the engine rolls back only one
// whose first byte is not), a log or its index empty. One this user cannot
// read may hold anything.
bool holdsNothing(const fs::path& file, const struct stat& st, Kind kind) {
    if (st.st_size == 0) return true;
    if (kind != Kind::Journal) return false;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat opened {};
    unsigned char first = 1;
    const bool read = ::fstat(fd, &opened) == 0 && core::sameFile(opened, st) && ::pread(fd, &first, 1, 0) == 1;
    ::close(fd);  // a journal is never locked
    return read && first == 0;
}

// Narrows the file of this user's at `file` to `wanted` through its own
// descriptor: whether it is no wider then.
bool narrowOwn(const fs::path& file, const struct stat& st, const core::FolderFileModes& wanted) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat opened {};
    bool narrowed = false;
    if (::fstat(fd, &opened) == 0 && core::sameFile(opened, st)) {
        core::giveFolderModes(fd, wanted);
        narrowed = !core::widerThan(core::FileGrant::ofOpen(fd), wanted);
    }
    ::close(fd);  // a journal is never locked
    return narrowed;
}

// `opensToShutOut`: its bits, or its owner, let in users the table shuts out;
// else its owner may read the table but not write it.
std::string refusalWords(const fs::path& file, const struct stat& st, Kind kind, bool opensToShutOut,
                         bool holdsNothing, const std::string& tableName) {
    const std::string name = file.filename().string();
    const std::string owner = core::userName(st.st_uid);
    const auto stoppedBy = core::whoMayReplaceAll({file});
    const std::string who = stoppedBy ? "only " + *stoppedBy + "," : "any user who may write the database's folder";
    const char* what = kind == Kind::Journal ? "journal" : kind == Kind::Log ? "log" : "log index";
    std::string words = std::string("The ") + what + " " + name + " in the database's folder belongs to " + owner +
                        (opensToShutOut ? " and is open to users its table " + tableName + " shuts out"
                                        : ", who may not write its table " + tableName);
    if (kind == Kind::LogIndex)
        return words + ", so the table's log is not read through it: nothing was read or changed. It holds none of "
                       "the table's rows: " + who + " may remove it; ask one of them to, and try again.";
    if (holdsNothing)
        return words + ", so no change is written into it: nothing was changed. It holds no change now: " + who +
               " may remove it; ask one of them to, and try again.";
    // What it holds may be a cut-off change of the table's, or pages of another file.
    if (kind == Kind::Log)
        return words + ", so what it holds is not read as the table's and nothing is written into it: nothing was "
                       "read or changed. Unless it holds changes " + owner + " made to the table before it was "
                       "narrowed, it is no log of this table: " + who + " may remove it.";
    return words + ", so what it holds is not rolled back into the table: nothing was read or changed. Unless it holds "
                   "a change " + owner + " made to the table that was cut off before the table was narrowed, it is "
                   "no journal of this table: " + who + " may remove it.";
}

}  // namespace

JournalFit fitJournalToTable(const fs::path& file, const struct stat& st, const struct stat& table, bool writes) {
    const std::string name = file.filename().string();
    const Kind kind = kindOf(name);
    const SharedModes folder = sharedModes(file.parent_path());
    const std::string tableName = name.substr(0, name.rfind('-'));
    const core::FileGrant grant = core::FileGrant::of(file.parent_path() / tableName, table);
    const core::FolderFileModes wanted = core::heldFileModes(grant, folder);
    // Judged by its access list too: one may let in whom its bits seem to shut out.
    const bool wider = core::widerThan(core::FileGrant::of(file, st), wanted);
    // This user's own file is theirs to narrow; another's is trusted only
    // where its owner could have written the table and reads it.
    const bool own = st.st_uid == ::geteuid();
    const bool trusted = own || (core::ownerMayWrite(st, grant) && grant.lets(st.st_uid, core::Access::Read));
    if (trusted && !wider) return {};
    if (own && narrowOwn(file, st, wanted)) return {JournalFit::Kind::Narrowed, {}};
    const bool nothing = holdsNothing(file, st, kind);
    // Only looked at: the engine finds nothing in it to roll back.
    if (!writes && nothing && kind == Kind::Journal) return {};
    // Holding no change, where this user may remove it, it is made again.
    if (writes && nothing && kind == Kind::Journal && core::stillNamed(AT_FDCWD, file.string(), st) &&
        ::unlink(file.c_str()) == 0)
        return {JournalFit::Kind::Removed, {}};
    const bool ownerShutOut = !own && !grant.lets(st.st_uid, core::Access::Read);
    return {JournalFit::Kind::Refused,
            refusalWords(file, st, kind, ownerShutOut || wider, nothing, tableName)};
}

}  // namespace sql
