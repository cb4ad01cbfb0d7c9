#pragma once
// Which rows count where: the rules every pace report applies to the rows of
// pace_rows.h, writing into the lines of pace_figures.h. Each report passes its
// differences (windows, cut-off, snapshot columns, past-year column) as data.

#include <map>
#include <utility>
#include <vector>

#include "platform/core/date.h"
#include "reports/pace/pace_calendar.h"
#include "reports/pace/pace_figures.h"
#include "reports/pace/pace_rows.h"

namespace reports::pace {

enum class RoomsBasis { Net, Gross };

struct OnBooksRules {
    RoomsBasis basis = RoomsBasis::Net;
    // Nights before this day add their pick-up and actual revenue to the
    // definites whatever their status (null: none).
    core::Date actualsBefore;
};

// DAILYRM nights into the report months (windows[i] is column i + 1): cancelled
// nights count nowhere, "D"/"T"/"P" into their line, another status nowhere.
void countOnBooks(const std::vector<DailyRoom>& nights, const std::vector<MonthWindow>& windows,
                  const OnBooksRules& rules, StatusLines& out);

// Same time last year from booking dates, for hotels without a snapshot: a
// night counts when its group was booked before `asOf` (a night without a group
// counts as booked `today`) and it is not cancelled, or (with
// `cancelledAfterAsOf`) was cancelled after `asOf`.
struct AsOfRules {
    RoomsBasis basis = RoomsBasis::Net;
    core::Date asOf;
    core::Date today;
    bool cancelledAfterAsOf = true;
    bool withProspects = true;
    // Nights before this day (of groups booked before `asOf`) add pick-up and
    // actual revenue to the definites instead (null: none); `skipBefore` nights
    // count nowhere (null: none).
    core::Date actualsBefore;
    core::Date skipBefore;
};
void countAsOf(const std::vector<DailyRoom>& nights, const std::vector<MonthWindow>& windows, const GroupBook& groups,
               const AsOfRules& rules, StatusLines& out);

// Pick-up and actual revenue of uncancelled nights into `out`, any status,
// for the first `months` windows.
void countActuals(const std::vector<DailyRoom>& nights, const std::vector<MonthWindow>& windows, int months,
                  PaceLine& out);

// SGBUD "G" rows: report month m takes period slots[m-1].period of its year.
void countBudget(const std::map<int, std::vector<BudgetRow>>& byYear, const std::vector<BudgetSlot>& slots,
                 PaceLine& out);

// A stored snapshot: each pair (column, pace month) sets that column of the
// definite, tentative and prospect lines from the snapshot (rooms and revenue).
using SnapshotColumns = std::vector<std::pair<int, int>>;
SnapshotColumns sameColumns(int months);  // column m <- pace month m
void applySnapshot(const SnapshotRow& row, const SnapshotColumns& columns, StatusLines& out);

// CHG_LOG entries into the new-business lines by the first day of their
// business month: the "N"/"D", the "D"-cancelled and the "R"/"D" tests apply
// independently. A month after the last window goes to `pastYearColumn` once
// (0: nowhere). An entry without month or year is skipped; a month or year that
// is not a number throws.
void countNewBusiness(const std::vector<ChangeEntry>& entries, const std::vector<MonthWindow>& windows,
                      RoomsBasis basis, int pastYearColumn, HotelPace& out);

}  // namespace reports::pace
