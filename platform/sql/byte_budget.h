#pragma once
// Bytes that all connections of the query server may hold at once for the
// requests they are receiving and the answers waiting for their clients. A
// request that needs more than is free waits for bytes to come free, for a
// while; the server then refuses it. An answer never waits: what finds no
// room goes to a scratch file instead.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>

namespace sql {

class ByteBudget {
public:
    // Whether the one waiting is gone (its client hung up): it then leaves the queue.
    using Gone = std::function<bool()>;

    explicit ByteBudget(uint64_t limit) : limit_(limit) {}
    // What one holder took since the first waiter's turn began (see take),
    // kept by its ByteLease and passed to each take and give.
    struct Share {
        uint64_t turn = 0;
        uint64_t fresh = 0;
    };
    // Takes n bytes more for a holder that holds `holding` already, waiting
    // until they are free. The first waiter that could be served once all but
    // the waiting gave back has the turn. While it needs room that holders
    // from before its turn keep, others take what is free: what they take
    // they hold in its stead, so the free room and theirs together stay as
    // they were, and only those older holders can make it enough. Once that
    // could serve it, what is given back is kept for it (its reserve, up to
    // what it asked) and others take only past that. So a stream of smaller
    // takers cannot keep it waiting for ever, while none waits behind it for
    // room it cannot use yet.
    // False when `until` passed first, n is more than the whole budget,
    // `cancel` was set or `gone` said so (looked at every few tenths of a second).
    bool take(uint64_t n, std::chrono::steady_clock::time_point until, const std::atomic<bool>& cancel,
              Share& share, uint64_t holding = 0, const Gone& gone = {});
    // Takes n bytes at once if the budget then holds at most `ceiling` (and
    // its limit); `inTurn`, from the room past the reserve only, else from
    // the reserve too (for one under way that must not wait). False, taking
    // nothing, otherwise.
    bool tryTake(uint64_t n, uint64_t ceiling, Share& share, bool inTurn = true);
    void give(uint64_t n, Share& share);
    // Wakes every waiting taker to look at its cancel flag.
    void wakeAll();
    uint64_t held() const;
    // How many takers wait, and the reserve kept from others for the first of them now.
    size_t waiting() const;
    uint64_t reserved() const;
    uint64_t limit() const { return limit_; }

private:
    struct Waiter {
        uint64_t more;
        uint64_t holding;
    };
    using Place = std::list<Waiter>::iterator;
    // Whether n more may be taken now by `self` (a waiter, or end() for one that does not wait).
    bool fits(uint64_t n, uint64_t ceiling, Place self) const;
    // The room a taker other than the reserving waiter may not take: the
    // reserve, once the free room and what was taken since the turn began
    // could serve the waiter it is kept for.
    uint64_t keptFrom(bool reserving) const;
    void took(uint64_t n, Share& share);
    // The reserve goes to the first waiter that can be served once all but the waiting gave back.
    void chooseReserving();

    const uint64_t limit_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    uint64_t held_ = 0;
    std::list<Waiter> waiting_;  // in the order they asked
    uint64_t waitersHold_ = 0;   // what they hold meanwhile
    Place reserving_ = waiting_.end();
    uint64_t reserve_ = 0;  // free, but kept for reserving_
    uint64_t turn_ = 1;     // a new one each time reserving_ changes
    uint64_t fresh_ = 0;    // taken since it began and not given back
};

// Bytes held for one request, given back when it is done.
class ByteLease {
public:
    ByteLease(ByteBudget& budget, const std::atomic<bool>& cancel) : budget_(budget), cancel_(cancel) {}
    ~ByteLease() { release(); }
    ByteLease(const ByteLease&) = delete;
    ByteLease& operator=(const ByteLease&) = delete;
    // What tells that its holder's client is gone while it waits.
    void watch(ByteBudget::Gone gone) { gone_ = std::move(gone); }
    // Holds `bytes` in all from now on: what is more than before is taken
    // (false, holding what it held, when it cannot be), what is less given back.
    bool hold(uint64_t bytes, std::chrono::steady_clock::time_point until);
    // The same without waiting, what is more taken only while the budget then
    // holds at most `ceiling` (and, `inTurn`, from the room past the reserve).
    bool tryHold(uint64_t bytes, uint64_t ceiling, bool inTurn = true);
    // Holds `bytes`; when they are not free at once, first gives back all it
    // holds past `kept` (what its holder truly holds and cannot give back), so
    // it waits holding no room that another could finish with.
    bool holdWhole(uint64_t bytes, std::chrono::steady_clock::time_point until, uint64_t kept);
    void release() { hold(0, {}); }
    uint64_t held() const { return taken_; }

private:
    template <class Take>
    bool change(uint64_t bytes, Take take);
    ByteBudget& budget_;
    const std::atomic<bool>& cancel_;
    ByteBudget::Gone gone_;
    ByteBudget::Share share_;
    uint64_t taken_ = 0;
};

}  // namespace sql
