#pragma once
// The goal of a date range. CALLGOAL.GOAL is a goal per month; a range of
// whole months takes it once per month, any other range day by day on a
// year of 360 days (365 in the xBase-only report).

#include <cstdint>

#include "platform/core/date.h"

namespace reports::calls {

struct PeriodMeasures {
    int64_t rangeDays = 0;        // both ends included
    bool wholeMonthRange = false;  // from the 1st of a month to the last day of a month
    int64_t rangeMonths = 0;       // Round((to - from) / 29.5) for whole months, else 0

    // Both dates must be given.
    static PeriodMeasures of(core::Date from, core::Date to);
};

// The goal for the period, cut toward zero; 0 when the goal read as a whole
// number is 0 or less. Computed on the goal's decimal value, so a product that
// is a whole number stays one (10 over 15 days on 360 is 5, not 4).
int64_t periodGoal(double monthlyGoal, const PeriodMeasures& period, int daysInYear = 360);

}  // namespace reports::calls
