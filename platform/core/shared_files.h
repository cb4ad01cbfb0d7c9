#pragma once
// Files in a folder others may write. Any name there may be a symbolic link,
// a second name of another user's file, a pipe, a folder or a file someone
// moved there. A file is therefore opened as what it is: never through a
// link, never waiting on a pipe, and only when it is a plain file; a file this
// program makes is made only where nothing has its name, with the folder's
// group and read and write bits, so every member who may write the folder may
// write it too. A file made to hold what another holds (a copy of a table, its
// journal, its index, a list of its files) is never wider than that file:
// whoever the table shuts out is shut out of it too. Access lists go with
// the modes (access_lists.h): a file takes its table's, or its folder's
// default list, as the system would judge them; where the file system keeps
// none, the bits alone.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/file_rights.h"

namespace core {

// The group and modes a file made in a folder takes: the folder's group and
// its read and write bits (the owner's always), and where the folder has a
// default access list, that list as the system gives it to a file made
// there. Outside a folder a group shares, this is what the umask would give.
struct FolderFileModes {
    mode_t file = 0644;
    gid_t group = static_cast<gid_t>(-1);  // -1: the maker's own
    // An access list's entries besides the owner's, the mask's and the
    // others' (the bits of `file`, its group's bits the mask): the group's
    // own, and those of the users and groups it names. Empty: the bits alone.
    std::vector<AccessEntry> list;
};
FolderFileModes folderFileModes(const std::filesystem::path& folder);

// The group, read and write bits and access list of `file` itself, for a
// file of this user's to take its place or hold what it holds: where it has
// a list, its owner named in it with the owner's bits (an entry left out of
// a file of his own), so he keeps what it gave him whoever makes the new one.
FolderFileModes fileModesOf(const FileGrant& file);

// The group and modes of a file made with `modes` to hold what the file
// `held` holds: that file's group, read and write bits and access list
// (fileModesOf()), none of the bits that `modes` lacks (the owner's always).
FolderFileModes heldFileModes(const FileGrant& held, const FolderFileModes& modes);
// The same for the plain file `held`, looked at without following a link;
// `modes` as they are where no plain file is there.
FolderFileModes heldFileModes(const std::filesystem::path& held, const FolderFileModes& modes);
// Modes for a file holding what two others hold (each given by
// heldFileModes()): the bits both give; where their groups differ, the
// group's no more than the others'. Where either has an access list, every
// user and group either names, and the others, no more than both give.
FolderFileModes narrowest(const FolderFileModes& a, const FolderFileModes& b);

// Whether the file `file` lets any user but its owner read or write more
// than a file of this user's given `wanted` would: by its bits and access
// list; one whose list cannot be read is taken as wider.
bool widerThan(const FileGrant& file, const FolderFileModes& wanted);

// Gives the file open as `fd` the group of `modes`, where this user may, and
// its file modes and access list (any list it took from its folder's default
// taken away where `modes` have none); where the file is left in another
// group, that group no more than the others, so no other group reads what
// it holds. A list the file system cannot keep leaves the bits its own
// group's entry gives.
void giveFolderModes(int fd, const FolderFileModes& modes);

// Gives the file open as `fd`, written in place of `replaced`, that file's
// modes and access list and, where this user may, its group.
void takeModesOf(int fd, const FileGrant& replaced);

// Whether a plain file may have other names besides the one opened. A file
// this program keeps beside a table (a copy, a list, a lock) has one name:
// a second one may be another user's private file linked there.
enum class OtherNames { Allowed, Refused };

// Opens the plain file `path` with `flags` (O_RDONLY, O_RDWR ...) without
// following a link at its name or waiting on a pipe. -1 and errno when it
// cannot: ELOOP where something else than such a plain file stands there.
int openPlainFile(const std::filesystem::path& path, int flags, OtherNames names = OtherNames::Allowed);

// Why openPlainFile() or makePlainFile() could not open `path` (`err`, their
// errno), in words: notPlainFileRefusal() where something else stands there.
std::runtime_error cannotOpen(const std::filesystem::path& path, int err);

// Makes the plain file `path` where nothing has that name, with `modes`,
// opened with `flags` (O_RDWR or O_WRONLY). -1 and errno when it cannot
// (EEXIST where the name is taken, by a link among others).
int makePlainFile(const std::filesystem::path& path, int flags, const FolderFileModes& modes);
// The same for `name` in the folder open as `dir` (its descriptor; a
// relative name is looked up there, not where the process stands).
int makePlainFile(int dir, const std::filesystem::path& name, int flags, const FolderFileModes& modes);

// The whole of the plain file `path`, opened as openPlainFile() does; throws
// std::runtime_error worded by notPlainFileRefusal() for anything else.
std::string readPlainFile(const std::filesystem::path& path, OtherNames names = OtherNames::Allowed);
// At most the first `limit` bytes of it, read the same way: a file any member
// may make as large as they like costs no more than that.
std::string readPlainFileStart(const std::filesystem::path& path, std::size_t limit,
                               OtherNames names = OtherNames::Allowed);

// What stands at `path` in place of a plain file: "a symbolic link", "a
// folder", "a pipe", "a socket or device", or "a file with other names as
// well (a hard link)".
std::string whatStandsAt(const std::filesystem::path& path);

// "'NAME' in the folder 'F' is WHAT, not a plain file of its own, so this
// program does not use it." and what to do (clearTheWayAdvice()). What stands
// there is looked up.
std::string notPlainFileRefusal(const std::filesystem::path& path);

}  // namespace core
