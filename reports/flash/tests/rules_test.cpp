// The rules that need no hotel: the month range, the statement texts and
// filters, the row order and the sales people's totals.

#include <gtest/gtest.h>

#include "reports/flash/flash_grid.h"
#include "reports/flash/flash_options.h"
#include "reports/flash/flash_statements.h"
#include "reports/flash/flash_steps.h"

namespace reports::flash {
namespace {

core::Date day(int y, int m, int d) { return core::Date::fromYmd(y, m, d); }

// Builds options with only the month range set; every other field keeps its default.
FlashOptions months(const std::string& m1, int y1, const std::string& m2, int y2) {
    FlashOptions o;
    o.beginMonth = m1;
    o.beginYear = y1;
    o.endMonth = m2;
    o.endYear = y2;
    return o;
}

// Traced cases: "11"/2009 to "02"/2010 gives 2009-11-01 to 2010-02-28, four months (Nov, Dec, Jan,
// Feb). The reversed case "03" to "01" of one year still gives each end's own date, with count (1
// - 3) + 1 = -1.
TEST(FlashPeriod, MonthRangeAndCount) {
    struct Case {
        const char *m1, *m2;
        int y1, y2;
        core::Date first, last;
        int count;
    } cases[] = {
        {"01", "03", 2010, 2010, day(2010, 1, 1), day(2010, 3, 31), 3},
        {"02", "02", 2010, 2010, day(2010, 2, 1), day(2010, 2, 28), 1},
        {"12", "12", 2010, 2010, day(2010, 12, 1), day(2010, 12, 31), 1},
        {"01", "12", 2010, 2010, day(2010, 1, 1), day(2010, 12, 31), 12},
        {"11", "02", 2009, 2010, day(2009, 11, 1), day(2010, 2, 28), 4},
        {"03", "01", 2010, 2010, day(2010, 3, 1), day(2010, 1, 31), -1},  // end before start
    };
    for (const Case& c : cases) {
        const FlashPeriod p = flashPeriod(months(c.m1, c.y1, c.m2, c.y2));
        EXPECT_EQ(p.first, c.first) << c.m1 << "/" << c.y1;
        EXPECT_EQ(p.last, c.last) << c.m2 << "/" << c.y2;
        EXPECT_EQ(p.monthCount, c.count) << c.m1 << "-" << c.m2;
    }
}

// An empty, out-of-range or non-digit month throws invalid_argument at either end of the range.
TEST(FlashPeriod, AMonthThatIsNoMonthFails) {
    for (const char* bad : {"", "13", "00", "x1"}) {
        EXPECT_THROW(flashPeriod(months(bad, 2010, "03", 2010)), std::invalid_argument) << bad;
        EXPECT_THROW(flashPeriod(months("01", 2010, bad, 2010)), std::invalid_argument) << bad;
    }
}

// The first year runs from the begin month to 12, middle years are whole, and the last year ends
// at the end month. A reversed range in one year gives from 5 and to 3, so no month qualifies.
TEST(FlashPeriod, GoalMonthsPerYear) {
    const FlashPeriod crossing = flashPeriod(months("11", 2009, "02", 2011));
    EXPECT_EQ(goalMonths(2009, crossing).from, 11);
    EXPECT_EQ(goalMonths(2009, crossing).to, 12);
    EXPECT_EQ(goalMonths(2010, crossing).from, 1);
    EXPECT_EQ(goalMonths(2010, crossing).to, 12);
    EXPECT_EQ(goalMonths(2011, crossing).to, 2);
    const FlashPeriod backwards = flashPeriod(months("05", 2010, "03", 2010));
    EXPECT_GT(goalMonths(2010, backwards).from, goalMonths(2010, backwards).to);
}

// One box gives an equality test, and Definite with Tentative gives "not Prospect". All three
// boxes, none, or Definite with Prospect add no condition. The xBase text mirrors the SQL with
// ".and.".
TEST(FlashStatements, StatusConditionPerBoxCombination) {
    struct Case {
        StatusBoxes boxes;
        const char* sql;
        const char* xbase;
    } cases[] = {
        {{true, false, false}, " AND (status = 'D')", " .and. status = 'D'"},
        {{false, true, false}, " AND (status = 'T')", " .and. status = 'T'"},
        {{false, false, true}, " AND (status = 'P')", " .and. status = 'P'"},
        {{true, true, false}, " AND (status <> 'P')", " .and. status <> 'P'"},
        {{true, true, true}, "", ""},
        {{false, false, false}, "", ""},
        {{true, false, true}, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sqlStatusCondition(c.boxes), c.sql);
        EXPECT_EQ(xbaseStatusCondition(c.boxes), c.xbase);
    }
}

TEST(FlashStatements, GroupsConditionJoinsBothWindowsBeforeTheHotel) {
    const FlashPeriod p = flashPeriod(months("01", 2010, "03", 2010));
    // The prefix is copied verbatim at the front. With Definite ticked, the booking-date window
    // and the definite-date window are ORed, each with the status test, and the hotel test is
    // ANDed outside both.
    EXPECT_EQ(groupsStatement("#T 1 ", p, {true, false, false}, std::string("H1")),
              "#T 1 select sales_id From Groups Where (("
              "(\"book_date\" >= DATE '2010-01-01') AND (\"book_date\" <= DATE '2010-03-31') AND (status = 'D')) OR ("
              "(\"defdate\" >= DATE '2010-01-01') AND (\"defdate\" <= DATE '2010-03-31') AND (status = 'D')))"
              " AND (loccode = 'H1')");
    // Without "Definites" the booking window alone.
    EXPECT_EQ(sqlGroupsCondition(p, {false, true, false}),
              "Where (\"book_date\" >= DATE '2010-01-01') AND (\"book_date\" <= DATE '2010-03-31')"
              " AND (status = 'T')");
    // A quote in a hotel code stays inside its literal.
    EXPECT_NE(groupsStatement("", p, {}, std::string("O'H")).find("(loccode = 'O''H')"), std::string::npos);
}

// An actuals-through date of Feb 15 cuts only the change-log, daily-room and sales statements.
// Sale calls, groups, new accounts and new contacts keep the period end of Mar 31.
TEST(FlashStatements, ActualsThroughEndsOnlyTheChangeAndSalesWindows) {
    FlashOptions o = months("01", 2010, "03", 2010);
    o.actualsThrough = day(2010, 2, 15);
    const FlashPeriod p = flashPeriod(o);
    const DateRange actuals{p.first, actualsEnd(p, o)};
    const std::string feb15 = "<= DATE '2010-02-15'", mar31 = "<= DATE '2010-03-31'";
    for (const std::string& s : {chgLogStatement("", actuals, {}), dailyRmStatement("", actuals, {}),
                                 salesStatement("", actuals, {})})
        EXPECT_NE(s.find(feb15), std::string::npos) << s;
    for (const std::string& s : {saleCallStatement("", p), groupsStatement("", p, o.status, {}),
                                 newAccountsStatement("", p), newContactsStatement("", p)})
        EXPECT_NE(s.find(mar31), std::string::npos) << s;
    // With no actuals-through date, actualsEnd falls back to the period's last day.
    o.actualsThrough = {};
    EXPECT_EQ(actualsEnd(p, o), day(2010, 3, 31));
}

// A range crossing years gives a >= / <= pair on the quoted year, and a single year gives "=".
// With no hotel code, the loccode test is left out.
TEST(FlashStatements, GoalsOfEveryYearOfTheRange) {
    EXPECT_EQ(goalStatement("", "CGoals", flashPeriod(months("11", 2009, "02", 2010)), std::string("H1")),
              "select * From CGoals Where (\"Year\" >= '2009') AND (\"Year\" <= '2010') AND (loccode = 'H1')");
    EXPECT_EQ(goalStatement("", "PGoals", flashPeriod(months("01", 2010, "03", 2010)), {}),
              "select * From PGoals Where (\"Year\" = '2010')");
}

// xBase filters compare dtos() text in yyyymmdd form. The StatusBoxes {} used here is the default,
// which the expected text shows as Definite only. With a hotel, the group filter's OR is wrapped
// in parentheses before ".and. loccode".
TEST(FlashStatements, XbaseFilters) {
    const FlashPeriod p = flashPeriod(months("01", 2010, "03", 2010));
    const std::string b = "dtos(book_date) >= '20100101' .and. dtos(book_date) <= '20100331' .and. status = 'D'";
    const std::string d = "dtos(defdate) >= '20100101' .and. dtos(defdate) <= '20100331' .and. status = 'D'";
    EXPECT_EQ(xbaseGroupsFilter(p, {}, std::string("H1")), "((" + b + ") .or. (" + d + ")) .and. loccode = 'H1'");
    EXPECT_EQ(xbaseGroupsFilter(p, {}, {}), "(" + b + ") .or. (" + d + ")");
    EXPECT_EQ(xbaseChangeFilter(p, std::string("H1")),
              "dtos(trans_date) >= '20100101' .and. dtos(trans_date) <= '20100331' .and. loccode = 'H1'");
    EXPECT_EQ(xbaseCallsFilter(p), "dtos(date) >= '20100101' .and. dtos(date) <= '20100331'");
    EXPECT_EQ(xbaseAddedFilter(p), "dtos(added) >= '20100101' .and. dtos(added) <= '20100331'");
}

// Every row shares the hotel name "Bay", so the sort key differs only in region, code, sales id
// and call type.
FlashRow row(const std::string& region, const std::string& code, const std::string& sid, const std::string& type) {
    FlashRow r;
    r.region = region;
    r.hotelCode = code;
    r.hotelName = "Bay";
    r.salesId = sid;
    r.callType = type;
    return r;
}

// sortKey joins region, hotel name, hotel code, sales id and call type with no separator and
// compares bytes. "10Bay" therefore sorts before "1Bay" because '0' (0x30) is below 'B' (0x42),
// and a blank (0x20) sorts before "APP". The two equal APP keys keep their input order, shown by
// their calls 1 and 2.
TEST(FlashGridOrder, JoinedKeysByteByByteAndStable) {
    FlashGrid g;
    // B0 and B1 share a name: the code comes before the sales id.
    g.rows() = {row("1", "B1", "AB", "TEL"), row("10", "B1", "AB", "TEL"), row("1", "B1", "AB", " "),
                row("1", "B1", "AB", "APP"), row("1", "B1", "AB", "APP"), row("1", "B0", "CD", "APP")};
    g.rows()[3].calls = 1;  // the first of two equal keys
    g.rows()[4].calls = 2;
    g.sortRows();
    std::vector<std::string> keys;
    for (const FlashRow& r : g.rows()) keys.push_back(sortKey(r));
    // "10Bay" < "1Bay": '0' sorts before 'B'. A blank call type comes first.
    EXPECT_EQ(keys, (std::vector<std::string>{"10BayB1ABTEL", "1BayB0CDAPP", "1BayB1AB ", "1BayB1ABAPP", "1BayB1ABAPP",
                                              "1BayB1ABTEL"}));
    EXPECT_EQ(g.rows()[3].calls, 1);
    EXPECT_EQ(g.rows()[4].calls, 2);
}

// finishCallFigures, then sortRows, then totalSalesRuns: totals need the rows of one sales id
// adjacent. Ann B's run totals are traced as follows. Calls with a goal are 8, only row A's, since
// row B has no goal. Call variance is 8 - 10 = -2. Points earned are 8 * 2 = 16, goal points 10 *
// 2 = 20, and points variance -4. All calls are 8 + 5 = 13.
TEST(FlashGridTotals, RunTotalsOnTheLastRowOfEachSalesId) {
    FlashGrid g;
    const HotelIdentity h{"H1", "Bay", "1"};
    FlashRow& a = g.addCallRow(h, "AB", "A", "Ann B");
    a.callGoal = 10;
    a.calls = 8;
    a.pointsPerCall = 2;
    FlashRow& b = g.addCallRow(h, "AB", "B", "Ann B");
    b.calls = 5;
    g.addCallRow(h, "CD", "A", "Cy D").calls = 1;
    g.finishCallFigures();
    g.sortRows();
    g.totalSalesRuns();
    const FlashRow& last = g[1];
    EXPECT_EQ(last.callType, "B");
    EXPECT_EQ(last.totalCallsWithGoal, 8);
    EXPECT_EQ(last.totalCallGoal, 10);
    EXPECT_EQ(last.totalCallVariance, -2);
    EXPECT_EQ(last.totalPointsEarned, 16);
    EXPECT_EQ(last.totalGoalPoints, 20);
    EXPECT_EQ(last.totalPointsVariance, -4);
    EXPECT_EQ(last.totalAllCalls, 13);
    EXPECT_EQ(g[0].totalAllCalls, 0);  // not the last of its run
    EXPECT_EQ(g[2].totalAllCalls, 1);  // a run of its own
}

// Variance is calls minus goal, 7 - 10 = -3. Points earned are 7 * 2 = 14, and goal points are 10
// * 2 = 20.
TEST(FlashGridTotals, CallFiguresOfAGoalRow) {
    FlashGrid g;
    FlashRow& r = g.addCallRow({"H1", "Bay", "1"}, "AB", "APP", "Ann B");
    r.callGoal = 10;
    r.calls = 7;
    r.pointsPerCall = 2;
    g.finishCallFigures();
    EXPECT_EQ(g[0].callVariance, -3);
    EXPECT_EQ(g[0].pointsEarned, 14);
    EXPECT_EQ(g[0].goalPoints, 20);
}

}  // namespace
}  // namespace reports::flash
