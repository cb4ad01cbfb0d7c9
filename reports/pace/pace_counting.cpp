/*
 * Applies the counting rules shared by the pace reports, routing nights, budget rows, snapshots
 * and change-log entries into 1-based report columns of the status and new-business lines. lineOf
 * picks the status line and eachWindow maps a night's day to every window holding it. The counters
 * only add, except applySnapshot, which sets cells. Malformed change-log months raise
 * runtime_error.
 */
#include "reports/pace/pace_counting.h"

#include <stdexcept>

#include "platform/core/text.h"
#include "reports/frame/schema/codes.h"

namespace reports::pace {

namespace {

PaceLine* lineOf(StatusLines& out, const std::string& status, bool withProspects) {
    auto s = schema::bookingStatusFromCode(status);
    // An unknown status code returns null, so callers drop the night.
    if (!s) return nullptr;
    switch (*s) {
        case schema::BookingStatus::Definite: return &out.definite;
        case schema::BookingStatus::Tentative: return &out.tentative;
        case schema::BookingStatus::Prospect: return withProspects ? &out.prospect : nullptr;
    }
    return nullptr;
}

void addNight(PaceLine& line, int column, const DailyRoom& n, RoomsBasis basis) {
    if (basis == RoomsBasis::Net)
        line.add(column, n.netRooms, n.netRevenue);
    else
        line.add(column, n.rooms, n.revenue);
}

template <typename Fn>
void eachWindow(const DailyRoom& n, const std::vector<MonthWindow>& windows, size_t count, Fn&& fn) {
    // Every window holding the day gets the night, so overlapping windows would count it twice; a
    // window with a null start holds nothing.
    for (size_t i = 0; i < count && i < windows.size(); ++i)
        if (windows[i].holds(n.day)) fn(static_cast<int>(i) + 1);
}

int wholeNumber(const std::string& text, const char* what) {
    int64_t v = 0;
    if (!core::parseInt(core::trimmed(text), v))
        throw std::runtime_error(std::string("The change log holds the ") + what + " '" + text +
                                 "', which is not a number");
    return static_cast<int>(v);
}

}  // namespace

void countOnBooks(const std::vector<DailyRoom>& nights, const std::vector<MonthWindow>& windows,
                  const OnBooksRules& rules, StatusLines& out) {
    for (const DailyRoom& n : nights) {
        // Cancelled nights are dropped before the cut-off check, so they add no actuals either.
        if (n.cancelled) continue;
        eachWindow(n, windows, windows.size(), [&](int column) {
            // Before the cut-off a night counts as definite pick-up whatever its status, even one
            // lineOf would drop, and the net/gross basis does not apply.
            if (!rules.actualsBefore.isNull() && n.day < rules.actualsBefore) {
                out.definite.add(column, n.pickUp, n.actualRevenue);
                return;
            }
            if (PaceLine* line = lineOf(out, n.status, true)) addNight(*line, column, n, rules.basis);
        });
    }
}

void countAsOf(const std::vector<DailyRoom>& nights, const std::vector<MonthWindow>& windows, const GroupBook& groups,
               const AsOfRules& rules, StatusLines& out) {
    for (const DailyRoom& n : nights) {
        const GroupDates* g = findGroup(groups, n.eventNo);
        if (n.cancelled) {
            // A cancelled night survives only with cancelledAfterAsOf and a group whose cancel
            // date is after asOf; a night without a group or without a cancel date is dropped.
            const bool laterCancel = rules.cancelledAfterAsOf && g && !g->cancelled.isNull() && g->cancelled > rules.asOf;
            if (!laterCancel) continue;
        }
        if (!rules.skipBefore.isNull() && n.day < rules.skipBefore) continue;
        // Only a night whose group was booked before the as-of day reaches the cut-off.
        const core::Date booked = g ? g->booked : rules.today;
        // Nights booked on asOf or later are left out; a night without a group uses today as its
        // booking day.
        if (!(booked < rules.asOf)) continue;
        eachWindow(n, windows, windows.size(), [&](int column) {
            if (!rules.actualsBefore.isNull() && n.day < rules.actualsBefore) {
                out.definite.add(column, n.pickUp, n.actualRevenue);
                return;
            }
            if (PaceLine* line = lineOf(out, n.status, rules.withProspects)) addNight(*line, column, n, rules.basis);
        });
    }
}

void countActuals(const std::vector<DailyRoom>& nights, const std::vector<MonthWindow>& windows, int months,
                  PaceLine& out) {
    // Zero or negative months count nothing; months beyond the window list are ignored as well.
    if (months <= 0) return;
    for (const DailyRoom& n : nights) {
        if (n.cancelled) continue;
        eachWindow(n, windows, static_cast<size_t>(months),
                   [&](int column) { out.add(column, n.pickUp, n.actualRevenue); });
    }
}

void countBudget(const std::map<int, std::vector<BudgetRow>>& byYear, const std::vector<BudgetSlot>& slots,
                 PaceLine& out) {
    for (size_t m = 0; m < slots.size(); ++m) {
        auto it = byYear.find(slots[m].year);
        if (it == byYear.end()) continue;
        // Periods are 1-based; periods beyond a row's list, years with no budget and non-group
        // rows add nothing.
        const size_t period = static_cast<size_t>(slots[m].period - 1);
        for (const BudgetRow& b : it->second)
            if (b.group && period < b.rooms.size()) out.add(static_cast<int>(m) + 1, b.rooms[period], b.revenue[period]);
    }
}

SnapshotColumns sameColumns(int months) {
    SnapshotColumns c;
    for (int m = 1; m <= months; ++m) c.emplace_back(m, m);
    return c;
}

void applySnapshot(const SnapshotRow& row, const SnapshotColumns& columns, StatusLines& out) {
    PaceLine* lines[] = {&out.definite, &out.tentative, &out.prospect};
    for (size_t s = 0; s < 3; ++s) {
        for (const auto& [column, month] : columns) {
            // Pace months outside 1..kPaceRmsMonths are skipped, and set overwrites the column
            // rather than adding to it.
            if (month < 1 || month > schema::kPaceRmsMonths) continue;
            const auto& cell = row.cells[s][static_cast<size_t>(month - 1)];
            lines[s]->set(column, cell.rooms, cell.revenue);
        }
    }
}

void countNewBusiness(const std::vector<ChangeEntry>& entries, const std::vector<MonthWindow>& windows,
                      RoomsBasis basis, int pastYearColumn, HotelPace& out) {
    // The end of the last window decides what lies past the report; a null last window turns the
    // past-year column off.
    const core::Date lastDay = windows.empty() ? core::Date() : windows.back().end;
    const std::string definite(schema::code(schema::BookingStatus::Definite));
    for (const ChangeEntry& e : entries) {
        if (e.month.empty() || e.year.empty()) continue;
        const int month = wholeNumber(e.month, "month");
        const int year = wholeNumber(e.year, "year");
        auto first = core::Date::tryFromYmd(year, month, 1);
        // Month and year are checked before the status filter, so an invalid non-definite entry
        // also throws.
        if (!first)
            throw std::runtime_error("The change log holds the month '" + e.month + "/" + e.year +
                                     "', which is not a date");
        if (e.status != definite) continue;
        const int64_t rooms = basis == RoomsBasis::Net ? e.netRooms : e.rooms;
        const double revenue = basis == RoomsBasis::Net ? e.netRevenue : e.revenue;
        // The three tests are independent: a new entry that is also cancelled adds to both
        // newBooked and newCancelled.
        auto count = [&](int column) {
            if (e.transId == schema::codes::kChangeNew) out.newBooked.add(column, rooms, revenue);
            if (e.cancelled) out.newCancelled.add(column, rooms, revenue);
            if (e.transId == schema::codes::kChangeRebooked) out.newRebooked.add(column, rooms, revenue);
        };
        bool inWindow = false;
        for (size_t i = 0; i < windows.size(); ++i) {
            if (!windows[i].holds(*first)) continue;
            inWindow = true;
            count(static_cast<int>(i) + 1);
        }
        // Only an entry held by no window and starting after the last day goes to the past-year
        // column; one before the first window, or in a gap, counts nowhere.
        if (!inWindow && pastYearColumn > 0 && !lastDay.isNull() && *first > lastDay) count(pastYearColumn);
    }
}

}  // namespace reports::pace
