#include "platform/sql/byte_budget.h"

#include <algorithm>

namespace sql {

namespace {
// How often a waiter looks whether its client is gone.
constexpr auto kLookGone = std::chrono::milliseconds(200);
}  // namespace

uint64_t ByteBudget::keptFrom(bool reserving) const {
    // The reserving waiter may use its reserve; every other taker only the room past it.
    if (reserving || reserving_ == waiting_.end()) return 0;
    // It waits for holders from before its turn whatever is taken meanwhile.
    if (limit_ - held_ + fresh_ < reserving_->more) return 0;
    return reserve_;
}

bool ByteBudget::fits(uint64_t n, uint64_t ceiling, Place self) const {
    return held_ + keptFrom(self != waiting_.end() && self == reserving_) + n <= std::min(ceiling, limit_);
}

void ByteBudget::took(uint64_t n, Share& share) {
    held_ += n;
    if (share.turn != turn_) share = {turn_, 0};
    share.fresh += n;
    fresh_ += n;
}

void ByteBudget::chooseReserving() {
    // One that waits for room a waiter holds would keep the reserve while the
    // one it waits for could not be served: the next goes first, or neither would.
    auto first = std::find_if(waiting_.begin(), waiting_.end(),
                              [&](const Waiter& w) { return waitersHold_ + w.more <= limit_; });
    if (first != reserving_) {
        reserving_ = first;
        reserve_ = 0;  // given back to all
        // All held now is held from before its turn.
        ++turn_;
        fresh_ = 0;
        freed_.notify_all();
    }
}

bool ByteBudget::take(uint64_t n, std::chrono::steady_clock::time_point until, const std::atomic<bool>& cancel,
                      Share& share, uint64_t holding, const Gone& gone) {
    std::unique_lock lock(mutex_);
    if (n > limit_) return false;
    if (fits(n, limit_, waiting_.end())) {
        took(n, share);
        return true;
    }
    const Place self = waiting_.insert(waiting_.end(), Waiter{n, holding});
    waitersHold_ += holding;
    // What it holds may leave the reserving waiter short: the reserve may pass on.
    chooseReserving();
    bool room = false;
    auto look = std::chrono::steady_clock::now() + kLookGone;
    for (;;) {
        room = fits(n, limit_, self);
        if (room || cancel) break;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) break;
        if (gone && now >= look) {
            // Not under the lock: it asks the system.
            lock.unlock();
            const bool left = gone();
            lock.lock();
            if (left) break;
            look = std::chrono::steady_clock::now() + kLookGone;
            continue;
        }
        freed_.wait_until(lock, gone ? std::min(until, look) : until);
    }
    room = room && !cancel;
    if (room) took(n, share);
    if (self == reserving_) {
        // Taken with it, or given back to all.
        reserving_ = waiting_.end();
        reserve_ = 0;
    }
    waitersHold_ -= holding;
    waiting_.erase(self);
    chooseReserving();
    freed_.notify_all();
    return room;
}

bool ByteBudget::tryTake(uint64_t n, uint64_t ceiling, Share& share, bool inTurn) {
    std::lock_guard lock(mutex_);
    if (inTurn ? !fits(n, ceiling, waiting_.end()) : held_ + n > std::min(ceiling, limit_)) return false;
    took(n, share);
    reserve_ = std::min(reserve_, limit_ - held_);
    return true;
}

void ByteBudget::give(uint64_t n, Share& share) {
    {
        std::lock_guard lock(mutex_);
        held_ -= n;
        // What it took since the turn began comes back first.
        if (share.turn == turn_) {
            const uint64_t fresh = std::min(n, share.fresh);
            share.fresh -= fresh;
            fresh_ -= fresh;
        }
        if (reserving_ != waiting_.end()) reserve_ = std::min(reserving_->more, reserve_ + n);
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

uint64_t ByteBudget::reserved() const {
    std::lock_guard lock(mutex_);
    return keptFrom(false);
}

// Takes what is more than held through `take`, gives back what is less.
template <class Take>
bool ByteLease::change(uint64_t bytes, Take take) {
    if (bytes > taken_ && !take(bytes - taken_)) return false;
    if (bytes < taken_) budget_.give(taken_ - bytes, share_);
    taken_ = bytes;
    return true;
}

bool ByteLease::hold(uint64_t bytes, std::chrono::steady_clock::time_point until) {
    return change(bytes, [&](uint64_t more) { return budget_.take(more, until, cancel_, share_, taken_, gone_); });
}

bool ByteLease::tryHold(uint64_t bytes, uint64_t ceiling, bool inTurn) {
    return change(bytes, [&](uint64_t more) { return budget_.tryTake(more, ceiling, share_, inTurn); });
}

bool ByteLease::holdWhole(uint64_t bytes, std::chrono::steady_clock::time_point until, uint64_t kept) {
    if (tryHold(bytes, budget_.limit())) return true;
    hold(std::min(kept, taken_), {});
    return hold(bytes, until);
}

}  // namespace sql
