#include "platform/sql/byte_budget.h"

#include <algorithm>

namespace sql {

bool ByteBudget::take(uint64_t n, std::chrono::steady_clock::time_point until, const std::atomic<bool>& cancel) {
    std::unique_lock lock(mutex_);
    if (n > limit_) return false;
    const bool room = freed_.wait_until(lock, until, [&] { return cancel || held_ + n <= limit_; });
    if (!room || cancel) return false;
    held_ += n;
    return true;
}

bool ByteBudget::tryTake(uint64_t n, uint64_t ceiling) {
    std::lock_guard lock(mutex_);
    if (held_ + n > std::min(ceiling, limit_)) return false;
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

// Takes what is more than held through `take`, gives back what is less.
template <class Take>
bool ByteLease::change(uint64_t bytes, Take take) {
    if (bytes > taken_ && !take(bytes - taken_)) return false;
    if (bytes < taken_) budget_.give(taken_ - bytes);
    taken_ = bytes;
    return true;
}

bool ByteLease::hold(uint64_t bytes, std::chrono::steady_clock::time_point until) {
    return change(bytes, [&](uint64_t more) { return budget_.take(more, until, cancel_); });
}

bool ByteLease::tryHold(uint64_t bytes, uint64_t ceiling) {
    return change(bytes, [&](uint64_t more) { return budget_.tryTake(more, ceiling); });
}

bool ByteLease::holdWhole(uint64_t bytes, std::chrono::steady_clock::time_point until, uint64_t kept) {
    if (tryHold(bytes, budget_.limit())) return true;
    hold(std::min(kept, taken_), {});
    return hold(bytes, until);
}

}  // namespace sql
