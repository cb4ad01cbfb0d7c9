/*
 * Names a folder by the running system's boot id, the folder's device and inode, and its birth
 * time when statx reports one. Where the kernel has no statx, stat gives the same device and inode
 * parts without a birth time.
 */
#include "platform/sql/folder_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/sql/errors.h"

namespace sql {

namespace {

// An empty line, from a missing file or a read that fails, throws.
std::string bootId() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    if (id.empty()) throw SqlError("The system's boot id cannot be read: the database's folder cannot be told apart");
    return id;
}

[[noreturn]] void unseen(int error) {
    throw SqlError("The database's folder cannot be looked at (" + std::string(std::strerror(error)) + ")");
}

}  // namespace

std::string folderIdentity(const std::filesystem::path& folder) {
    // Read once per process; if the read throws, the static stays uninitialised and the next call
    // tries again.
    static const std::string system = bootId();
    struct statx sx {};
    // Flags 0 follow symbolic links, so a link to the folder gives the folder's own identity.
    if (::statx(AT_FDCWD, folder.c_str(), 0, STATX_TYPE | STATX_INO | STATX_BTIME, &sx) != 0) {
        // Only a missing statx falls back to stat; any other failure throws with its system
        // message.
        if (errno != ENOSYS) unseen(errno);
        // A kernel without statx: no birth time to tell.
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0) unseen(errno);
        if (!S_ISDIR(st.st_mode)) throw SqlError("The database's folder is not a folder");
        return system + "/" + std::to_string(st.st_dev) + "/" + std::to_string(st.st_ino);
    }
    if (!S_ISDIR(sx.stx_mode)) throw SqlError("The database's folder is not a folder");
    // makedev rebuilds the dev_t that stat's st_dev gives, so both paths write the same device
    // number.
    std::string identity = system + "/" + std::to_string(makedev(sx.stx_dev_major, sx.stx_dev_minor)) + "/" +
                           std::to_string(sx.stx_ino);
    // The returned mask says whether the file system supplied a birth time; without it the
    // identity ends at the inode.
    if (sx.stx_mask & STATX_BTIME) {
        char birth[48];
        // Nanoseconds take nine zero-padded digits, so 12 seconds and 5 nanoseconds give
        // "/12.000000005".
        std::snprintf(birth, sizeof birth, "/%lld.%09u", static_cast<long long>(sx.stx_btime.tv_sec),
                      sx.stx_btime.tv_nsec);
        identity += birth;
    }
    return identity;
}

}  // namespace sql
