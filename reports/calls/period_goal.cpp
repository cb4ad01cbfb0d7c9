#include "reports/calls/period_goal.h"

#include <cmath>

#include "session/my_globals.h"
#include "platform/core/text.h"

namespace reports::calls {

namespace {
// Goals are stored with at most a few decimals; they are taken to 1/10000.
constexpr int64_t kGoalScale = 10'000;
// Room for the products of large goals and long ranges.
__extension__ typedef __int128 Wide;
}  // namespace

PeriodMeasures PeriodMeasures::of(core::Date from, core::Date to) {
    PeriodMeasures m;
    m.rangeDays = int64_t{to - from} + 1;
    m.wholeMonthRange = from.day() == 1 && MyGlobals::LastDayOfMonth(to) == to;
    if (m.wholeMonthRange) m.rangeMonths = core::roundHalfEven(static_cast<double>(to - from) / 29.5);
    return m;
}

int64_t periodGoal(double monthlyGoal, const PeriodMeasures& period, int daysInYear) {
    if (core::roundHalfEven(monthlyGoal) <= 0) return 0;
    const Wide goal = std::llround(monthlyGoal * kGoalScale);
    // Integer division cuts toward zero, as the whole part does.
    if (period.wholeMonthRange) return static_cast<int64_t>(goal * period.rangeMonths / kGoalScale);
    return static_cast<int64_t>(goal * 12 * period.rangeDays / (Wide{daysInYear} * kGoalScale));
}

}  // namespace reports::calls
