#include "platform/sql/journal_width.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/core/file_in_the_way.h"
#include "platform/core/shared_files.h"
#include "platform/sql/posts_folder.h"

namespace sql {
namespace {

// Whether the table `table` lets a user other than this one who made a
// journal of it read and write it: its owner, or anyone where the group or
// others may (the group's members are not looked up: the system's list of
// them need not be what the processes hold).
bool mayReadAndWrite(uid_t uid, const struct stat& table) {
    constexpr mode_t group = S_IRGRP | S_IWGRP, others = S_IROTH | S_IWOTH;
    return uid == table.st_uid || (table.st_mode & others) == others || (table.st_mode & group) == group;
}

// Whether the journal `st` lets anyone at what `wanted` (its table's group
// and bits) keeps them from: bits beyond the table's, or an owner the table
// shuts out, who reads their own file whatever its bits.
bool wider(const struct stat& st, const core::FolderFileModes& wanted, const struct stat& table) {
    const mode_t others = wanted.file & 0006;
    const mode_t allowed = st.st_gid == wanted.group ? wanted.file & 0066 : others | (others << 3);
    return (st.st_mode & 0066 & ~allowed) != 0 || (st.st_uid != ::geteuid() && !mayReadAndWrite(st.st_uid, table));
}

}  // namespace

JournalFit fitJournalToTable(const std::filesystem::path& journal, const struct stat& st) {
    const std::string name = journal.filename().string();
    const size_t dash = name.rfind('-');
    struct stat table {};
    if (dash == std::string::npos || dash == 0 ||
        ::stat((journal.parent_path() / name.substr(0, dash)).c_str(), &table) != 0 || !S_ISREG(table.st_mode))
        return {};
    const SharedModes folder = sharedModes(journal.parent_path());
    const core::FolderFileModes wanted = core::heldFileModes(table, {folder.file, folder.group});
    if (!wider(st, wanted, table)) return {};
    // Narrowed through its own descriptor, where this user may (its owner).
    if (st.st_uid == ::geteuid()) {
        const int fd = ::open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat opened {};
        if (fd >= 0 && ::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino) {
            core::giveFolderModes(fd, wanted);
            ::fstat(fd, &opened);
            ::close(fd);  // a journal is never locked
            if (!wider(opened, wanted, table)) return {JournalFit::Kind::Narrowed, {}};
        } else if (fd >= 0) {
            ::close(fd);
        }
    }
    // Empty, it holds no change: where this user may remove it, it is made again.
    struct stat named {};
    if (::lstat(journal.c_str(), &named) == 0 && named.st_dev == st.st_dev && named.st_ino == st.st_ino &&
        ::unlink(journal.c_str()) == 0)
        return {JournalFit::Kind::Removed, {}};
    const std::string who = core::whoMayReplaceAll({journal}).value_or(core::userName(st.st_uid) + ", who owns it");
    return {JournalFit::Kind::Refused,
            "The journal " + name + " in the database's folder belongs to " + core::userName(st.st_uid) +
                " and is open to users its table " + name.substr(0, dash) +
                " shuts out (it was made before the table was narrowed), so no change is written into it: nothing "
                "was changed. It holds no change now: only " + who + ", may remove it; ask one of them to, and "
                "try again."};
}

}  // namespace sql
