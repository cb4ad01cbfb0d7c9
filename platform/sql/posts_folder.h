#pragma once
// The folder ".posts" of a database and the files in it that other users of
// the database must be able to open: the database's lock file and a post's own
// files. They take their group and modes from the database folder, not from
// the primary group and umask of whoever made them first, so a folder shared
// by a group stays usable by every member: readable by all who may read the
// database, writable by all who may write it. A post's own files hold its
// changes: no wider than its tables.
//
// Every member may write ".posts", so any of them may put a link there under a
// name another member's program opens. Nothing in it is therefore opened by a
// path that may pass through a link: files are opened relative to the folder's
// own descriptor without following links, names this program makes end in a
// random part and are made only where nothing has that name, and modes and
// groups are changed only through a descriptor of a file this user owns.

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/file_in_the_way.h"
#include "platform/core/shared_files.h"
#include "platform/core/staging.h"

namespace sql {

// The folder of a database where posts over several tables keep their files.
inline constexpr const char* kPostsFolder = ".posts";
// The database's lock file in it (database_lock.h).
inline constexpr const char* kLockFile = "commit.flock";
// How the names of new tables' files begin there until they are placed (table_making.h).
inline constexpr const char* kMakingPrefix = "making-";

// For the files in it: the folder's group (-1 when unknown), read and write
// bits and default access list (core::FolderFileModes).
struct SharedModes : core::FolderFileModes {
    mode_t folder = 0755;  // for ".posts": the database folder's bits, set-group-id and sticky bits
};

// The modes for a database folder's shared files (defaults when it cannot be read).
SharedModes sharedModes(const std::filesystem::path& databaseFolder);
// The modes for a post's own files in ".posts" (its lock, record, group files
// and markers), which hold or stand for its changes to the table files
// `tables`: `modes` no wider than the narrowest of those (core::narrowest()),
// so no one a table shuts out reads what was posted to it. Where the tables
// are of the database folder's group and of one other, and only that
// group's members reach the folder's files, they take the other group with
// the bits every table gives its group: its members who reach them are those
// of both groups, who may read every table, and every such user who may
// write all the tables may finish the post.
SharedModes postFileModes(const SharedModes& modes, const std::vector<std::filesystem::path>& tables,
                          const std::filesystem::path& databaseFolder);

// The modes for a post's lock file: its files' (`post`, postFileModes()),
// writable by the members of its group, and the users and groups its access
// list names, who may read them. It holds nothing, and a reader of the
// database opens it for writing (an exclusive lock over NFS needs that) to
// wait for a finisher or to tell a finished post: a member whom the tables'
// access list lets only read does so after another user finished a post
// whose files its poster's sticky folder keeps.
SharedModes lockModes(const SharedModes& post);

// The modes for a post's group markers: its files' (`post`, postFileModes()),
// and where those are of another group than the folder's (`folder`), which
// alone reaches the folder's files, readable by its members too, whom a
// marker tells no more than whether its group was written. So a member who
// may not finish a cut post still tells that none of its tables was written.
SharedModes markerModes(const SharedModes& folder, const SharedModes& post,
                        const std::filesystem::path& databaseFolder);

// Makes ".posts" when it is missing, with the folder's group and modes; 0 or
// why it could not be made (ELOOP: the name is a link or no folder).
int makePostsFolder(const std::filesystem::path& databaseFolder, const SharedModes& modes);

// A descriptor of ".posts" itself, never of a folder a link there leads to;
// -1 and errno when it cannot be opened (ELOOP for a link).
int openPostsFolder(const std::filesystem::path& databaseFolder);

// A descriptor (of a folder or file) closed with the object; -1 for none.
struct OwnedFd {
    int fd;
    ~OwnedFd() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens the plain file `name` in the folder `dir` without following a link
// (and without waiting on a pipe put there). -1 and errno when it cannot:
// ELOOP where the name is a link or anything but a plain file.
int openPlainFile(int dir, const std::string& name, int flags);

// Makes the plain file `name` in `dir` where nothing has that name, with the
// group and exactly the file modes of `modes` (as core::makePlainFile() gives
// them); opened with `flags` (O_RDWR or O_WRONLY). -1 and errno when it cannot
// (EEXIST where the name is taken).
int makePlainFile(int dir, const std::string& name, int flags, const SharedModes& modes);

// Renames `from` to `to` in `dir` where nothing has that name yet (a plain
// rename where the file system cannot refuse to replace one): 0 or why not.
int placeFile(int dir, const std::string& from, const std::string& to);
// The same from the folder `fromDir` into `toDir`.
int placeFile(int fromDir, const std::string& from, int toDir, const std::string& to);

// Opens the plain file `name` in `dir` for reading and writing, making it as
// makePlainFile() does when it is missing; -1 and errno as openPlainFile().
int openOrMakePlainFile(int dir, const std::string& name, const SharedModes& modes);

// The whole of the plain file `name` in `dir`; empty with errno set when it
// cannot be read (ELOOP where it is not a plain file).
std::string readPlainFile(int dir, const std::string& name);

// Gives a file or folder this user owns the folder's group, where this user
// may, and the bits of `mode` it lacks: an older build made them under its
// maker's primary group and umask. Only an empty file of no other name (a lock
// file, a gate) or a folder holding nothing but what this program keeps in
// ".posts": another member may have moved a private file or folder of this
// user's under the name. Other users' files are left alone.
void shareOwnFile(int fd, mode_t mode, gid_t group);

// Whether `name` is one this program gives files in ".posts".
bool isPostsFileName(const std::string& name);
// Whether the folder `dir` holds nothing but such files (false where it
// cannot be listed).
bool holdsOnlyPostFiles(int dir);

// Makes `name` in `dir` as makePlainFile() does, then closes it: 0 or why not.
int makeSharedFile(int dir, const std::string& name, const SharedModes& modes);

using core::randomTail;

// What stands at `name` in `dir` instead of a plain file, for a message: "a
// symbolic link", "a folder", "not a plain file".
std::string whatStandsAt(int dir, const std::string& name);

// Why a file of ".posts" (or ".posts" itself, held by `holder`) could not be
// used, for a message: the system's reason (strerror), or for ELOOP that the
// name is not what the database keeps there and who may remove it, for EEXIST
// that another put a file under the name.
std::string postsFileReason(int err, const std::string& holder = std::string("the folder ") + kPostsFolder);
// The same where the system's reason is said in lower case (core::systemReason).
std::string postsFileReasonInLowerCase(int err);

// The kind of file system that holds `path` ("ext4", "fuse.bindfs", "vfat"),
// for messages; "unknown" when it cannot be told.
std::string fileSystemName(const std::filesystem::path& path);

using core::userName;

// Whether an open failed for want of descriptors (this process's or the system's).
bool outOfDescriptors(int err);

// Tests only: asked before the file system calls that make a post's lock file
// ("place": its rename into place; "lock again": a second lock on the placed
// name, which must be refused), and before ".posts" is flushed to disk
// ("flush .posts": a power cut keeps what was flushed), and before a spool's
// bytes are read back from its file ("read post": a post's record too). Also
// told, without standing for any result, as a cut post's marker is attached
// ("attach NAME") and as the engine opens a file, in ".posts" or beside the
// tables ("engine opens NAME"), once it was found or made there. An answer stands for
// the call's result: 0 for success, else the error it failed with; nullopt
// lets the call run.
using FileSystemSeam = std::function<std::optional<int>(std::string_view call)>;
void setFileSystemSeam(FileSystemSeam seam);
std::optional<int> fileSystemSeam(std::string_view call);

}  // namespace sql
