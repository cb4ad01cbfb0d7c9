/*
 * Turns daily room and catering rows into sums by booking status and pace month for the monthly
 * snapshots. A window starts on the first of today's month, and paceMonth numbers each day's month
 * from that start. placeOf keeps a row only when its status code is known and its month falls in
 * 1..months. Each add method filters rows first and then adds into grids sized at construction, so
 * months past the window are dropped rather than grown.
 */
#include "reports/pace/pace_snapshot_figures.h"

#include <cstdio>

namespace reports::pace {

namespace {

// With reachDays 740, today 15 Mar 2024 gives start 1 Mar 2024 and reach 11 Mar 2026, so the end
// is 28 Feb 2026: 24 months, Mar 2024 through Feb 2026.
SnapshotWindow window(core::Date today, int months, int reachDays) {
    const core::Date start = core::Date::fromYmd(today.year(), today.month(), 1);
    const core::Date reach = start.addDays(reachDays);
    return {start, core::Date::fromYmd(reach.year(), reach.month(), 1).addDays(-1), months};
}

struct Place {
    schema::BookingStatus status;
    int month;
};

// Where a row counts: its status (D, T or P) and pace month within `months`; none otherwise.
std::optional<Place> placeOf(core::Date start, const std::string& status, core::Date day, int months) {
    const auto s = schema::bookingStatusFromCode(status);
    const int m = paceMonth(start, day);
    if (!s || m < 1 || m > months) return std::nullopt;
    return Place{*s, m};
}

// Gross takes rooms and gross revenue, net takes the row's net rooms and net revenue, each into
// the same status and month cell of its grid.
void addNight(RoomGrid& gross, RoomGrid& net, const Place& p, const DailyRoomRow& row) {
    RoomCell& g = gross.at(p.status, p.month);
    g.rooms += row.rooms;
    g.revenue += row.grossRevenue;
    RoomCell& n = net.at(p.status, p.month);
    n.rooms += row.netRooms;
    n.revenue += row.netRevenue;
}

}  // namespace

// Zero-padded, so month 3 of 2024 gives "03" and "2024".
SnapshotMonth snapshotMonth(core::Date today) {
    char month[8];
    std::snprintf(month, sizeof month, "%02d", today.month());
    char year[8];
    std::snprintf(year, sizeof year, "%04d", today.year());
    return {month, year, today};
}

SnapshotWindow roomsWindow(core::Date today) { return window(today, schema::kPaceRmsMonths, 740); }
SnapshotWindow statusWindow(core::Date today) { return window(today, schema::kPaceRms2Months, 1835); }

// Counts whole months and ignores days: start 1 Mar 2024 and day 10 Feb 2026 give
// (2026*12+2)-(2024*12+3)+1 = 24. Any day before start gives 0 or less.
int paceMonth(core::Date start, core::Date day) {
    return (day.year() * 12 + day.month()) - (start.year() * 12 + start.month()) + 1;
}

void RoomsFigures::add(core::Date start, const DailyRoomRow& row) {
    // Cancelled rows are dropped here, while StatusFigures::add files them under index 1.
    if (row.cancelled || row.groupExcluded) return;
    if (auto p = placeOf(start, row.status, row.day, gross.months())) addNight(gross, net, *p, row);
}

void StatusFigures::add(core::Date start, const DailyRoomRow& row) {
    if (row.groupExcluded) return;
    const size_t family = row.cancelled ? 1 : 0;
    if (auto p = placeOf(start, row.status, row.day, gross[0].months())) addNight(gross[family], net[family], *p, row);
}

void CateringFigures::add(core::Date start, const DailyCateringRow& row) {
    if (row.cancelled) return;
    const auto p = placeOf(start, row.status, row.day, byType[0].months());
    if (!p) return;
    // Every book type other than kTypeC goes into grid 1, not only the second revenue type.
    const size_t type = row.bookType == schema::codes::kTypeC ? 0 : 1;
    CateringCell& cell = byType[type].at(p->status, p->month);
    // Adds kind by kind; the row's array and the cell have the same kCateringKinds length.
    for (size_t k = 0; k < cell.size(); ++k) cell[k] += row.revenue[k];
}

}  // namespace reports::pace
