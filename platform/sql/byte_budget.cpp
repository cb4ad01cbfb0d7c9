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

bool ByteLease::take(uint64_t n, std::chrono::steady_clock::time_point until) {
    if (!budget_.take(n, until, cancel_)) return false;
    taken_ += n;
    return true;
}

void ByteLease::release() {
    if (taken_ > 0) budget_.give(taken_);
    taken_ = 0;
}

}  // namespace sql
