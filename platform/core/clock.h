#pragma once
// The program's notion of "now". Reports depend on today's date, so tests can fix it.

#include "platform/core/date.h"

namespace core {

Date today();
DateTime now();

// While alive, today()/now() answer the given moment (tests only).
class FixedClock {
public:
    explicit FixedClock(DateTime at);
    explicit FixedClock(Date at) : FixedClock(DateTime{at, 0}) {}
    ~FixedClock();
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
};

}  // namespace core
