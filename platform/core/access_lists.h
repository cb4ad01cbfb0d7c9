#pragma once
// Access lists carried from one file to another: read and given through the
// system's own attributes (system.posix_acl_access, a folder's
// system.posix_acl_default), and narrowed or compared as the system would
// judge them, so a file made to hold what a table holds lets in whom the
// table lets in and no one else. shared_files.h gives them to every file
// the program makes; where the file system keeps no lists, the bits alone.

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/file_rights.h"
#include "platform/core/shared_files.h"

namespace core {

// The entries the attribute's bytes hold (linux/posix_acl_xattr.h's
// layout); nullopt where they are no list.
std::optional<std::vector<AccessEntry>> decodeAccessList(std::string_view bytes);
// The attribute's bytes for `entries`, in the order the system takes them.
std::string encodeAccessList(std::vector<AccessEntry> entries);

// The modes a file made in `folder` with `modes` takes from the folder's
// default access list, as the system gives them to a file made there with
// those bits: the list's entries, the owner's, mask's and others' each no
// more than `modes` gives. `modes` as they are where the folder has none.
FolderFileModes takeDefaultList(const std::filesystem::path& folder, FolderFileModes modes);

// fileModesOf() for a file with an access list.
FolderFileModes listedModesOf(const FileGrant& file);

// The narrowest of two listed modes (at least one of them listed): each
// user the lists name, each group and the others no more than both give.
FolderFileModes narrowestListed(const FolderFileModes& a, const FolderFileModes& b);

// Whether the file `file` (one of them listed) lets any user but its owner
// more than a file of this user's with `wanted` would.
bool listedWider(const FileGrant& file, const FolderFileModes& wanted);

// Gives the file open as `fd` (its status `file`: its owner and group now)
// the list and bits of `modes`, the entry of `modes.group` a named group's
// where the file is of another: whether the system took them.
bool giveAccessList(int fd, const FolderFileModes& modes, const struct stat& file);
// Gives the file open as `fd` the read, write and search bits of `bits`
// alone, taking away any list it has (one it took from its folder's default
// list as it was made) in the same step: whether the system took them (a
// file system that keeps no lists does not).
bool giveBitsAlone(int fd, mode_t bits);

}  // namespace core
