#include "platform/sql/naming_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sql/database_lock.h"

namespace sql {

NamingLock::NamingLock(int posts, const SharedModes& modes, int how, std::chrono::steady_clock::time_point until) {
    if (posts < 0) return;
    // Writable by whoever may write the folder: over NFS an exclusive flock
    // needs a descriptor open for writing.
    fd_ = openOrMakePlainFile(posts, kNamingLockFile, modes);
    if (fd_ >= 0) shareOwnFile(fd_, modes.file, modes.group);
    else if (errno != ELOOP && !outOfDescriptors(errno)) fd_ = openPlainFile(posts, kNamingLockFile, O_RDONLY);  // another user's
    if (fd_ < 0) return;
    const int err = lockWithin(fd_, how, until);
    held_ = err == 0;
    busy_ = err == EWOULDBLOCK;
}

NamingLock NamingLock::forMaking(int posts, const SharedModes& modes, std::chrono::steady_clock::time_point until) {
    return NamingLock(posts, modes, LOCK_SH, until);
}

NamingLock NamingLock::forRemoving(int posts, const SharedModes& modes) {
    return NamingLock(posts, modes, LOCK_EX, std::chrono::steady_clock::now());
}

NamingLock::~NamingLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace sql
