#include "reports/pace/pace_snapshot_figures.h"

#include <cstdio>

namespace reports::pace {

namespace {

SnapshotWindow window(core::Date today, int months, int reachDays) {
    const core::Date start = core::Date::fromYmd(today.year(), today.month(), 1);
    const core::Date reach = start.addDays(reachDays);
    return {start, core::Date::fromYmd(reach.year(), reach.month(), 1).addDays(-1), months};
}

// The status index of a row's STATUS, or none when it is not D, T or P.
std::optional<schema::BookingStatus> countedStatus(const std::string& status) {
    return schema::bookingStatusFromCode(status);
}

}  // namespace

SnapshotKey snapshotKey(core::Date today) {
    char month[8];
    std::snprintf(month, sizeof month, "%02d", today.month());
    char year[8];
    std::snprintf(year, sizeof year, "%04d", today.year());
    return {month, year, today};
}

SnapshotWindow roomsWindow(core::Date today) { return window(today, schema::kPaceRmsMonths, 740); }
SnapshotWindow statusWindow(core::Date today) { return window(today, schema::kPaceRms2Months, 1835); }

int paceMonth(core::Date start, core::Date day) {
    return (day.year() * 12 + day.month()) - (start.year() * 12 + start.month()) + 1;
}

void RoomsFigures::add(core::Date start, const DailyRoomRow& row) {
    if (row.cancelled || row.groupExcluded) return;
    const auto status = countedStatus(row.status);
    const int m = paceMonth(start, row.day);
    if (!status || m < 1 || m > gross.months()) return;
    RoomCell& g = gross.at(*status, m);
    g.rooms += row.rooms;
    g.revenue += row.grossRevenue;
    RoomCell& n = net.at(*status, m);
    n.rooms += row.netRooms;
    n.revenue += row.netRevenue;
}

void StatusFigures::add(core::Date start, const DailyRoomRow& row) {
    if (row.groupExcluded) return;
    const auto status = countedStatus(row.status);
    const int m = paceMonth(start, row.day);
    if (!status || m < 1 || m > gross[0].months()) return;
    const size_t family = row.cancelled ? 1 : 0;
    RoomCell& g = gross[family].at(*status, m);
    g.rooms += row.rooms;
    g.revenue += row.grossRevenue;
    RoomCell& n = net[family].at(*status, m);
    n.rooms += row.netRooms;
    n.revenue += row.netRevenue;
}

void CateringFigures::add(core::Date start, const DailyCateringRow& row) {
    if (row.cancelled) return;
    const auto status = countedStatus(row.status);
    const int m = paceMonth(start, row.day);
    if (!status || m < 1 || m > byType[0].months()) return;
    const size_t type = row.bookType == schema::codes::kTypeC ? 0 : 1;
    CateringCell& cell = byType[type].at(*status, m);
    for (size_t k = 0; k < cell.size(); ++k) cell[k] += row.revenue[k];
}

}  // namespace reports::pace
