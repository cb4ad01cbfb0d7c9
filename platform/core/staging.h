#pragma once
// One way to stage a file in a folder others may list or write: its passing
// name, the modes it is born with, its writing a bounded chunk at a time, its
// flushes and its placing (under a name nothing holds, or over a file), the
// sweep of what runs killed before their renames left, what stands at a name
// instead of a file of this program's, and which of them are trusted to hold
// what a table holds (by file_rights.h's rule). Every maker of files beside tables (FileReplacement in
// files.h, the SQL and xBase layers, the workbook writer, the copies of a
// table and their put-back) takes these, so a mend to one is a mend to all.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/file_rights.h"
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
// Removes from `folder` what runs cut off before their renames left: the
// passing files of any of `names` (isPassingNameOf), and every file whose
// name `alsoLeft` says was such a run's. Found by listing the folder, so only
// a caller that keeps every other run of these files out (an exclusive open)
// sweeps. Never throws: what cannot be removed is left for the next sweep.
void sweepPassingFiles(const std::filesystem::path& folder, const std::vector<std::string>& names,
                       const std::function<bool(std::string_view name)>& alsoLeft = {});

// The modes a file is born with: never wider than `modes`, so a file made to
// hold a table's bytes is no wider than the table from the moment it exists
// (the modes themselves are given through its descriptor once it is made).
inline constexpr mode_t kBornModes = 0600;

// The group and modes of a file made beside the plain file `held` to hold
// what it holds (its index, copy, list or lock): `held`'s group, access list
// and read and write bits within the folder's, the owner's always
// (heldFileModes()). In a sticky folder too:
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

enum class Placing { Replacing, WithoutReplacing };

// Renames `from` in the folder `fromDir` to `to` in `toDir` (Replacing: over
// whatever is there; WithoutReplacing: as placeWithoutReplacing()): 0, or
// the system's error number. Names in folders held open, never paths: a
// folder put back as a link meanwhile is never another's.
int placeNamed(int fromDir, const std::string& from, int toDir, const std::string& to, Placing how);

// Copies what is left to read of the open file `in` onto the end of `out`,
// a bounded chunk at a time (in the kernel where the file system can): a
// file as large as a table costs no more memory than a small one.
struct CopiedBytes {
    std::uint64_t count = 0;  // bytes copied
    int error = 0;            // the system's error number, 0 once all are copied
    bool reading = false;     // the error came from reading `in`
};
CopiedBytes copyBytes(int in, int out) noexcept;

// Flushes the names of the folder open as `fd` to disk: 0, or the system's
// error number (0 where its file system cannot flush a folder: it keeps
// nothing to flush).
int flushFolder(int fd) noexcept;

// The one way a file written under a passing name takes its name: its bytes
// flushed to disk, then renamed to `target` (Replacing: over whatever is
// there; WithoutReplacing: only where nothing has that name, EEXIST else),
// then the folder's names flushed (through `fd` where the folder cannot be
// opened), so after a power cut the name holds the old file or the new one,
// whole. `fd`: the file open for writing. 0, or the system's error number of
// the step that failed; `placed` says whether the rename was done.
int placeStaged(int fd, const std::filesystem::path& passing, const std::filesystem::path& target, Placing how,
                bool& placed) noexcept;

// A file written beside `target` under a passing name (passingNameOf(), or
// `passing` where the caller names it) and placed by placeStaged(): born
// with kBornModes and given its modes by `giveModes` through its descriptor,
// so no one they shut out opens it meanwhile. Without `giveModes` it is a
// file no one shares, made as the umask gives. Removed unless placed.
class StagedFile {
public:
    using GiveModes = std::function<void(int fd)>;
    StagedFile(const std::filesystem::path& target, const GiveModes& giveModes,
               const std::filesystem::path& passing = {});
    // The same in the folder open as `dir`, `target` and `passing` names in
    // it: every step goes through that descriptor, so a folder others may
    // write, put back as a link meanwhile, is never left for another. Its
    // names are flushed through it too.
    StagedFile(int dir, const std::string& target, const GiveModes& giveModes, const std::string& passing = {});
    ~StagedFile();
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    int error() const { return error_; }  // why it could not be made, 0 once made
    int fd() const { return fd_; }
    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& passing() const { return passing_; }

    // Writes all of `bytes`: 0, or the system's error number.
    int write(std::string_view bytes) noexcept;
    // Flushes the file and names it, as placeStaged() does.
    int place(Placing how) noexcept;
    // The three steps of place() apart, for a change that spans files: the
    // bytes flushed first (the room they take then known), the renames of
    // every file next, the folder's names last.
    int flushBytes() noexcept;
    int rename(Placing how) noexcept;
    int flushName() noexcept;
    // Closes the file's descriptor before it is placed, where other
    // descriptors of this process open it once it has its name (a table the
    // engine locks): closing any descriptor of a file drops the process's
    // locks on it. rename() still places it; unless placed, it is removed
    // with the object.
    void closeFile() noexcept;
    bool placed() const { return placed_; }
    // Leaves the file under its passing name when the object goes: a change
    // that could not be taken back leaves it for the next open to act on.
    void keep() noexcept { made_ = false; }

private:
    void make(const GiveModes& giveModes);

    std::filesystem::path target_, passing_;
    int dir_ = AT_FDCWD;  // the folder `target_` and `passing_` are in, where they are names in it
    int fd_ = -1;
    int error_ = 0;
    bool made_ = false;
    bool placed_ = false;
};

// A file a run makes and holds locked (flock, which no close of another
// descriptor drops) for as long as it lives, so the next run tells what a
// killed run left from a live run's file by that lock, never by a process
// number that may be reused. The file of this user's at `path` opened (never
// through a link, nor waiting on a pipe) and locked without waiting, while
// `path` still names it: its descriptor, holding the lock, for a sweep to
// remove what it stands for. -1 where no live run's file of this user's is
// there to take: errno ENOENT where nothing is (its run ended meanwhile),
// EBUSY where a live run holds it or it is not this user's plain file.
int lockDeadRunsFile(const std::filesystem::path& path);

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

// Whether `name` in the folder `dir` (AT_FDCWD: where the process stands)
// names the file open as `fd` itself, not a link to it: false once another
// file took the name, or it was removed.
bool stillNamed(int dir, const std::string& name, int fd);
// The same for the file whose status is `held` (looked at before, or through
// a descriptor).
bool stillNamed(int dir, const std::string& name, const struct stat& held);
// Whether two statuses are of one file.
inline bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// What stands at a name beside a table that this program keeps for a file of
// its own (a pack's new file, a list of copies): only a plain file of one
// name whose owner could have written the table (ownerMayWrite) is acted on.
// Anything else is passed by: a link, a pipe or a folder is no file of this
// program's, a second name (a hard link) says nothing of who gave it, and a
// file of a user who may not write the table would change it through him.
struct Leftover {
    bool found = false;  // something stands at the name
    std::string distrust;  // why it is passed by, in words; empty where it is acted on
    uid_t owner = 0;
    bool trusted() const { return found && distrust.empty(); }
};
// Looked at `name` in the folder `dir` without following a link; `table`:
// what the system grants on the table's record file; `tableName`: its name,
// for the words.
Leftover leftoverAt(int dir, const std::string& name, const FileGrant& table, const std::string& tableName);

}  // namespace core
