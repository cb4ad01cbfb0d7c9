#pragma once
// The figures of one hotel code's monthly pace snapshot, before they become
// rows: the window and pace month of a day, and the grids the daily room and
// catering rows add to. Nothing here reads or writes a table.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/date.h"
#include "reports/frame/schema/codes.h"
#include "reports/frame/schema/positions.h"

namespace reports::pace {

// Key of a month's snapshot: `month` "01".."12" and `year` of the run date.
struct SnapshotMonth {
    std::string month;
    std::string year;
    core::Date postedOn;
};
SnapshotMonth snapshotMonth(core::Date today);

// From the first day of today's month to the last day of the window's last
// month: the day before the first of the month holding start + `reachDays`.
struct SnapshotWindow {
    core::Date start;
    core::Date end;
    int months = 0;
};
SnapshotWindow roomsWindow(core::Date today);   // 24 months (+740 days)
SnapshotWindow statusWindow(core::Date today);  // 60 months (+1835 days)

// 1-based pace month of `day` for a window starting at `start`; values
// outside 1..months mean the day is outside the window.
int paceMonth(core::Date start, core::Date day);

// Rooms and revenue of one status and pace month.
struct RoomCell {
    int64_t rooms = 0;
    double revenue = 0;
    // revenue / rooms when revenue > 0 and rooms are not 0, else 0.
    double rate() const { return revenue > 0 && rooms != 0 ? revenue / static_cast<double>(rooms) : 0.0; }
};

// Cells by booking status and pace month 1..months.
template <class Cell>
class StatusGrid {
public:
    explicit StatusGrid(int months) : months_(months), cells_(3 * static_cast<size_t>(months)) {}
    int months() const { return months_; }
    Cell& at(schema::BookingStatus s, int month) { return cells_[index(s, month)]; }
    const Cell& at(schema::BookingStatus s, int month) const { return cells_[index(s, month)]; }

private:
    size_t index(schema::BookingStatus s, int month) const {
        return static_cast<size_t>(static_cast<int>(s) * months_ + month - 1);
    }
    int months_;
    std::vector<Cell> cells_;
};
using RoomGrid = StatusGrid<RoomCell>;

// One DAILYRM row as the snapshots use it.
struct DailyRoomRow {
    core::Date day;
    std::string status;
    bool cancelled = false;
    bool groupExcluded = false;  // left out of the room snapshots (group exclusion)
    int64_t rooms = 0;
    double grossRevenue = 0;
    int64_t netRooms = 0;
    double netRevenue = 0;
};

// PACERMS figures: gross and net of the rows on the books.
struct RoomsFigures {
    RoomGrid gross{schema::kPaceRmsMonths};
    RoomGrid net{schema::kPaceRmsMonths};
    void add(core::Date start, const DailyRoomRow& row);
};

// PACERMS2 figures: gross and net, on the books ([0]) and cancelled ([1]).
struct StatusFigures {
    std::array<RoomGrid, 2> gross{RoomGrid{schema::kPaceRms2Months}, RoomGrid{schema::kPaceRms2Months}};
    std::array<RoomGrid, 2> net{RoomGrid{schema::kPaceRms2Months}, RoomGrid{schema::kPaceRms2Months}};
    void add(core::Date start, const DailyRoomRow& row);
};

// One DAILYFB row as the catering snapshot uses it.
struct DailyCateringRow {
    core::Date day;
    std::string status;
    bool cancelled = false;
    std::string bookType;
    std::array<double, schema::kCateringKinds> revenue{};  // food, beverage, rent, audio-visual, other
};

using CateringCell = std::array<double, schema::kCateringKinds>;
using CateringGrid = StatusGrid<CateringCell>;

// PACEFB revenue types in row order: "C" first, then "B".
inline constexpr std::array<std::string_view, 2> kRevenueTypes{schema::codes::kRevenueTypeC,
                                                               schema::codes::kRevenueTypeB};

// PACEFB figures by revenue type (index into kRevenueTypes).
struct CateringFigures {
    std::array<CateringGrid, 2> byType{CateringGrid{schema::kPaceFbMonths}, CateringGrid{schema::kPaceFbMonths}};
    void add(core::Date start, const DailyCateringRow& row);
};

}  // namespace reports::pace
