/*
 * Turns ACCTCAL rows or calendar years into report-month windows for this year and last year, plus
 * the budget slot of each month. Accounting windows are gathered period by period from up to three
 * consecutive years, stopping once enough stand, and are padded with null windows. The first and
 * last days used for reading pass over those null windows.
 */
#include "reports/pace/pace_calendar.h"

#include <algorithm>

namespace reports::pace {

namespace {

constexpr int kPeriods = 12;

const AccountingYear* firstRowOf(const std::vector<AccountingYear>& calendar, int year) {
    const std::string text = std::to_string(year);
    for (const AccountingYear& row : calendar)
        if (row.year == text) return &row;
    return nullptr;
}

// Periods `from`..`to` of `year` appended while fewer than `months` stand.
void takePeriods(const AccountingYear* row, int from, int to, int months, std::vector<MonthWindow>& out) {
    if (!row) return;
    for (int i = from; i <= to && static_cast<int>(out.size()) < months; ++i) {
        const size_t at = static_cast<size_t>(i - 1);
        MonthWindow w;
        // A period past the end of the row's date lists keeps a null date rather than being
        // skipped.
        if (at < row->begins.size()) w.start = row->begins[at];
        if (at < row->ends.size()) w.end = row->ends[at];
        out.push_back(w);
    }
}

std::vector<MonthWindow> periodsFrom(const std::vector<AccountingYear>& calendar, int p, int year, int months) {
    std::vector<MonthWindow> out;
    // The number of Y+1 periods needed for 18 months: start period 3 takes 10 periods of Y and so
    // periods 1..8 of Y+1. From start period 7 on, all twelve are taken and Y+2 supplies the rest;
    // start 9, for example, gives 4 + 12 + 2.
    const int n = p + 6 > kPeriods ? kPeriods : p + 5;
    takePeriods(firstRowOf(calendar, year), p, kPeriods, months, out);
    takePeriods(firstRowOf(calendar, year + 1), 1, n, months, out);
    // Y+2 only fills what is still short, which includes periods Y+1 could not give because its
    // row is missing.
    if (static_cast<int>(out.size()) < months)
        takePeriods(firstRowOf(calendar, year + 2), 1, std::min(kPeriods, months - static_cast<int>(out.size())),
                    months, out);
    out.resize(static_cast<size_t>(months));  // months without a period keep null dates
    return out;
}

core::Date firstOf(const std::vector<MonthWindow>& ws) {
    for (const MonthWindow& w : ws)
        if (!w.start.isNull()) return w.start;
    return {};
}

core::Date lastOf(const std::vector<MonthWindow>& ws) {
    // Searches from the back for a window with both ends, so trailing padded windows are passed
    // over.
    for (auto it = ws.rbegin(); it != ws.rend(); ++it)
        if (!it->start.isNull() && !it->end.isNull()) return it->end;
    return {};
}

}  // namespace

core::Date PaceCalendar::firstDay() const { return firstOf(months); }
core::Date PaceCalendar::lastDay() const { return lastOf(months); }
core::Date PaceCalendar::lastYearFirstDay() const { return firstOf(lastYear); }
core::Date PaceCalendar::lastYearLastDay() const { return lastOf(lastYear); }

std::vector<core::Date> PaceCalendar::monthStarts() const {
    std::vector<core::Date> out;
    for (const MonthWindow& w : months) out.push_back(w.start);
    return out;
}

std::vector<BudgetSlot> accountingPlan(int startPeriod, int year, int months) {
    std::vector<BudgetSlot> plan;
    int y = year, p = startPeriod;
    while (static_cast<int>(plan.size()) < months) {
        // Rolls over after period 12: start period 11 for four months gives Y/11, Y/12, Y+1/1,
        // Y+1/2. ACCTCAL is not consulted here.
        if (p > kPeriods) {
            p = 1;
            ++y;
            continue;
        }
        plan.push_back({y, p++});
    }
    return plan;
}

PaceCalendar accountingMonths(const std::vector<AccountingYear>& calendar, int startPeriod, int year, int months) {
    PaceCalendar c;
    c.months = periodsFrom(calendar, startPeriod, year, months);
    c.lastYear = periodsFrom(calendar, startPeriod, year - 1, months);
    c.budget = accountingPlan(startPeriod, year, months);
    return c;
}

PaceCalendar calendarMonths(int year) {
    PaceCalendar c;
    for (int m = 1; m <= kPeriods; ++m) {
        c.months.push_back({core::Date::fromYmd(year, m, 1),
                            core::Date::fromYmd(year, m, core::Date::daysInMonth(year, m))});
        c.lastYear.push_back({core::Date::fromYmd(year - 1, m, 1),
                              core::Date::fromYmd(year - 1, m, core::Date::daysInMonth(year - 1, m))});
        c.budget.push_back({year, m});
    }
    return c;
}

}  // namespace reports::pace
