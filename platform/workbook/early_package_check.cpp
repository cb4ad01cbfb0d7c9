#include "platform/workbook/early_package_check.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

namespace wb {

namespace {

enum class Change { None, Written, Closed };

// The last change among the events queued, or Written when events were lost.
Change lastChange(int events) {
    Change last = Change::None;
    alignas(inotify_event) std::array<char, 4096> buffer;
    for (;;) {
        const ssize_t n = ::read(events, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return last;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            if (e->mask & IN_Q_OVERFLOW) last = Change::Written;
            else if (e->mask & IN_CLOSE_WRITE) last = Change::Closed;
            else if (e->mask & IN_MODIFY) last = Change::Written;
            at += ssize_t(sizeof(inotify_event) + e->len);
        }
    }
}

}  // namespace

EarlyPackageCheck::EarlyPackageCheck(std::filesystem::path file) : EarlyPackageCheck(std::move(file), {}) {}

EarlyPackageCheck::EarlyPackageCheck(std::filesystem::path file, std::function<void()> afterEarlyCheck)
    : file_(std::move(file)), afterEarlyCheck_(std::move(afterEarlyCheck)) {
    events_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    done_ = ::eventfd(0, EFD_CLOEXEC);
    if (events_ < 0 || done_ < 0 || ::inotify_add_watch(events_, file_.c_str(), IN_MODIFY | IN_CLOSE_WRITE) < 0)
        return;  // nothing to wait on: result() checks the file itself
    try {
        thread_ = std::thread([this] { watch(); });
    } catch (const std::system_error&) {
    }
}

EarlyPackageCheck::~EarlyPackageCheck() {
    stop();
    if (events_ >= 0) ::close(events_);
    if (done_ >= 0) ::close(done_);
}

void EarlyPackageCheck::stop() {
    if (!thread_.joinable()) return;
    const uint64_t one = 1;
    while (::write(done_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
}

void EarlyPackageCheck::waitForStop() {
    pollfd wait{done_, POLLIN, 0};
    while (::poll(&wait, 1, -1) < 0 && errno == EINTR) {
    }
}

bool EarlyPackageCheck::changedSinceLastLook() { return lastChange(events_) != Change::None; }

void EarlyPackageCheck::watch() {
    for (;;) {
        std::array<pollfd, 2> wait{{{events_, POLLIN, 0}, {done_, POLLIN, 0}}};
        if (::poll(wait.data(), wait.size(), -1) < 0) {
            if (errno == EINTR) continue;
            checked_ = false;
            return;
        }
        if (wait[1].revents) return;
        const Change change = lastChange(events_);
        if (change == Change::None) continue;
        checked_ = false;
        if (change != Change::Closed) continue;
        // Closed with nothing written after: check it as it stands. A write
        // that comes meanwhile shows as an event read later, and the answer
        // no longer counts.
        try {
            answer_ = packageDefect(file_);
            checked_ = true;
        } catch (...) {
            // checked again by result(), where the failure reaches the caller
        }
        if (afterEarlyCheck_) {
            afterEarlyCheck_();
            return waitForStop();
        }
    }
}

std::optional<PackageDefect> EarlyPackageCheck::result() {
    stop();
    if (checked_ && !changedSinceLastLook()) return answer_;
    checked_ = false;
    return packageDefect(file_);
}

}  // namespace wb
