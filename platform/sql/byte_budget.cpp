#include "platform/sql/byte_budget.h"

namespace sql {

bool ByteBudget::take(uint64_t n, std::chrono::steady_clock::time_point until, const std::atomic<bool>& cancel) {
    std::unique_lock lock(mutex_);
    if (n > limit_) return false;
    const bool room = freed_.wait_until(lock, until, [&] { return cancel || held_ + n <= limit_; });
    if (!room || cancel) return false;
    held_ += n;
    return true;
}

void ByteBudget::give(uint64_t n) {
    {
        std::lock_guard lock(mutex_);
        held_ -= n;
    }
    freed_.notify_all();
}

void ByteBudget::wakeAll() {
    // Under the lock, so no taker misses it between its look at the flag and its wait.
    std::lock_guard lock(mutex_);
    freed_.notify_all();
}

uint64_t ByteBudget::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

bool ByteLease::hold(uint64_t bytes, std::chrono::steady_clock::time_point until) {
    if (bytes > taken_ && !budget_.take(bytes - taken_, until, cancel_)) return false;
    if (bytes < taken_) budget_.give(taken_ - bytes);
    taken_ = bytes;
    return true;
}

}  // namespace sql
