#pragma once
// One way to stage a file in a folder others may list or write: its passing
// name, the modes it is born with, its placing under a name nothing holds,
// what stands at a name instead of a file of this program's, and whose files
// are trusted to hold what a table holds. Every maker of files beside tables
// (FileReplacement in files.h, the SQL and xBase layers, the workbook writer,
// the put-back of a table's copies) takes these, so a mend to one is a mend
// to all.

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/core/shared_files.h"

namespace core {

// Sixteen random hexadecimal digits, for names no one can guess beforehand.
std::string randomTail();
// The passing name a file `name` is written under before it takes its name:
// ".NAME.tmpDIGITS", hidden, beside it, and new each time.
std::string passingNameOf(std::string_view name);
// Whether `name` is such a passing name of a file `of` (its letter case
// aside), as a run cut off before its rename leaves it: what a sweep of dead
// runs' files removes.
bool isPassingNameOf(std::string_view name, std::string_view of);

// The modes a file is born with: never wider than `modes`, so a file made to
// hold a table's bytes is no wider than the table from the moment it exists
// (the modes themselves are given through its descriptor once it is made).
inline constexpr mode_t kBornModes = 0600;

// The group and modes of a file made beside the plain file `held` to hold
// what it holds (its index, copy, list or lock): `held`'s group and read and
// write bits within the folder's, the owner's always. In a sticky folder too:
// the folder's narrower default for files of its own (folderFileModes()) is
// not the table's, whose other writers must write its index as well. The
// folder's own modes where no plain file is at `held`.
FolderFileModes besideFileModes(const std::filesystem::path& held);

// Renames `from` in the folder `fromDir` to `to` in `toDir` only where
// nothing has that name yet: 0, or why not (EEXIST where the name is taken).
// On a file system that cannot refuse to replace a name, the name is looked
// at first: callers' passing names end in a random part no one could take
// before they were seen, or are placed by makers taking turns.
int placeWithoutReplacing(int fromDir, const std::string& from, int toDir, const std::string& to);

// What stands at a name in a folder others may write.
enum class Standing {
    Nothing,     // no entry of that name
    PlainFile,   // a plain file of one name
    NamedTwice,  // a plain file with other names as well (a hard link)
    Link,        // a symbolic link
    Folder,
    Pipe,
    Device,      // a socket or device
    Unknown,     // the name cannot be looked at
};
// Looked at `name` in the folder `dir` (AT_FDCWD: where the process stands),
// never through a link.
Standing standingAt(int dir, const std::string& name);

// Whether the user `user` may write the file `file` (its stat), as the
// system decides it by owner, group and others' bits: the owner's bits for
// its owner, the group's for a member of its group, else the others'. The
// superuser may write any.
bool userMayWrite(uid_t user, const struct stat& file);
// The trust rule for files left beside a table in a shared folder (a list of
// its copies, a copy put back over it, a journal rolled back into it): only
// a file whose owner could have written the table itself may change it, so
// a member who may only read the table cannot write it through a file of his
// own. `made`: the file found; `table`: the table file it would change.
bool ownerMayWrite(const struct stat& made, const struct stat& table);
// The same for files at paths, looked at without following a link: false
// where either is not a plain file.
bool ownerMayWrite(const std::filesystem::path& made, const std::filesystem::path& table);

}  // namespace core
