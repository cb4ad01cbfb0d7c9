#pragma once
// The report months of the pace reports: for each report column a window of
// days (both ends in) this year and the same window last year.
//
// The 18-month reports take accounting periods from ACCTCAL: start period p of
// year Y, then Y+1 and Y+2 until 18 months stand. The twelve-month reports take
// the calendar months of the report year.

#include <string>
#include <vector>

#include "platform/core/date.h"

namespace reports::pace {

struct MonthWindow {
    core::Date start, end;  // null when the calendar has no such period
    bool holds(core::Date d) const { return !start.isNull() && start <= d && d <= end; }
};

// Where the budget of a report month comes from: SGBUD of year `year`, period `period`.
struct BudgetSlot {
    int year = 0;
    int period = 0;
};

struct PaceCalendar {
    std::vector<MonthWindow> months;    // index 0 = report month 1
    std::vector<MonthWindow> lastYear;  // the same months one year earlier
    std::vector<BudgetSlot> budget;     // per report month

    int count() const { return static_cast<int>(months.size()); }
    // First and last day of the months that have a period (null when none).
    core::Date firstDay() const;
    core::Date lastDay() const;
    core::Date lastYearFirstDay() const;
    core::Date lastYearLastDay() const;
    // Start of each report month (the sheet's headings).
    std::vector<core::Date> monthStarts() const;
};

// One ACCTCAL row: the year text and periods 1..12 (index 0 = period 1).
struct AccountingYear {
    std::string year;
    std::vector<core::Date> begins, ends;
};

// 18 accounting months from start period p of year Y. For each year the first
// row counts; a missing year contributes nothing and later periods move up.
PaceCalendar accountingMonths(const std::vector<AccountingYear>& calendar, int startPeriod, int year,
                              int months = 18);

// January..December of `year`, and of the year before.
PaceCalendar calendarMonths(int year);

// The periods taken from year Y, Y+1 and Y+2 for `months` months from period p.
std::vector<BudgetSlot> accountingPlan(int startPeriod, int year, int months);

}  // namespace reports::pace
