#include <gtest/gtest.h>

#include "reports/calls/period_goal.h"

namespace reports::calls {
namespace {

core::Date d(int y, int m, int day) { return core::Date::fromYmd(y, m, day); }

struct GoalCase {
    core::Date from, to;
    double goal;
    int daysInYear;
    int64_t expected;
};

TEST(PeriodGoal, RangesAndYearBases) {
    const GoalCase cases[] = {
        {d(2023, 1, 1), d(2023, 3, 31), 10, 360, 30},    // whole months: Round(89 / 29.5) = 3
        {d(2023, 2, 1), d(2023, 2, 28), 10, 360, 10},    // Round(27 / 29.5) = 1
        {d(2023, 1, 5), d(2023, 1, 19), 24, 360, 12},    // 0.8 a day over 15 days
        {d(2023, 1, 1), d(2023, 1, 30), 12, 360, 12},    // the 30th is not the month's end
        {d(2023, 1, 5), d(2023, 1, 19), 10, 360, 5},     // exactly 5, never 4
        {d(2023, 1, 5), d(2023, 1, 19), 24, 365, 11},    // 24 x 12 / 365 x 15 = 11.8
        {d(2023, 1, 1), d(2023, 3, 31), 10, 365, 30},    // whole months ignore the year base
        {d(2023, 1, 5), d(2023, 1, 19), 0, 360, 0},
        {d(2023, 1, 5), d(2023, 1, 19), -6, 360, 0},
        {d(2023, 1, 1), d(2023, 3, 31), 0.4, 360, 0},    // read as a whole number it is 0
        {d(2023, 1, 5), d(2023, 1, 19), 10.5, 360, 5},   // 5.25 cut down
        {d(2024, 1, 1), d(2024, 12, 31), 7, 360, 84},    // Round(365 / 29.5) = 12
        {d(2023, 1, 10), d(2023, 1, 10), 30, 360, 1},    // one day of a 30-a-month goal
        {d(2023, 1, 10), d(2023, 1, 10), 29, 360, 0},    // never rounded up
    };
    for (const auto& c : cases) {
        const PeriodMeasures m = PeriodMeasures::of(c.from, c.to);
        EXPECT_EQ(periodGoal(c.goal, m, c.daysInYear), c.expected)
            << core::isoDate(c.from) << ".." << core::isoDate(c.to) << " goal " << c.goal << " / " << c.daysInYear;
    }
}

TEST(PeriodGoal, Measures) {
    PeriodMeasures q = PeriodMeasures::of(d(2023, 1, 1), d(2023, 3, 31));
    EXPECT_TRUE(q.wholeMonthRange);
    EXPECT_EQ(q.rangeMonths, 3);
    EXPECT_EQ(q.rangeDays, 90);
    PeriodMeasures leap = PeriodMeasures::of(d(2024, 2, 1), d(2024, 2, 29));
    EXPECT_TRUE(leap.wholeMonthRange);
    EXPECT_EQ(leap.rangeMonths, 1);
    PeriodMeasures part = PeriodMeasures::of(d(2024, 2, 1), d(2024, 2, 28));
    EXPECT_FALSE(part.wholeMonthRange);
    EXPECT_EQ(part.rangeMonths, 0);
    EXPECT_EQ(part.rangeDays, 28);
}

}  // namespace
}  // namespace reports::calls
