#pragma once
// The rows the pace reports read from a hotel's tables, taken from any record
// set (an SQL client query or an xBase table) by column name, or by position
// where the table is laid out by position (ACCTCAL, PACERMS).

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/date.h"
#include "platform/dataset/dataset.h"
#include "reports/frame/schema/positions.h"
#include "reports/pace/pace_calendar.h"

namespace reports::pace {

// A night of a group's room block (DAILYRM).
struct DailyRoom {
    core::Date day;
    std::string eventNo;
    std::string status;
    bool cancelled = false;
    int64_t rooms = 0, netRooms = 0, pickUp = 0;
    double revenue = 0, netRevenue = 0, actualRevenue = 0;
};

// Booking and cancellation dates of a group by its EVENT_NO; an empty number
// matches nothing, and of several groups with one number the first read counts.
struct GroupDates {
    core::Date booked, cancelled;
};
using GroupBook = std::unordered_map<std::string, GroupDates>;

// A change-log entry (CHG_LOG).
struct ChangeEntry {
    std::string month, year;  // of the business, "01".."12" and four digits
    std::string transId, status;
    bool cancelled = false;
    int64_t rooms = 0, netRooms = 0;
    double revenue = 0, netRevenue = 0;
};

// A budget row (SGBUD) by period 1..13 (index 0 = period 1).
struct BudgetRow {
    std::string year;
    bool group = false;  // TYPE "G"
    std::array<int64_t, 13> rooms{};
    std::array<double, 13> revenue{};
};

// A rooms pace snapshot (PACERMS): definite and tentative... by pace month 1..24.
struct SnapshotRow {
    std::string month, year, grossNet;
    // [status][pace month - 1]; status as schema::kBookingStatuses.
    struct Cell {
        int64_t rooms = 0;
        double revenue = 0, rate = 0;
    };
    std::array<std::array<Cell, schema::kPaceRmsMonths>, 3> cells{};
};

std::vector<DailyRoom> readDailyRooms(ds::Dataset& d);
GroupBook readGroupBook(ds::Dataset& d);
std::vector<ChangeEntry> readChangeLog(ds::Dataset& d);
std::vector<BudgetRow> readBudget(ds::Dataset& d);
// The rows whose MONTH, YEAR and GROSS_NET are as given, values by position of `dialect`.
std::vector<SnapshotRow> readSnapshots(ds::Dataset& d, schema::Dialect dialect, const std::string& month,
                                       const std::string& year, const std::string& grossNet);
std::vector<AccountingYear> readAccountingCalendar(ds::Dataset& d, schema::Dialect dialect);

// The group of a number, or null for an empty or unknown number.
const GroupDates* findGroup(const GroupBook& groups, const std::string& eventNo);

}  // namespace reports::pace
