/*
 * Each thread keeps its installed beat in a thread-local record; scopes swap it in and restore it,
 * and beats fire only when due.
 */
#include "platform/core/heartbeat.h"

namespace core {
namespace {

struct ThreadBeat {
    Beat beat = nullptr;
    std::chrono::nanoseconds interval{0};
    std::chrono::steady_clock::time_point last{};
    unsigned calls = 0;
    bool beating = false;
};

thread_local ThreadBeat current;

void beatIfDue() {
    const auto now = std::chrono::steady_clock::now();
    // The flag keeps a beat that reaches heartbeat() from beating again inside itself.
    if (current.beating || now - current.last < current.interval) return;
    current.beating = true;
    // Done clears the flag and stamps the time even when the beat throws, so the interval counts
    // from its end.
    struct Done {
        ~Done() {
            current.beating = false;
            current.last = std::chrono::steady_clock::now();
        }
    } done;
    current.beat();
}

}  // namespace

HeartbeatScope::HeartbeatScope(Beat beat, std::chrono::milliseconds interval)
    : previousBeat_(current.beat), previousInterval_(current.interval) {
    current.beat = beat;
    current.interval = interval;
    current.last = std::chrono::steady_clock::now();
}

HeartbeatScope::~HeartbeatScope() {
    current.beat = previousBeat_;
    current.interval = previousInterval_;
}

void heartbeat() {
    if (current.beat && (++current.calls & 255u) == 0) beatIfDue();
}

void heartbeatNow() {
    if (current.beat) beatIfDue();
}

bool hasHeartbeat() { return current.beat != nullptr; }

}  // namespace core
