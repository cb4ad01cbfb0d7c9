#include "platform/sql/byte_budget.h"

#include <algorithm>

namespace sql {

bool ByteBudget::turnOf(uint64_t n, uint64_t ceiling, std::list<Waiter>::const_iterator self) const {
    if (held_ + n > std::min(ceiling, limit_)) return false;
    // One before it that could be served once the rest give back goes first;
    // one that waits for room a waiter holds lets the next go, or none would.
    for (auto w = waiting_.begin(); w != self; ++w)
        if (waitersHold_ + w->more <= limit_) return false;
    return true;
}

bool ByteBudget::take(uint64_t n, std::chrono::steady_clock::time_point until, const std::atomic<bool>& cancel,
                      uint64_t holding) {
    std::unique_lock lock(mutex_);
    if (n > limit_) return false;
    if (turnOf(n, limit_, waiting_.end())) {
        held_ += n;
        return true;
    }
    const auto self = waiting_.insert(waiting_.end(), Waiter{n, holding});
    waitersHold_ += holding;
    // What it holds may leave another waiter short: each looks again.
    freed_.notify_all();
    const bool room = freed_.wait_until(lock, until, [&] { return cancel || turnOf(n, limit_, self); });
    waitersHold_ -= holding;
    waiting_.erase(self);
    freed_.notify_all();
    if (!room || cancel) return false;
    held_ += n;
    return true;
}

bool ByteBudget::tryTake(uint64_t n, uint64_t ceiling, bool inTurn) {
    std::lock_guard lock(mutex_);
    if (inTurn ? !turnOf(n, ceiling, waiting_.end()) : held_ + n > std::min(ceiling, limit_)) return false;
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

size_t ByteBudget::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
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
    return change(bytes, [&](uint64_t more) { return budget_.take(more, until, cancel_, taken_); });
}

bool ByteLease::tryHold(uint64_t bytes, uint64_t ceiling, bool inTurn) {
    return change(bytes, [&](uint64_t more) { return budget_.tryTake(more, ceiling, inTurn); });
}

bool ByteLease::holdWhole(uint64_t bytes, std::chrono::steady_clock::time_point until, uint64_t kept) {
    if (tryHold(bytes, budget_.limit())) return true;
    hold(std::min(kept, taken_), {});
    return hold(bytes, until);
}

}  // namespace sql
