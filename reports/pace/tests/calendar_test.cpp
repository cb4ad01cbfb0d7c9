// Report months from the accounting calendar.
#include <gtest/gtest.h>

#include "reports/pace/pace_calendar.h"

namespace reports::pace {
namespace {

core::Date day(int y, int m, int d) { return core::Date::fromYmd(y, m, d); }

// Periods that are calendar months, or that start on `startDay` of each month.
AccountingYear yearOf(int y, int startDay = 1) {
    AccountingYear a{std::to_string(y), {}, {}};
    for (int p = 1; p <= 12; ++p) {
        // When startDay is not 1, period p runs from startDay of the month before to the day
        // before startDay of month p. Period 1 of 2010 with day 28 runs from 28 December 2009 to
        // 27 January 2010.
        const core::Date begin = startDay == 1 ? day(y, p, 1) : day(p == 1 ? y - 1 : y, p == 1 ? 12 : p - 1, startDay);
        const core::Date next = startDay == 1 ? (p == 12 ? day(y + 1, 1, 1) : day(y, p + 1, 1)) : day(y, p, startDay);
        a.begins.push_back(begin);
        // Each end is the day before the next begin, so the periods meet without gaps.
        a.ends.push_back(next.addDays(-1));
    }
    return a;
}

struct MonthsCase {
    int startPeriod;
    std::vector<int> years;  // calendar rows present
    core::Date first, month13, last;  // starts of months 1 and 13, end of the window
    int nullMonths;
};

class AccountingMonths : public ::testing::TestWithParam<MonthsCase> {};

TEST_P(AccountingMonths, EighteenPeriodsFromTheStartPeriod) {
    const MonthsCase& c = GetParam();
    std::vector<AccountingYear> cal;
    for (int y : c.years) cal.push_back(yearOf(y));
    const PaceCalendar pc = accountingMonths(cal, c.startPeriod, 2010);
    ASSERT_EQ(pc.count(), 18);
    EXPECT_EQ(pc.months[0].start, c.first);
    EXPECT_EQ(pc.months[12].start, c.month13);
    EXPECT_EQ(pc.lastDay(), c.last);
    int nulls = 0;
    for (const auto& w : pc.months) nulls += w.start.isNull();
    EXPECT_EQ(nulls, c.nullMonths);
    // Budget slots follow the plan whatever the calendar holds.
    EXPECT_EQ(pc.budget.front().year, 2010);
    EXPECT_EQ(pc.budget.front().period, c.startPeriod);
    // The last budget slot's period is (start + 16) % 12 + 1. Start 7 gives 23 % 12 + 1 = 12, that
    // is December, seventeen months after July.
    EXPECT_EQ(pc.budget.back().period, (c.startPeriod + 16) % 12 + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, AccountingMonths,
    ::testing::Values(MonthsCase{1, {2009, 2010, 2011, 2012}, day(2010, 1, 1), day(2011, 1, 1), day(2011, 6, 30), 0},
                      MonthsCase{7, {2009, 2010, 2011, 2012}, day(2010, 7, 1), day(2011, 7, 1), day(2011, 12, 31), 0},
                      MonthsCase{12, {2009, 2010, 2011, 2012}, day(2010, 12, 1), day(2011, 12, 1), day(2012, 5, 31), 0},
                      // Y+2 missing: months 14..18 stay empty and the window ends with month 13.
                      MonthsCase{12, {2009, 2010, 2011}, day(2010, 12, 1), day(2011, 12, 1), day(2011, 12, 31), 5}));

TEST(AccountingMonthsRules, FirstRowOfAYearCountsAndLastYearFollows) {
    AccountingYear twice = yearOf(2010);
    // This second 2010 row with another first begin must be ignored: the expected dates are those
    // of the first 2010 row.
    twice.begins[0] = day(2000, 1, 1);
    const PaceCalendar pc = accountingMonths({yearOf(2009), yearOf(2010), twice, yearOf(2011)}, 1, 2010);
    ASSERT_EQ(pc.count(), 18);
    EXPECT_EQ(pc.months[0].start, day(2010, 1, 1));
    EXPECT_EQ(pc.months[17].end, day(2011, 6, 30));
    // The last-year months mirror the months a year earlier: month 1's twin starts in 2009 and
    // month 13's twin in 2010.
    EXPECT_EQ(pc.lastYear[0].start, day(2009, 1, 1));
    EXPECT_EQ(pc.lastYear[12].start, day(2010, 1, 1));
}

TEST(AccountingMonthsRules, PeriodsStartingOffTheFirst) {
    const PaceCalendar pc = accountingMonths({yearOf(2010, 28), yearOf(2011, 28)}, 1, 2010);
    EXPECT_EQ(pc.months[0].start, day(2009, 12, 28));
    EXPECT_EQ(pc.months[0].end, day(2010, 1, 27));
    // holds covers the end day itself and stops before the next period's begin.
    EXPECT_TRUE(pc.months[0].holds(day(2010, 1, 27)));
    EXPECT_FALSE(pc.months[0].holds(day(2010, 1, 28)));
    // No row for 2009: the later periods move up into the last-year months.
    EXPECT_EQ(pc.lastYear[0].start, day(2009, 12, 28));
}

TEST(CalendarMonths, TwelveMonthsWithLeapDay) {
    const PaceCalendar pc = calendarMonths(2012);
    ASSERT_EQ(pc.count(), 12);
    // calendarMonths uses plain calendar months. 2012 is a leap year and 2011 is not.
    EXPECT_EQ(pc.months[1].end, day(2012, 2, 29));
    EXPECT_EQ(pc.lastYear[1].end, day(2011, 2, 28));
    EXPECT_EQ(pc.lastDay(), day(2012, 12, 31));
}

}  // namespace
}  // namespace reports::pace
