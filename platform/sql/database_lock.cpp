#include "platform/sql/database_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/core/heartbeat.h"

namespace sql {
namespace fs = std::filesystem;
namespace {

using Clock = std::chrono::steady_clock;

// Whether no one holds the lock file exclusively now (tried shared for a moment).
bool lockFileFree(const fs::path& lockFile) {
    const int fd = openPlainFile(AT_FDCWD, lockFile.string(), O_RDONLY);
    if (fd < 0) return false;
    const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The database folder may be reached through a link (an alias path); ".posts",
// which every member may replace, never is.
int openFolder(const fs::path& folder) {
    const int noLink = folder.filename() == kPostsFolder ? O_NOFOLLOW : 0;
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | noLink);
}

}  // namespace

// The pause grows from 1 ms, so a short post costs a reader little more than
// its own length.
int lockWithin(int fd, int how, Clock::time_point until) {
    auto pause = std::chrono::microseconds(1000);
    for (;;) {
        if (::flock(fd, how | LOCK_NB) == 0) return 0;
        const int err = errno;
        if (err == EINTR) continue;
        if (err != EWOULDBLOCK) return err;
        const auto now = Clock::now();
        if (now >= until) return EWOULDBLOCK;
        core::heartbeatNow();
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, until - now));
        pause = std::min(pause * 2, std::chrono::microseconds(20'000));
    }
}

fs::path DatabaseLock::file(const fs::path& folder) { return folder / kPostsFolder / kLockFile; }

DatabaseLock::DatabaseLock(const fs::path& folder, Mode mode, Clock::time_point until) {
    const bool shared = mode == Mode::Shared;
    const int how = shared ? LOCK_SH : LOCK_EX;
    const fs::path lockFile = file(folder);
    if (!shared) {
        const SharedModes modes = sharedModes(folder);
        makePostsFolder(folder, modes);
        const int posts = openPostsFolder(folder);
        if (posts < 0) {
            fail(outOfDescriptors(errno) ? Failure::NoDescriptors : Failure::CannotOpen, errno);
            return;
        }
        // Writable by whoever may write the folder, as the tables are: over
        // NFS an exclusive flock needs a descriptor open for writing.
        file_ = openOrMakePlainFile(posts, kLockFile, modes);
        if (file_ >= 0) {
            shareOwnFile(file_, modes.file, modes.group);
        } else {
            const int denied = errno;
            if (!outOfDescriptors(denied) && denied != ELOOP) file_ = openPlainFile(posts, kLockFile, O_RDONLY);  // another user's
            if (file_ < 0) {
                // The file not being there says less than why it could not be made.
                fail(outOfDescriptors(denied) ? Failure::NoDescriptors : Failure::CannotOpen,
                     errno == ENOENT ? denied : errno);
                ::close(posts);
                return;
            }
        }
        ::close(posts);
    }
    // The gate is kept where the file system locks no folder: it only holds
    // back readers that come while a poster waits, and those who can open
    // neither the lock file nor its folder.
    if (!holdFolder(gate_, folder, how, until)) {
        if (shared && failure_ == Failure::Busy) behindAWaiter_ = lockFileFree(lockFile);
        return;
    }
    if (shared) {
        // Never through a link, nor waiting on a pipe put in its place.
        file_ = openPlainFile(AT_FDCWD, lockFile.string(), O_RDONLY);
        if (file_ < 0 && outOfDescriptors(errno)) {
            fail(Failure::NoDescriptors, errno);
            return;
        }
    }
    int noLock = 0;
    if (file_ >= 0 && !hold(file_, how, until, noLock)) return;
    if (noLock != 0 && !shared) {
        fail(Failure::NoLocks, noLock);
        return;
    }
    // A reader who cannot open the file holds the folder it lies in; a poster
    // holds that folder too.
    if ((!shared || file_ < 0) && !holdFolder(posts_, folder / kPostsFolder, how, until)) return;
    if (shared && (file_ >= 0 || posts_ >= 0)) closeFd(gate_);  // those now keep posters out
}

bool DatabaseLock::hold(int& fd, int how, Clock::time_point until, int& noLock) {
    const int err = lockWithin(fd, how, until);
    if (err == EWOULDBLOCK) {
        fail(Failure::Busy, 0);
        return false;
    }
    if (err != 0) {
        closeFd(fd);
        noLock = err;
    }
    return true;
}

bool DatabaseLock::holdFolder(int& fd, const fs::path& folder, int how, Clock::time_point until) {
    fd = openFolder(folder);
    if (fd < 0 && outOfDescriptors(errno)) {
        fail(Failure::NoDescriptors, errno);
        return false;
    }
    int noLock = 0;
    return fd < 0 || hold(fd, how, until, noLock);
}

DatabaseLock::DatabaseLock(DatabaseLock&& other) noexcept
    : gate_(other.gate_), file_(other.file_), posts_(other.posts_), failure_(other.failure_), error_(other.error_) {
    other.gate_ = -1;
    other.file_ = -1;
    other.posts_ = -1;
}

DatabaseLock::~DatabaseLock() { release(); }

void DatabaseLock::fail(Failure failure, int error) {
    release();
    failure_ = failure;
    error_ = error;
}

void DatabaseLock::release() {
    closeFd(posts_);
    closeFd(file_);
    closeFd(gate_);
}

}  // namespace sql
