#include "platform/sql/naming_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/core/heartbeat.h"
#include "platform/sql/post_protocol.h"

namespace sql {
namespace {

using Clock = std::chrono::steady_clock;

// How long a maker waits before it asks the system whether the remover runs,
// and how often it asks again.
constexpr std::chrono::milliseconds kFirstAsk{2}, kAskAgain{20};

// The lock on `fd` shared, waiting while a remover sweeps: whether it was had.
bool sharedBesideRemovers(int fd) {
    const auto start = Clock::now();
    auto nextAsk = start + kFirstAsk;
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return false;  // no locks kept here: no remover holds it either
        const auto now = Clock::now();
        if (now - start >= kLongestSweep) return false;
        if (now >= nextAsk) {
            if (post::exclusiveHolderStopped(fd)) return false;
            nextAsk = now + kAskAgain;
        }
        core::heartbeatNow();
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
}

}  // namespace

NamingLock::NamingLock(int posts, const SharedModes& modes, bool removing) {
    if (posts < 0) return;
    // Writable by whoever may write the folder: over NFS an exclusive flock
    // needs a descriptor open for writing.
    fd_ = openOrMakePlainFile(posts, kNamingLockFile, modes);
    if (fd_ >= 0) shareOwnFile(fd_, modes.file, modes.group);
    else if (errno != ELOOP && !outOfDescriptors(errno)) fd_ = openPlainFile(posts, kNamingLockFile, O_RDONLY);  // another user's
    if (fd_ < 0) return;
    if (removing) {
        while (!(held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0) && errno == EINTR) {
        }
    } else {
        held_ = sharedBesideRemovers(fd_);
    }
}

NamingLock NamingLock::forMaking(int posts, const SharedModes& modes) { return NamingLock(posts, modes, false); }

NamingLock NamingLock::forRemoving(int posts, const SharedModes& modes) { return NamingLock(posts, modes, true); }

NamingLock::~NamingLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace sql
