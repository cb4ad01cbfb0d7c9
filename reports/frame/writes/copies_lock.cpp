#include "reports/frame/writes/copies_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/core/heartbeat.h"

namespace reports {

namespace {

// Whether the lock held on `fd` is on the file that `file` names now: a holder
// removes the file as it lets go, so a lock won on the removed file is no lock.
bool stillNamed(int fd, const std::filesystem::path& file) {
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::stat(file.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
           held.st_dev == named.st_dev;
}

}  // namespace

std::optional<CopiesLock> CopiesLock::take(const std::filesystem::path& file, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            throw std::runtime_error("Cannot lock " + file.string() + ": " + std::generic_category().message(errno));
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (stillNamed(fd, file)) return CopiesLock(file, fd);
            ::close(fd);
            continue;
        }
        const int err = errno;
        ::close(fd);
        if (err != EWOULDBLOCK && err != EINTR)
            throw std::runtime_error("Cannot lock " + file.string() + ": " + std::generic_category().message(err));
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        core::heartbeatNow();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

CopiesLock::CopiesLock(CopiesLock&& other) noexcept : file_(std::move(other.file_)), fd_(other.fd_) { other.fd_ = -1; }

CopiesLock::~CopiesLock() {
    if (fd_ < 0) return;
    ::unlink(file_.c_str());  // while held: a waiter that wins the removed file tries again
    ::close(fd_);
}

}  // namespace reports
