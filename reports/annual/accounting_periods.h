#pragma once
// The twelve accounting periods of a report year: calendar months, or the
// begin and end dates of the year's row of the accounting calendar ACCTCAL.

#include <array>
#include <string>

#include "platform/core/date.h"
#include "platform/dataset/dataset.h"
#include "reports/frame/schema/schema.h"

namespace reports::annual {

inline constexpr int kPeriods = 12;

struct Periods {
    // Indexed 1..12; entry 0 is unused.
    std::array<core::Date, kPeriods + 1> start{}, end{};

    // Periods (1..12) that hold the day, in order; overlapping periods all count.
    template <class F>
    void forEachHolding(core::Date day, F&& f) const {
        for (int p = 1; p <= kPeriods; ++p)
            if (start[p] <= day && day <= end[p]) f(p);
    }
};

// The calendar months of the year.
Periods calendarMonths(int year);

// The report year as the tab's spin edit gives it ("2009") and its last two digits ("09").
std::string yearText(int year);
std::string yearSuffix(const std::string& yearText);

// Every row of `calendar` whose ACCT_YR reads as `year` replaces the periods, so
// the last such row wins; positions follow the table's form. True when one matched.
bool applyAccountingYear(ds::Dataset& calendar, schema::Dialect form, const std::string& year, Periods& periods);

// The last period that holds `reportDate` (0 when none), 0 without actuals, and
// 12 for any year before the current one.
int lastActualPeriod(const Periods& periods, core::Date reportDate, bool useActuals, int reportYear);

// The period header text: a quote, the month of start + 16 days as "Jan", "-", the suffix.
std::string periodCaption(core::Date start, const std::string& yearSuffix);

}  // namespace reports::annual
