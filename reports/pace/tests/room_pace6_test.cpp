// The 24-month pace report: its calendar, what each table adds to a hotel's
// row, the company sums and the sheet's own layout.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>

#include "platform/workbook/constants.h"
#include "reports/frame/date_edit.h"
#include "reports/frame/hotel_entry.h"
#include "reports/frame/openers.h"
#include "reports/frame/report_form.h"
#include "reports/pace/pace_routines.h"
#include "reports/pace/room_pace6.h"
#include "tools/sample-data/sample_set.h"
#include "reports/pace/tests/pace_fixture.h"
#include "session/my_globals.h"

namespace reports::pace::testing {
namespace {

// Month 13 of a 2010 calendar is February 2011, with 28 days; for 2011 it is February 2012, with
// 29, while its last-year twin, February 2010, has 28. Budget periods run 1 to 12 in the report
// year and are 0 after it.
TEST(RoomPace6Calendar, TwentyFourCalendarMonthsAndTheirTwins) {
    const PaceCalendar c = twentyFourMonths(2010);
    ASSERT_EQ(c.count(), 24);
    EXPECT_EQ(c.months[0].start, day(2010, 1, 1));
    EXPECT_EQ(c.months[13].end, day(2011, 2, 28));
    EXPECT_EQ(c.lastYear[13].end, day(2010, 2, 28));
    EXPECT_EQ(c.months[23].end, day(2011, 12, 31));
    EXPECT_EQ(c.lastYear[0].start, day(2009, 1, 1));
    EXPECT_EQ(twentyFourMonths(2011).months[13].end, day(2012, 2, 29));
    EXPECT_EQ(twentyFourMonths(2011).lastYear[1].end, day(2010, 2, 28));
    EXPECT_EQ(c.budget[11].year, 2010);
    EXPECT_EQ(c.budget[11].period, 12);
    EXPECT_EQ(c.budget[12].period, 0);  // the year after has no budget

    // Beginning in December pairs column 12 with pace month 1, through column 24 with pace month
    // 13; beginning in January covers all 24 columns.
    const SnapshotColumns twelve = beginMonthColumns(12);
    EXPECT_EQ(twelve.front(), (std::pair<int, int>{12, 1}));
    EXPECT_EQ(twelve.back(), (std::pair<int, int>{24, 13}));
    EXPECT_EQ(beginMonthColumns(1).size(), 24u);
}

// With begin month March: on 2 May 2010, March 2010 is past; on 31 March 2010 it is the current
// month, so not past; March 2011 still lies ahead; on 2 January 2010, March 2009 is past.
TEST(RoomPace6Calendar, PastPaceMonth) {
    RoomPace6Options o;
    o.year = 2010;
    o.beginMonth = 3;
    struct Case {
        core::Date today;
        int year;
        bool past;
    };
    for (const Case& c : {Case{day(2010, 5, 2), 2010, true}, Case{day(2010, 3, 31), 2010, false},
                          Case{day(2010, 5, 2), 2011, false}, Case{day(2010, 1, 2), 2009, true}}) {
        // Only the year changes between cases; o keeps begin month 3 throughout.
        o.year = c.year;
        EXPECT_EQ(pastPaceMonth(o, c.today), c.past) << core::isoDate(c.today) << " " << c.year;
    }
}

class RoomPace6Test : public PaceFixture {
protected:
    // beginMonthText is zero-padded to two characters, so 4 gives "04" and 12 gives "12".
    static RoomPace6Options options(int beginMonth = 1, int year = 2010) {
        RoomPace6Options o;
        o.beginMonth = beginMonth;
        o.beginMonthText = std::string(beginMonth < 10 ? "0" : "") + std::to_string(beginMonth);
        o.year = year;
        o.net = false;
        return o;
    }
    PaceRun gather(const RoomPace6Options& o, std::vector<std::string> codes = {"H1"}) {
        unit.SelectedLocCodes = std::move(codes);
        return gatherRoomPace6(unit, o);
    }
    // at(0) throws when no hotel was gathered, which fails the test instead of reading past the
    // end.
    HotelPace one(const RoomPace6Options& o) { return gather(o).hotels.at(0); }
};

// With April as the begin month and today in March 2010, rooms[1..24] run from January 2010 to
// December 2011 and rooms[25] is their total: 10 + 12 + 8 = 30.
TEST_F(RoomPace6Test, NightsBeforeTheBeginMonthCountTheirPickUp) {
    Tables t;
    t.dailyrm = {night("H1", day(2010, 3, 31), "E", "T", 30, 3000),       // the day before April: actual 10
                 night("H1", day(2010, 4, 1), "E", "T", 12, 1200),        // the first day: on the books
                 night("H1", day(2010, 4, 2), "E", "D", 60, 600, "Y"),    // cancelled: nowhere
                 night("H1", day(2010, 5, 3), "E", "P", 99, 990),         // prospect: not shown
                 night("H1", day(2011, 12, 31), "E", "D", 8, 80),         // month 24
                 night("H1", day(2009, 4, 30), "E", "P", 9, 90),          // last year: actual 3
                 night("H1", day(2009, 1, 5), "E", "D", 6, 60, "Y")};     // last year cancelled: nowhere
    addHotel("H1", Dialect::Sql, t);
    RoomPace6Options o = options(4);
    HotelPace h = one(o);
    // March, before the begin month, takes its actual figure; the cancelled night of 2 April and
    // the May prospect add nothing.
    EXPECT_EQ(h.shown.rooms[3], 10);
    EXPECT_EQ(h.shown.rooms[4], 12);
    EXPECT_EQ(h.shown.rooms[5], 0);
    EXPECT_EQ(h.shown.rooms[24], 8);
    EXPECT_EQ(h.shown.rooms[25], 30);  // total
    EXPECT_EQ(h.lastYearShown.rooms[4], 0);     // from April on: the snapshot's (none)
    EXPECT_EQ(h.lastYearActual.rooms[4], 3);    // the actual rows hold every month
    // With no April 2009 snapshot stored, the mark reads Y.
    EXPECT_EQ(h.lastYearMark, "Y");
    o.net = true;
    // Net halves April's on-the-books figure from 12 to 6 but leaves March's actual at 10.
    EXPECT_EQ(one(o).shown.rooms[4], 6);
    EXPECT_EQ(one(o).shown.rooms[3], 10);  // actuals the same either way
    o.definitesOnly = true;
    // Definites only drops April's tentative 12 entirely.
    EXPECT_EQ(one(o).shown.rooms[4], 0);
    EXPECT_EQ(one(o).shown.rooms[3], 10);  // an actual counts as definite
}

// February 2010 is past on 15 March, so its stored snapshot supplies columns 2 to 24, column n
// showing pace month n − 1; with base 0, pace month 1 gives 1 definite and 101 tentative.
TEST_F(RoomPace6Test, APastBeginMonthTakesThisYearsSnapshot) {
    Tables t;
    t.dailyrm = {night("H1", day(2010, 1, 31), "E", "D", 30, 3000), night("H1", day(2010, 2, 2), "E", "D", 12, 120)};
    t.pacerms = {snapshot("H1", "02", "2010", "GROSS", 0)};
    addHotel("H1", Dialect::Sql, t);
    // Today is 15 March 2010: February is past.
    HotelPace h = one(options(2));
    EXPECT_EQ(h.shown.rooms[1], 10);                   // January's actuals stay
    EXPECT_EQ(h.shown.rooms[2], 1 + 101);              // pace month 1, definite + tentative
    EXPECT_EQ(h.shown.rooms[24], 23 + 123);            // pace month 23
    EXPECT_EQ(h.lastYearMark, "N");                    // this year's snapshot alone sets the mark
    EXPECT_EQ(h.lastYearShown.rooms[2], 0);

    // March is the current month: the books, not the snapshot.
    t.pacerms = {snapshot("H2", "03", "2010", "GROSS", 0)};
    // t keeps the H2 March snapshot just set; since March is the current month, the night's 12
    // rooms show instead of that snapshot.
    t.dailyrm = {night("H2", day(2010, 3, 2), "E", "D", 12, 120)};
    addHotel("H2", Dialect::Sql, t);
    unit.SelectedLocCodes = {"H2"};
    EXPECT_EQ(gatherRoomPace6(unit, options(3)).hotels.at(0).shown.rooms[3], 12);
}

// Without February's snapshot, January keeps its actual 10, every column from February on stays 0,
// and the mark is Y.
TEST_F(RoomPace6Test, PastBeginMonthWithoutItsSnapshotLeavesTheMonthsFromItEmpty) {
    Tables t;
    t.dailyrm = {night("H1", day(2010, 1, 31), "E", "D", 30, 3000), night("H1", day(2010, 2, 2), "E", "D", 12, 120)};
    addHotel("H1", Dialect::Sql, t);
    HotelPace h = one(options(2));
    EXPECT_EQ(h.shown.rooms[1], 10);
    EXPECT_EQ(h.shown.rooms[2], 0);
    EXPECT_EQ(h.lastYearMark, "Y");
}

TEST_F(RoomPace6Test, LastYearsSnapshotFillsFromTheBeginMonth) {
    Tables t;
    // Two December 2009 rows exist, and the assertions expect the later one, base 1000, to win;
    // the NET row and the unpadded month "1" are not picked for January.
    t.pacerms = {snapshot("H1", "12", "2009", "GROSS", 0), snapshot("H1", "12", "2009", "GROSS", 1000),
                 snapshot("H1", "1", "2009", "GROSS", 5000),  // "1" is not "01"
                 snapshot("H1", "01", "2009", "NET", 7000), snapshot("H1", "01", "2009", "GROSS", 3000)};
    t.dailyrm = {night("H1", day(2009, 11, 30), "E", "D", 30, 300)};
    addHotel("H1", Dialect::Sql, t);
    // Begin month 12 of 2010: the December 2009 snapshot fills columns 12..24 from pace months 1..13.
    RoomPace6Options o = options(12, 2010);
    HotelPace h = one(o);
    EXPECT_EQ(h.lastYearMark, "N");
    EXPECT_EQ(h.lastYear.definite.rooms[12], 1001);    // the later of two rows
    // Column 24 holds pace month 13 of the 1000-based row, so its tentative figure is 1113.
    EXPECT_EQ(h.lastYear.tentative.rooms[24], 1113);
    EXPECT_EQ(h.lastYear.definite.rooms[11], 10);      // before it: last year's actual pick-up
    EXPECT_EQ(h.lastYearShown.rooms[12], 1001 + 1101);

    // Beginning in January, the 3000-based GROSS "01" row fills all 24 columns, column n holding
    // pace month n: 3001, 3011, 3024.
    HotelPace jan = one(options(1, 2010));
    EXPECT_EQ(jan.lastYear.definite.rooms[1], 3001);
    EXPECT_EQ(jan.lastYear.definite.rooms[24], 3024);
    EXPECT_EQ(jan.lastYear.definite.rooms[11], 3011);  // no actuals before January
}

// All five changes fall on 10 March 2010; only definite changes whose stay month is January 2010
// or later are expected to count.
TEST_F(RoomPace6Test, NewBusinessByStayMonthAndPastTheReport) {
    Tables t;
    const core::Date in = day(2010, 3, 10);
    t.chglog = {change("H1", in, "N", "D", "Y", "02", "2010", 10, 1000),  // new and cancelled: twice
                change("H1", in, "R", "D", "", "08", "2011", 4, 400),     // month 20
                change("H1", in, "N", "D", "", "06", "2014", 7, 700),     // two years past month 24
                change("H1", in, "N", "T", "", "03", "2010", 100, 1),     // a tentative: nowhere
                change("H1", in, "N", "D", "", "12", "2009", 100, 1)};    // before month 1: nowhere
    addHotel("H1", Dialect::Sql, t);
    RoomPace6Options o = options();
    o.newFrom = day(2010, 3, 1);
    HotelPace h = one(o);  // one date only: the change log is not read
    EXPECT_EQ(h.newBusiness.rooms[26], 0);
    // With both dates set, February's new-and-cancelled 10 rooms count as 20 and August 2011 is
    // month 20 with 4. Without pastYear, the June 2014 stay lands in neither column, so the total
    // in rooms[26] is 24.
    o.newTo = day(2010, 3, 31);
    h = one(o);
    EXPECT_EQ(h.newBusiness.rooms[2], 20);
    EXPECT_EQ(h.newBusiness.rooms[20], 4);
    EXPECT_EQ(h.newBusiness.rooms[25], 0);
    EXPECT_EQ(h.newBusiness.rooms[26], 24);
    // pastYear puts June 2014's 7 rooms in rooms[25] and raises the total to 31; the rate divides
    // 2000 + 400 + 700 revenue by those 31 rooms, the doubled change counting its revenue twice as
    // well.
    o.pastYear = true;
    h = one(o);
    EXPECT_EQ(h.newBusiness.rooms[25], 7);
    EXPECT_EQ(h.newBusiness.rooms[26], 31);
    EXPECT_DOUBLE_EQ(h.newBusiness.rate[26], (2000.0 + 400 + 700) / 31);
}

TEST_F(RoomPace6Test, BudgetOfTheReportYearAndCompanySums) {
    Tables withLastYear;
    withLastYear.sgbud = {budget("H1", 2010, "G", 5, 50), budget("H1", 2010, "G", 1, 10),
                          budget("H1", 2010, "I", 99, 99), budget("H1", 2011, "G", 7, 70)};
    withLastYear.dailyrm = {night("H1", day(2010, 6, 1), "E", "D", 40, 4000)};
    withLastYear.pacerms = {snapshot("H1", "03", "2009", "GROSS", 0)};
    addHotel("H1", Dialect::Sql, withLastYear, "02");
    Tables none;  // no snapshot: last-year total 0
    none.dailyrm = {night("H2", day(2010, 6, 1), "E", "D", 9, 90), night("H2", day(2009, 6, 1), "E", "D", 6, 60)};
    addHotel("H2", Dialect::Sql, none, "02");
    Tables xbase;
    xbase.withPaceRms = false;
    // With an empty region, X1 reads as region 01, and with no PACERMS its mark is empty.
    addHotel("X1", Dialect::Xbase, xbase, "");

    const PaceRun run = gather(options(3), {"H1", "H2", "X1"});
    ASSERT_EQ(run.hotels.size(), 3u);
    const HotelPace& h1 = run.hotels[0];
    EXPECT_EQ(h1.budget.rooms[1], 6);  // two "G" rows, period n = month n
    EXPECT_EQ(h1.budget.rooms[12], 72);
    EXPECT_EQ(h1.budget.rooms[13], 0);
    EXPECT_EQ(h1.budget.rooms[25], 6 * 78);
    // The total rate is June's 4000 revenue over its 40 rooms.
    EXPECT_DOUBLE_EQ(h1.shown.rate[25], 100);  // rate of the totals
    EXPECT_EQ(run.hotels[2].lastYearMark, "");
    EXPECT_EQ(run.hotels[2].hotel.region, "01");

    const CompanyPace& c = run.company;
    // All three hotels count as processed, but only H1 has last year. On the books in June is 40 +
    // 9 = 49, comparable counts only H1's 40, and H2's June 2009 night still reaches last year's
    // actuals.
    EXPECT_EQ(c.hotelsProcessed, 3);
    EXPECT_EQ(c.hotelsWithLastYear, 1);
    EXPECT_EQ(c.onBooks.rooms[6], 49);
    EXPECT_EQ(c.comparable.rooms[6], 40);          // H2 has no last year
    EXPECT_EQ(c.lastYearActual.rooms[6], 2);       // but its actuals count
    // H1's March 2009 snapshot, base 0, gives pace month 1 at column 3: 1 definite plus 101
    // tentative.
    EXPECT_EQ(c.lastYear.rooms[3], 1 + 101);
}

// An Xbase hotel is listed with zero figures even though its night rows hold 40 rooms; the one
// with PACERMS gets mark Y, and the one without gets an empty mark.
TEST_F(RoomPace6Test, AnotherDialectIsListedWithZeros) {
    Tables t;
    t.dailyrm = {night("X1", day(2010, 6, 1), "E", "D", 40, 4000)};
    addHotel("X1", Dialect::Xbase, t);  // has PACERMS.DBF
    Tables bare;
    bare.withPaceRms = false;
    addHotel("X2", Dialect::Xbase, bare);
    const PaceRun run = gather(options(), {"X1", "X2", "NOPE"});
    ASSERT_EQ(run.hotels.size(), 2u);  // an unknown code gets the frame's notice, no row
    EXPECT_EQ(run.hotels[0].lastYearMark, "Y");
    EXPECT_EQ(run.hotels[0].shown.rooms[25], 0);
    EXPECT_EQ(run.hotels[1].lastYearMark, "");
    // The single screen message is the notice for NOPE.
    EXPECT_EQ(screen.messages().size(), 1u);
}

// --- the sheet

class RoomPace6SheetTest : public RoomPace6Test {
protected:
    // Each run opens a workbook, and the sheet checked is the active sheet of the newest one, so
    // later runs in a test read their own output.
    wb::Worksheet& run(const RoomPace6Options& o, std::vector<std::string> codes) {
        unit.SelectedLocCodes = std::move(codes);
        runRoomPace6(unit, o, app);
        return app.workbooks().item(app.workbooks().count()).activeSheet();
    }
    static std::string text(wb::Worksheet& ws, int r, int c) { return ws.cells(r, c).value().toString(); }
    // regions needs at least n entries, one for each of H1..Hn; each hotel gets a February and a
    // June night and an April 2009 snapshot with base 100.
    void hotels(int n, const std::vector<std::string>& regions) {
        for (int i = 0; i < n; ++i) {
            const std::string code = "H" + std::to_string(i + 1);
            Tables t;
            t.dailyrm = {night(code, day(2010, 2, 1), "E", "D", 30, 300), night(code, day(2010, 6, 1), "E", "D", 40, 4000)};
            t.pacerms = {snapshot(code, "04", "2009", "GROSS", 100)};
            addHotel(code, Dialect::Sql, t, regions[static_cast<size_t>(i)]);
        }
    }
};

// With begin month April, the month texts run from column 4 (January 2010) to column 27 (December
// 2011), the hotel block fills rows 7 to 22, and the company page starts after the break at row
// 23.
TEST_F(RoomPace6SheetTest, HeadingsTitlesAndMonthTexts) {
    hotels(1, {"02"});
    RoomPace6Options o = options(4);
    wb::Worksheet& ws = run(o, {"H1"});
    EXPECT_EQ(text(ws, 3, 1), "Pace Month-Year:  04-2010");
    EXPECT_EQ(text(ws, 1, 13), "Rooms Pace Report");
    EXPECT_EQ(text(ws, 2, 13), "Blocked Gross Rooms");
    EXPECT_EQ(text(ws, 3, 13), "Tentative + Definite");
    EXPECT_EQ(text(ws, 5, 1), "Region 02");
    EXPECT_EQ(text(ws, 5, 3), "TOTALS");
    EXPECT_EQ(text(ws, 5, 4), "Jan-10");  // stored as text, the apostrophe taken off
    EXPECT_EQ(text(ws, 5, 15), "Dec-10");
    EXPECT_EQ(text(ws, 5, 27), "Dec-11");
    EXPECT_TRUE(ws.hPageBreaks().empty() == false);  // before the company page only
    EXPECT_EQ(ws.hPageBreaks().size(), 1u);
    EXPECT_EQ(text(ws, 8, 1), "(actuals used prior to 04-2010)");
    EXPECT_EQ(text(ws, 11, 1), "Same Time Last Year");
    EXPECT_EQ(text(ws, 12, 1), "(actuals used prior to 04-2009)");
    EXPECT_EQ(text(ws, 19, 2), "2009 Actual Rooms");
    EXPECT_EQ(ws.cells(22, 1).interior().colorIndex(), 15);  // block of 16 rows
    EXPECT_EQ(ws.cells(22, 27).interior().colorIndex(), 15);
    // Company page: break at 23, heading 24..26 with the title in L, caption row 28.
    EXPECT_EQ(ws.hPageBreaks(), (std::vector<int>{23}));
    EXPECT_EQ(text(ws, 24, 12), "Rooms Pace Report");
    EXPECT_EQ(text(ws, 28, 1), "Company Totals");
    EXPECT_EQ(ws.cells(28, 28).horizontalAlignment(), wb::xl::Right);
    EXPECT_EQ(text(ws, 30, 1), "Totals-All Properties-1");
    EXPECT_EQ(text(ws, 34, 1), "Properties w/Same Time Last Yr - 1");

    o = options(1);
    wb::Worksheet& jan = run(o, {"H1"});
    // Beginning in January, nothing comes before the begin month, so row 8 stays empty and row 12
    // reads As Of instead.
    EXPECT_EQ(text(jan, 12, 1), "(As Of 01-2009)");
    EXPECT_EQ(text(jan, 8, 1), "");

    // May: no snapshot of May 2009, so no hotel with last year.
    wb::Worksheet& may = run(options(5), {"H1"});
    // Without a May 2009 snapshot, the last-year line is marked calced and both company counts
    // fall to 0.
    EXPECT_EQ(text(may, 11, 1), "Same Time Last Year (calced)");
    EXPECT_EQ(text(may, 34, 1), "Properties w/Same Time Last Yr - 0");
    EXPECT_EQ(text(may, 38, 1), "Same Time Last Year - 0");
}

// Region 01 takes its name from RegionList, while region 02 falls back to its code. The new region
// opens a page at row 23, right after H1's 16-row block, and repeats the region line at +5 and the
// hotel line at +7.
TEST_F(RoomPace6SheetTest, AnotherRegionOpensAPage) {
    hotels(2, {"01", "02"});
    MyGlobals::RegionList = {{"01", "East"}};  // "02" has no entry
    wb::Worksheet& ws = run(options(4), {"H1", "H2"});
    EXPECT_EQ(text(ws, 5, 1), "East");
    EXPECT_EQ(ws.hPageBreaks().front(), 7 + 16);
    EXPECT_EQ(text(ws, 7 + 16 + 5, 1), "Region 02");
    EXPECT_EQ(text(ws, 7 + 16 + 7, 1), "Hotel H2");
    // RegionList is global, so the test clears it for the tests that follow.
    MyGlobals::RegionList.clear();
}

// Block height is 16, plus 4 with new business and plus 8 with budget, giving 16, 20, 24 or 28.
TEST_F(RoomPace6SheetTest, BlockHeightsPagesAndRedVariancesInBlocksOnly) {
    hotels(3, {"01", "01", "01"});
    struct Case {
        bool budget, newBusiness;
        int height;
    };
    for (const Case& c : {Case{false, false, 16}, Case{false, true, 20}, Case{true, false, 24}, Case{true, true, 28}}) {
        RoomPace6Options o = options(4);
        o.showBudget = c.budget;
        if (c.newBusiness) {
            o.newFrom = day(2010, 3, 1);
            o.newTo = day(2010, 3, 31);
        }
        wb::Worksheet& ws = run(o, {"H1", "H2", "H3"});
        EXPECT_EQ(text(ws, 7, 1), "Hotel H1");
        EXPECT_EQ(text(ws, 7 + c.height, 1), "Hotel H2") << c.height;
        EXPECT_EQ(ws.cells(7 + c.height - 1, 1).interior().colorIndex(), 15);
        // Two blocks a page: the third opens a page of its own.
        const int third = 7 + 2 * c.height;
        EXPECT_EQ(ws.hPageBreaks().front(), third);
        EXPECT_EQ(text(ws, third + 1, 12), "Rooms Pace Report");
        EXPECT_EQ(text(ws, third + 5, 1), "Region 01");
        EXPECT_EQ(ws.cells(third + 5, 28).horizontalAlignment(), wb::xl::Right);
        EXPECT_EQ(text(ws, third + 7, 1), "Hotel H3");
    }
    // February: its actual pick-up against nothing last year, positive; April: 0 against the snapshot, red.
    RoomPace6Options o = options(4);
    o.showBudget = true;
    wb::Worksheet& ws = run(o, {"H1"});
    const int lastYearVariance = 7 + 16;  // "Variance Rms" against last year
    EXPECT_EQ(text(ws, lastYearVariance, 2), "Variance Rms");
    EXPECT_EQ(ws.cells(lastYearVariance, 5).value().toDouble(), 10);
    EXPECT_NE(ws.cells(lastYearVariance, 5).font().color(), wb::xl::Red);
    EXPECT_EQ(ws.cells(lastYearVariance, 7).font().color(), wb::xl::Red);
    // The company section's row depends on the block heights, so its Same Time Last Year heading
    // is searched for; the variance row four rows below is negative in April but not coloured.
    int companyVariance = 0;
    for (int r = 40; r < 120 && !companyVariance; ++r)
        if (text(ws, r, 1).rfind("Same Time Last Year - ", 0) == 0) companyVariance = r + 4;
    ASSERT_GT(companyVariance, 0);
    EXPECT_EQ(text(ws, companyVariance, 2), "Variance Rms");
    EXPECT_LT(ws.cells(companyVariance, 7).value().toDouble(), 0);
    EXPECT_NE(ws.cells(companyVariance, 7).font().color(), wb::xl::Red);
}

// Setting both dates adds the four new-business rows to each block, so H1 takes 20 rows and X1's
// block starts at row 27.
TEST_F(RoomPace6SheetTest, NewBusinessTotalsStayEmptyWhereNothingWasWorkedOut) {
    hotels(1, {"01"});
    Tables bare;
    bare.withPaceRms = false;
    addHotel("X1", Dialect::Xbase, bare);
    RoomPace6Options o = options(4);
    o.newFrom = day(2010, 3, 1);
    o.newTo = day(2010, 3, 31);
    wb::Worksheet& ws = run(o, {"H1", "X1"});
    // H1 read, nothing booked: rooms and revenue totals 0, the rate total empty.
    const int nb = 7 + 16;
    EXPECT_EQ(text(ws, nb, 1), "New Business Booked");
    EXPECT_EQ(text(ws, nb + 1, 1), "From 03/01/10 through 03/31/10");
    EXPECT_EQ(text(ws, nb, 3), "0");
    EXPECT_TRUE(ws.cells(nb + 2, 3).value().isNull());
    EXPECT_EQ(text(ws, nb + 2, 4), "0");
    // X1 unread: every total empty, its months 0.
    const int x = 7 + 20 + 16;
    EXPECT_EQ(text(ws, x - 16, 1), "Hotel X1");
    EXPECT_TRUE(ws.cells(x, 3).value().isNull());
    EXPECT_TRUE(ws.cells(x + 1, 3).value().isNull());
    EXPECT_EQ(text(ws, x, 4), "0");
}

// With no hotel ticked, only the heading rows are written: row 7 stays empty and no page break is
// added.
TEST_F(RoomPace6SheetTest, NoHotelTickedWritesTheHeadingsOnly) {
    RoomPace6Options o = options(4);
    wb::Worksheet& ws = run(o, {});
    EXPECT_EQ(text(ws, 1, 13), "Rooms Pace Report");
    EXPECT_EQ(text(ws, 7, 1), "");
    EXPECT_TRUE(ws.hPageBreaks().empty());
}

// New 24 Month Pace Report through the second report form on a generated data folder.
TEST_F(RoomPace6Test, RunsFromTheSecondReportForm) {
    registerPaceRoutines();
    sample::SetOptions so;
    so.seed = 5;
    so.hotels = 4;
    so.scale = sample::Scale::fromRows(300);
    so.today = day(2010, 3, 15);
    so.threads = 2;
    // Four generated hotels under root/data, with today set to 15 March 2010, feed the form
    // through the data folder set next.
    const sample::SampleSet set = sample::generateSet(root / "data", so);
    MyGlobals::DataFolder = (root / "data").string() + "/";
    // The headless screen calls this when the form is shown: it checks the presets, ticks every
    // hotel and the box, sets the two dates to 1 and 28 February 2010, and presses OK.
    screen.user = [](ReportForm& f) {
        EXPECT_EQ(f.text("ComboBox5"), "03");  // the show presets the current month and year
        EXPECT_EQ(f.value("RzSpinEdit4"), 2010);
        f.checkAll();
        f.checkBox("RzCheckBox12")->setChecked(true);
        f.dateEdit("RzDateTimeEdit23")->setDate(day(2010, 2, 1));
        f.dateEdit("RzDateTimeEdit24")->setDate(day(2010, 2, 28));
        f.pressOk();
    };
    OpenReport2Form("1");
    // The message after << is built only when the assertion fails, so front() is read only when
    // there is an error.
    ASSERT_TRUE(screen.errors().empty()) << screen.errors().front();
    ASSERT_EQ(screen.workbooks.size(), 1u);
    wb::Worksheet& ws = lastSheet();
    EXPECT_EQ(ws.cells(3, 1).value().toString(), "Pace Month-Year:  03-2010");
    EXPECT_EQ(ws.cells(7, 1).value().toString(), set.hotels[0].info.name);
    // Row 7 + 28 − 1 = 34 is the shaded last row of the first block.
    EXPECT_EQ(ws.cells(7 + 28 - 1, 1).interior().colorIndex(), 15);  // budget and new business: 28 rows
    // The company caption is searched for because its row depends on the generated hotels and the
    // page breaks.
    int company = 0;
    for (int r = 7; r < 400 && !company; ++r)
        if (ws.cells(r, 1).value().toString() == "Company Totals") company = r;
    ASSERT_GT(company, 0);
    // All four generated hotels are counted.
    EXPECT_EQ(ws.cells(company + 2, 1).value().toString(), "Totals-All Properties-4");
    // Every ticked hotel counts; the SQL hotels' books reach the totals.
    EXPECT_GT(ws.cells(company + 2, 3).value().toDouble(), 0);
}

}  // namespace
}  // namespace reports::pace::testing
