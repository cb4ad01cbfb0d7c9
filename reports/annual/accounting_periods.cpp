/*
 * Builds the twelve period date ranges of a report year, finds the last period whose actuals
 * apply, and captions period headers. calendarMonths gives the default periods, and
 * applyAccountingYear overwrites them from any ACCTCAL row of the year. lastActualPeriod and
 * periodCaption then read the resulting Periods.
 */
#include "reports/annual/accounting_periods.h"

#include "platform/core/text.h"
#include "reports/frame/schema/positions.h"
#include "session/my_globals.h"

namespace reports::annual {

Periods calendarMonths(int year) {
    Periods p;
    for (int m = 1; m <= kPeriods; ++m) {
        p.start[m] = core::Date::fromYmd(year, m, 1);
        p.end[m] = MyGlobals::LastDayOfMonth(p.start[m]);
    }
    return p;
}

std::string yearText(int year) { return std::to_string(year); }

std::string yearSuffix(const std::string& text) { return MyGlobals::SubText(text, 3, 2); }

bool applyAccountingYear(ds::Dataset& calendar, schema::Dialect form, const std::string& year, Periods& periods) {
    // Column positions depend on the table's dialect, so they are resolved once, before the row
    // loop.
    const int yearAt = schema::acctCalYearPosition(form);
    std::array<int, kPeriods + 1> beginAt{}, endAt{};
    for (int p = 1; p <= kPeriods; ++p) {
        beginAt[p] = schema::acctCalBeginPosition(form, p);
        endAt[p] = schema::acctCalEndPosition(form, p);
    }
    bool matched = false;
    for (calendar.first(); !calendar.eof(); calendar.next()) {
        if (core::trimmed(calendar.value(yearAt).toString()) != year) continue;
        matched = true;
        for (int p = 1; p <= kPeriods; ++p) {
            periods.start[p] = calendar.value(beginAt[p]).toDate();
            periods.end[p] = calendar.value(endAt[p]).toDate();
        }
    }
    return matched;
}

int lastActualPeriod(const Periods& periods, core::Date reportDate, bool useActuals, int reportYear) {
    int last = 0;
    for (int p = 1; p <= kPeriods; ++p)
        if (periods.start[p] <= reportDate && reportDate <= periods.end[p]) last = p;
    if (!useActuals) last = 0;
    // Checked after the useActuals reset, so a report date past the report year gives 12 even
    // without actuals. With the months of 2024, a report date of 2024-03-15 and actuals, the
    // result is 3.
    if (reportDate.year() > reportYear) last = kPeriods;
    return last;
}

std::string periodCaption(core::Date start, const std::string& suffix) {
    // Adding 16 days moves a period starting 2023-12-28 into January, so its caption reads Jan. A
    // start of 2024-03-01 with suffix "24" gives "'Mar-24".
    const std::string month = MyGlobals::MonthNameOf(std::to_string(start.addDays(16).month()));
    return "'" + month.substr(0, 3) + "-" + suffix;
}

}  // namespace reports::annual
