/*
 * now() reads the system clock as local time with milliseconds, unless a FixedClock has stored a
 * moment in the shared static. In that case now() and today() return that moment until the
 * FixedClock is destroyed.
 */
#include "platform/core/clock.h"

#include <chrono>
#include <ctime>
#include <optional>

namespace core {
namespace {
std::optional<DateTime>& fixed() {
    static std::optional<DateTime> at;
    return at;
}
}  // namespace

DateTime now() {
    if (fixed()) return *fixed();
    auto tp = std::chrono::system_clock::now();
    std::time_t secs = std::chrono::system_clock::to_time_t(tp);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&secs, &local);
    // A leap second (tm_sec 60) is clamped to 59 so the time stays within the day.
    return DateTime::fromYmdHms(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec, static_cast<int>(ms));
}

Date today() { return now().date; }

FixedClock::FixedClock(DateTime at) { fixed() = at; }
FixedClock::~FixedClock() { fixed().reset(); }

}  // namespace core
