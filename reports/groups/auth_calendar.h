#pragma once
// The rebuild of the authorised-rooms calendar (AUTH_TOT) of one xBase data
// folder: its booked and picked-up counters recounted from every DAILYRM row
// of the folder. The counters are worked out in memory first; AUTH_TOT is then
// opened exclusively, with its files copied aside, and each record whose
// counters change is written once. A failure puts the copies back, so the
// table is either rebuilt or left exactly as it was.

#include <cstdint>
#include <functional>
#include <string>

namespace reports::groups {

// The seven counters of an AUTH_TOT record.
struct CalendarCounters {
    int64_t bookSg = 0, bookDb = 0, bookRms = 0, netRms = 0, pickSg = 0, pickDb = 0, pickRms = 0;
    friend bool operator==(const CalendarCounters&, const CalendarCounters&) = default;
};

// The rebuild's copies of AUTH_TOT's files; every reader of the table opens it
// with TableFileCopies::openForReading, which puts back those of a rebuild
// that was cut off.
inline constexpr const char* kAuthCalendarCopySuffix = ".rebuild-copy";

// Receives the rebuild's progress lines.
using RebuildProgress = std::function<void(const std::string& line)>;

// Rebuilds the calendar of `folder`; returns how many records changed. Errors
// name the folder and table.
int rebuildAuthCalendar(const std::string& folder, const RebuildProgress& progress = {});

}  // namespace reports::groups
