#pragma once
// The folder ".posts" of a database and the files in it that other users of
// the database must be able to open: the database's lock file and a post's own
// files. They take their modes from the database folder, not from the umask of
// whoever made them first, so a folder shared by a group stays usable by every
// member: readable by all who may read the database, writable by all who may
// write it.

#include <sys/types.h>

#include <filesystem>

namespace sql {

// The folder of a database where posts over several tables keep their files.
inline constexpr const char* kPostsFolder = ".posts";

struct SharedModes {
    mode_t folder = 0755;  // for ".posts": the database folder's bits and its set-group-id
    mode_t file = 0644;    // for the files in it: the folder's read and write bits
};

// The modes for a database folder's shared files (defaults when it cannot be read).
SharedModes sharedModes(const std::filesystem::path& databaseFolder);

// Makes ".posts" when it is missing; 0 or why it could not be made.
int makePostsFolder(const std::filesystem::path& databaseFolder, const SharedModes& modes);

// Gives a file or folder of this user's the bits `mode` has and it lacks (an
// older build made them under its maker's umask); other users' are left alone.
void addMissingBits(int fd, mode_t mode);
void addMissingBits(const std::filesystem::path& path, mode_t mode);

// Makes `file` when it is missing, with exactly `mode`: the engine would make
// it under the umask. 0 or why it could not be made.
int makeSharedFile(const std::filesystem::path& file, mode_t mode);

// Whether an open failed for want of descriptors (this process's or the system's).
bool outOfDescriptors(int err);

}  // namespace sql
