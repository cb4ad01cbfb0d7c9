// How one room block counts: status, cancel flag, net or gross, definites only,
// actuals for past dates and the actuals comparison; the accounting periods.

#include <gtest/gtest.h>

#include "platform/dataset/memtable.h"
#include "reports/annual/accounting_periods.h"
#include "reports/annual/annual_gathering.h"
#include "reports/annual/tests/hotel_fixture.h"
#include "reports/frame/schema/positions.h"

namespace reports::annual::testing {
namespace {

using M = Measure;
// The same day as the fixture clock; March blocks fall before it and June blocks after it.
const core::Date kToday = day(2024, 4, 10);

// An in-memory table with the named schema table's xBase field definitions, opened so rows can be
// appended.
std::unique_ptr<ds::MemTable> openTable(const char* name) {
    auto t = std::make_unique<ds::MemTable>(schema::table(name).fieldDefs(schema::Dialect::Xbase));
    t->open();
    return t;
}
std::unique_ptr<ds::MemTable> blockTable() { return openTable("DAILYRM"); }

// A block of 10 gross rooms (1000), 8 net (800), 6 picked up (600).
void addBlock(ds::MemTable& t, core::Date d, const std::string& status, const std::string& cancel = "") {
    t.append();
    t["TRANS_DATE"].setValue(d);
    t["STATUS"].setValue(status);
    t["CANCEL"].setValue(cancel);
    t["ROOMS"].setValue(10);
    t["EST_RM_REV"].setValue(1000.0);
    t["WASH_RMS"].setValue(8);
    t["NET_RM_REV"].setValue(800.0);
    t["PICK_UP"].setValue(6);
    t["ACT_RM_REV"].setValue(600.0);
    t.post();
}

// Fixes the report date at kToday and derives lastActualPeriod from the periods for year 2024
// before adding up. With calendar months and actuals on, that value is 4. The table's blocks are
// then added into a fresh HotelRow.
HotelRow addUp(ds::MemTable& t, BlockRules r, const Periods& periods = calendarMonths(2024)) {
    r.reportDate = kToday;
    r.lastActualPeriod = lastActualPeriod(periods, kToday, r.useActuals, 2024);
    HotelRow row;
    addRoomBlocks(t, periods, r, row);
    return row;
}

struct Case {
    const char* what;
    core::Date date;
    const char* status;
    const char* cancel;
    BlockRules rules;
    // definite rooms, revenue; tentative rooms, revenue; comparison rooms, revenue
    std::array<double, 6> expected;
};

// Only the four flags vary between cases. addUp overwrites the report date and the last actual
// period anyway, so the remaining two members are left at 0 and empty.
BlockRules rules(bool net, bool tentatives, bool useActuals, bool printActuals) {
    return {net, tentatives, useActuals, printActuals, 0, {}};
}

TEST(AnnualBlockRules, EachBlockCountsByStatusCancelAndOptions) {
    const core::Date future = day(2024, 6, 5), past = day(2024, 3, 5);
    const BlockRules defaults = rules(true, true, true, false);
    // Worked values from addBlock: net is 8 rooms and 800 revenue, gross is 10 and 1000, and
    // picked up is 6 and 600. A past block with actuals on uses the picked-up figures. With
    // printActuals on, only a booked definite also puts its picked-up 6 and 600 into the
    // comparison.
    const Case cases[] = {
        {"definite, booked, net", future, "D", "", defaults, {8, 800, 0, 0, 0, 0}},
        {"definite, booked, gross", future, "D", "", rules(false, true, true, false), {10, 1000, 0, 0, 0, 0}},
        {"definite before today counts picked up", past, "D", "", defaults, {6, 600, 0, 0, 0, 0}},
        {"without actuals a past block is booked", past, "D", "", rules(true, true, false, false), {8, 800, 0, 0, 0, 0}},
        {"a block dated today is booked", kToday, "D", "", defaults, {8, 800, 0, 0, 0, 0}},
        {"tentative, booked", future, "T", "", defaults, {0, 0, 8, 800, 0, 0}},
        {"tentative before today, picked up", past, "T", "", defaults, {0, 0, 6, 600, 0, 0}},
        {"tentative with definites only", future, "T", "", rules(true, false, true, false), {0, 0, 0, 0, 0, 0}},
        {"prospect never counts", future, "P", "", defaults, {0, 0, 0, 0, 0, 0}},
        {"status compared with its case", future, "d", "", defaults, {0, 0, 0, 0, 0, 0}},
        {"cancelled definite", future, "D", "Y", defaults, {0, 0, 0, 0, 0, 0}},
        {"cancel flag other than Y counts", future, "D", "N", defaults, {8, 800, 0, 0, 0, 0}},
        {"actuals compared: booked definite", future, "D", "", rules(true, true, false, true), {8, 800, 0, 0, 6, 600}},
        {"actuals compared: an actual definite adds none", past, "D", "", rules(true, true, true, true),
         {6, 600, 0, 0, 0, 0}},
        {"actuals compared: tentatives add none", future, "T", "", rules(true, true, false, true), {0, 0, 8, 800, 0, 0}},
    };
    // Each case gets a fresh table so blocks never add up across cases. The month doubles as the
    // period index because the periods are calendar months.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto table = blockTable();
    ds::MemTable& t = *table;
        addBlock(t, c.date, c.status, c.cancel);
        const HotelRow row = addUp(t, c.rules);
        const int p = c.date.month();
        const std::array<double, 6> got{row[M::DefiniteRooms][p], row[M::DefiniteRevenue][p],
                                        row[M::TentativeRooms][p], row[M::TentativeRevenue][p],
                                        row[M::CompareRooms][p],   row[M::CompareRevenue][p]};
        EXPECT_EQ(got, c.expected);
    }
}

TEST(AnnualBlockRules, NullFieldsAreSkippedEachOnItsOwn) {
    auto table = blockTable();
    ds::MemTable& t = *table;
    addBlock(t, day(2024, 6, 5), "D");
    // After posting, the cursor stays on the posted record, so first() is needed to edit the first
    // block; the second edit below changes the block just appended.
    t.first();
    t.edit();
    t["WASH_RMS"].clear();
    t.post();
    addBlock(t, day(2024, 6, 6), "D");
    t.edit();
    t["NET_RM_REV"].clear();
    t["STATUS"].clear();  // no status: not counted at all
    t.post();
    // Rooms skip the cleared WASH_RMS while revenue still counts the first block's 800. The second
    // block, with no status, adds neither rooms nor revenue.
    const HotelRow row = addUp(t, rules(true, true, true, false));
    EXPECT_EQ(row[M::DefiniteRooms][6], 0);
    EXPECT_EQ(row[M::DefiniteRevenue][6], 800);
}

// May 31 belongs to period 5, and both June 1 blocks belong to period 6, giving 16. The 2025 block
// lands in no period, so the twelve periods sum to 3 × 8 = 24.
TEST(AnnualBlockRules, PeriodEndsBelongToTheirPeriod) {
    auto table = blockTable();
    ds::MemTable& t = *table;
    addBlock(t, day(2024, 5, 31), "D");
    addBlock(t, day(2024, 6, 1), "D");
    addBlock(t, day(2024, 6, 1), "D");
    addBlock(t, day(2025, 1, 1), "D");  // after the year
    const HotelRow row = addUp(t, rules(true, true, true, false));
    EXPECT_EQ(row[M::DefiniteRooms][5], 8);
    EXPECT_EQ(row[M::DefiniteRooms][6], 16);
    double all = 0;
    for (int p = 1; p <= kPeriods; ++p) all += row[M::DefiniteRooms][p];
    EXPECT_EQ(all, 24);
}

// A past year counts all 12 periods whatever the option. The current year counts up to today's
// period only with actuals on. A next year counts none unless its first period already holds
// today.
TEST(AnnualPeriods, LastActualPeriodByYearAndOption) {
    Periods shifted = calendarMonths(2025);
    shifted.start[1] = day(2024, 3, 28);  // the next year's first period already holds today
    struct {
        const char* what;
        Periods periods;
        int year;
        bool useActuals;
        int expected;
    } cases[] = {
        {"past year", calendarMonths(2023), 2023, true, 12},
        {"past year without actuals", calendarMonths(2023), 2023, false, 12},
        {"current year", calendarMonths(2024), 2024, true, 4},
        {"current year without actuals", calendarMonths(2024), 2024, false, 0},
        {"next year", calendarMonths(2025), 2025, true, 0},
        {"next year whose period holds today", shifted, 2025, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lastActualPeriod(c.periods, kToday, c.useActuals, c.year), c.expected);
    }
}

// Each row has 28-day periods, so a year starting 2008-12-28 has period 1 end 27 days later, on
// 2009-01-24. Two rows match 2009 and the later one is applied. The caption follows the middle of
// the period, so it reads Jan even though the period starts in December. With no matching row, the
// call returns false and the calendar months stay.
TEST(AnnualPeriods, LastMatchingCalendarRowWinsAndCaptionsFollowMidPeriod) {
    auto table = openTable("ACCTCAL");
    ds::MemTable& cal = *table;
    auto addYear = [&](const char* year, core::Date firstStart) {
        cal.append();
        cal["ACCT_YR"].setValue(year);
        for (int p = 1; p <= kPeriods; ++p) {
            cal[schema::acctCalBeginColumn(p)].setValue(firstStart.addDays(28 * (p - 1)));
            cal[schema::acctCalEndColumn(p)].setValue(firstStart.addDays(28 * p - 1));
        }
        cal.post();
    };
    addYear("2009", day(2009, 1, 1));
    addYear("2010", day(2009, 12, 1));
    addYear("2009", day(2008, 12, 28));
    Periods p = calendarMonths(2009);
    EXPECT_TRUE(applyAccountingYear(cal, schema::Dialect::Xbase, "2009", p));
    EXPECT_EQ(p.start[1], day(2008, 12, 28));
    EXPECT_EQ(p.end[1], day(2009, 1, 24));
    EXPECT_EQ(periodCaption(p.start[1], "09"), "'Jan-09");
    Periods none = calendarMonths(2011);
    EXPECT_FALSE(applyAccountingYear(cal, schema::Dialect::Xbase, "2011", none));
    EXPECT_EQ(none.start[3], day(2011, 3, 1));
}

}  // namespace
}  // namespace reports::annual::testing
