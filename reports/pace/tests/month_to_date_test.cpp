// The month-to-date pace report on xBase folders.
#include "reports/pace/month_to_date_pace.h"
#include "reports/pace/tests/pace_fixture.h"

namespace reports::pace::testing {
namespace {

// The options helper builds gross settings for a begin month and year. The one helper runs the
// gather step for H1 alone and returns its figures.
class MonthToDate : public PaceFixture {
protected:
    MonthToDateOptions options(int beginMonth = 1, int year = 2010) {
        MonthToDateOptions o;
        // The text form is zero-padded to two digits: 6 gives "06" and 12 stays "12".
        o.beginMonthText = (beginMonth < 10 ? "0" : "") + std::to_string(beginMonth);
        o.beginMonth = beginMonth;
        o.year = year;
        o.net = o.snapshotNet = false;
        return o;
    }
    HotelPace one(const MonthToDateOptions& o) {
        unit.SelectedLocCodes = {"H1"};
        // at(0) throws if the run returned no hotel, which fails the test rather than reading past
        // the end.
        return gatherMonthToDatePace(unit, o).hotels.at(0);
    }
    int rowWith(const std::string& text, int column = 1) {
        // Scans rows 1 to 399 of one column on the newest sheet; 0 means not found.
        for (int r = 1; r < 400; ++r)
            if (lastSheet().cells(r, column).value().toString() == text) return r;
        return 0;
    }
};

TEST_F(MonthToDate, CutOffDecidesWhichNightsCountWithTheirActuals) {
    Tables t;
    t.dailyrm = {night("H1", day(2012, 2, 29), "E", "P", 30, 300),   // leap day: pick-up 10 before the cut-off
                 night("H1", day(2012, 3, 20), "E", "T", 6, 60),
                 night("H1", day(2012, 3, 21), "E", "D", 60, 600, "Y")};
    addHotel("H1", Dialect::Xbase, t);
    struct Case {
        core::Date cutoff;
        int64_t february, march;
    };
    // rooms[m] is calendar month m. Without a cut-off only the tentative March night counts (6).
    // From a 1 March cut-off the leap-day prospect also counts by its pick-up. From a 2013 cut-off
    // the March tentative counts by its pick-up of 6/3 = 2, and the cancelled night, with a
    // pick-up of 20, still adds nothing.
    for (const Case& c : {Case{{}, 0, 6}, Case{day(2012, 3, 1), 10, 6}, Case{day(2013, 2, 1), 10, 2}}) {
        MonthToDateOptions o = options(1, 2012);
        o.cutoff = c.cutoff;
        HotelPace h = one(o);
        EXPECT_EQ(h.shown.rooms[2], c.february) << core::shortDate(c.cutoff);
        EXPECT_EQ(h.shown.rooms[3], c.march) << core::shortDate(c.cutoff);
    }
}

TEST_F(MonthToDate, SnapshotFromTheBeginMonthAndItsOwnBasis) {
    Tables t;
    t.pacerms = {snapshot("H1", "12", "2009", "NET", 0), snapshot("H1", "06", "2009", "GROSS", 500),
                 snapshot("H1", "12", "2009", "GROSS", 900)};
    addHotel("H1", Dialect::Xbase, t);
    MonthToDateOptions o = options(12);
    o.snapshotNet = true;  // the snapshot follows the other tab's "Net Rooms:"; the nights stay gross
    // Begin month 12 with snapshotNet reads the December 2009 NET row with base 0. Its pace month
    // 1 definite rooms, 0 + 1 = 1, land in rooms[12], so the begin month maps to pace month 1 and
    // November stays 0. The June row is never read, and the GROSS December row gives 900 + 1 =
    // 901.
    HotelPace h = one(o);
    // N marks a last year taken from a snapshot; the calculated path in the next test gives Y.
    EXPECT_EQ(h.lastYearMark, "N");
    EXPECT_EQ(h.lastYear.definite.rooms[12], 1);
    EXPECT_EQ(h.lastYear.definite.rooms[11], 0);
    o.snapshotNet = false;
    EXPECT_EQ(one(o).lastYear.definite.rooms[12], 901);
}

TEST_F(MonthToDate, CalculatedLastYearByBookingDate) {
    Tables t;
    // Begin month 6 of 2010; last year's nights in 2009.
    t.groups = {group("H1", "OLD", day(2008, 12, 31)), group("H1", "NEW", day(2009, 1, 1))};
    t.dailyrm = {night("H1", day(2009, 7, 1), "OLD", "D", 3, 30),        // counts
                 night("H1", day(2009, 7, 2), "NEW", "D", 300, 3000),    // booked 1 January: not
                 night("H1", day(2009, 7, 3), "NONE", "D", 30, 300),     // no group: booked today
                 night("H1", day(2009, 7, 4), "OLD", "D", 6000, 1, "Y"), // cancelled
                 night("H1", day(2009, 7, 5), "OLD", "T", 60, 600),      // tentative
                 night("H1", day(2009, 7, 6), "OLD", "P", 600, 6000),    // prospect: nowhere
                 night("H1", day(2009, 3, 1), "NEW", "T", 90, 900)};     // before June: its actual 30 only
    addHotel("H1", Dialect::Xbase, t);
    MonthToDateOptions o = options(6);
    HotelPace h = one(o);
    EXPECT_EQ(h.lastYearMark, "Y");
    // July counts the OLD definite 3 plus the OLD tentative 60. Index 13 holds the total, 63 + 30
    // = 93.
    EXPECT_EQ(h.lastYearShown.rooms[7], 63);
    EXPECT_EQ(h.lastYearShown.rooms[3], 30);
    EXPECT_EQ(h.lastYearShown.rooms[13], 93);
    o.definitesOnly = true;
    // Definites only leaves just the OLD definite night in July.
    EXPECT_EQ(one(o).lastYearShown.rooms[7], 3);
    // With a cut-off, last year's nights before its day count with their actuals, once, and
    // only when their group passes the booking test: the 2nd and 3rd July never count.
    o.definitesOnly = false;
    struct Case {
        core::Date cutoff;
        int64_t july;
    };
    for (const Case& c : {Case{day(2010, 7, 3), 1 + 60},           // pick-up of the 1st, then the tentative
                          Case{day(2011, 1, 1), 1 + 20 + 200}}) {  // every July night by its pick-up
        // The cut-off is moved back one year for last year's nights, so 3 July 2010 splits July
        // 2009 at the 3rd.
        o.cutoff = c.cutoff;
        h = one(o);
        EXPECT_EQ(h.lastYearShown.rooms[7], c.july) << core::shortDate(c.cutoff);
        EXPECT_EQ(h.lastYearShown.rooms[3], 30) << core::shortDate(c.cutoff);
        EXPECT_EQ(h.onBooks.definite.rooms[13], 0);  // this year untouched
    }
    // 2011 has no 29 February, so the last-year cut-off falls on the 28th.
    EXPECT_EQ(lastYearCutoff(day(2012, 2, 29)), day(2011, 2, 28));
}

TEST_F(MonthToDate, BudgetFileMissingAndHotelsWithoutSnapshotTable) {
    Tables withBudget;
    withBudget.sgbud = {budget("H1", 2010, "G", 1, 10), budget("H1", 2011, "G", 7, 70)};
    withBudget.dailyrm = {night("H1", day(2010, 5, 1), "E", "D", 10, 100)};
    addHotel("H1", Dialect::Xbase, withBudget);
    Tables noBudget;
    noBudget.dailyrm = {night("H2", day(2010, 5, 1), "E", "D", 20, 200)};
    addHotel("H2", Dialect::Xbase, noBudget);
    // A VA1 hotel is read from its folder too; this one has no snapshot table there.
    Tables sqlOnly;
    sqlOnly.dailyrm = {night("H3", day(2010, 5, 1), "E", "D", 40, 400)};
    addHotel("H3", Dialect::Sql, sqlOnly);
    unit.SelectedLocCodes = {"H1", "H2", "H3"};
    // H1's budget rooms are OCCRM_i = i, so December is 12 and the 2011 row is ignored. H2 has no
    // SGBUD rows, so its budget total is zero.
    const PaceRun run = gatherMonthToDatePace(unit, options());
    ASSERT_EQ(run.hotels.size(), 3u);
    EXPECT_EQ(run.hotels[0].budget.rooms[12], 12);
    EXPECT_EQ(run.hotels[1].budget.rooms[13], 0);
    EXPECT_EQ(run.hotels[1].shown.rooms[5], 20);
    // addDatabase writes an SQL hotel under databases/ but lists an xBase path under hotels/,
    // where nothing was written. H3 therefore shows no rooms and no last-year mark, yet it still
    // counts as processed.
    EXPECT_EQ(run.hotels[2].shown.rooms[13], 0);
    EXPECT_EQ(run.hotels[2].lastYearMark, "");
    EXPECT_EQ(run.company.hotelsProcessed, 3);
}

TEST_F(MonthToDate, OnlyAFolderOfSeveralHotelsIsFilteredByCode) {
    Tables t;
    t.dailyrm = {night("OLD", day(2010, 5, 1), "E", "D", 10, 100), night("H2", day(2010, 5, 1), "E", "D", 20, 200),
                 night("H3", day(2010, 5, 1), "E", "D", 40, 400)};
    t.sgbud = {budget("OLD", 2010, "G", 1, 10)};
    t.pacerms = {snapshot("OLD", "01", "2009", "GROSS", 0)};
    addDatabase("ONE", Dialect::Xbase, t, {"H1"});        // one hotel: every row is its own
    addDatabase("TWO", Dialect::Xbase, t, {"H2", "H3"});  // two: each reads its code only
    unit.SelectedLocCodes = {"H1", "H2", "H3"};
    const PaceRun run = gatherMonthToDatePace(unit, options());
    ASSERT_EQ(run.hotels.size(), 3u);
    struct Expect {
        int64_t may, budget;
        const char* mark;
    };
    // H1 owns every row of ONE whatever its LOCCODE. Its May is 10 + 20 + 40 = 70, its budget
    // total is 1 + 2 + ... + 12 = 78, and the OLD snapshot gives N. H2 and H3 read only their own
    // night and find no budget or snapshot rows under their codes, hence Y.
    const Expect expected[] = {{70, 78, "N"}, {20, 0, "Y"}, {40, 0, "Y"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(run.hotels[i].shown.rooms[5], expected[i].may) << i;
        EXPECT_EQ(run.hotels[i].budget.rooms[13], expected[i].budget) << i;
        EXPECT_EQ(run.hotels[i].lastYearMark, expected[i].mark) << i;
    }
}

TEST_F(MonthToDate, SheetBlocksRegionsAndCompanyRows) {
    addHotel("H1", Dialect::Xbase, Tables{}, "01");
    addHotel("H2", Dialect::Xbase, Tables{}, "02");
    unit.SelectedLocCodes = {"H1", "H2"};
    for (bool budget : {false, true}) {
        for (bool newBusiness : {false, true}) {
            MonthToDateOptions o = options(4);
            o.cutoff = day(2010, 4, 1);
            o.showBudget = budget;
            o.sortByName = true;
            if (newBusiness) {
                o.newFrom = day(2010, 1, 1);
                o.newTo = day(2010, 3, 31);
            }
            runMonthToDatePace(unit, o, app);
            wb::Worksheet& s = lastSheet();
            // Each hotel block is 12 rows, or 20 with budget, plus 4 with new business. H2's block
            // therefore starts at row 19 in the plainest case and at row 31 with both options.
            const int height = (budget ? 20 : 12) + (newBusiness ? 4 : 0);
            EXPECT_EQ(s.cells(7 + height, 1).value().toString(), "Hotel H2");  // no page change
            EXPECT_EQ(s.cells(5, 1).value().toString(), "");
            EXPECT_EQ(s.cells(8, 1).value().toString(), "(actuals used prior to 04/01/10)");
            // The last-year note sits 4 rows below row 7, or 12 with budget, and names the cut-off
            // month one year back.
            const int ly = 7 + (budget ? 12 : 4);
            EXPECT_EQ(s.cells(ly + 1, 1).value().toString(), "(actuals used prior to 04-2009)");
            // -4152 is Excel's right-alignment constant, so the note must not be right-aligned.
            EXPECT_NE(s.cells(ly + 1, 1).horizontalAlignment(), -4152);
            ASSERT_EQ(s.hPageBreaks().size(), 1u);
            // The single page break comes before the company page, whose Company Totals title is
            // five rows below it.
            const int e = s.hPageBreaks()[0] + 5;
            // Without budget the company block loses its 8 budget rows, which moves the later
            // labels up by 8.
            const int shift = budget ? 0 : -8;
            EXPECT_EQ(s.cells(e, 1).value().toString(), "Company Totals");
            EXPECT_EQ(s.cells(e + 6, 2).value().toString(), budget ? "Budget Rms" : "Rooms");
            EXPECT_EQ(s.cells(e + 18 + shift, 1).value().toString(), "Same Time Last Year - 0");
            EXPECT_EQ(s.cells(e + 25 + shift, 1).value().toString(), "New Business Booked");
            EXPECT_EQ(s.cells(e + 26 + shift, 1).value().toString(),
                      newBusiness ? "From 01/01/10 through 03/31/10" : "");
            EXPECT_EQ(s.cells(e - 3, 7).value().toString(), "Blocked Gross Rooms");
        }
    }
}

}  // namespace
}  // namespace reports::pace::testing
