// The twelve-month pace figures: the same facts give the same figures in both dialects.
#include "platform/core/text.h"
#include "reports/pace/month_to_date_pace.h"
#include "reports/pace/pace_sheet.h"
#include "reports/pace/tests/pace_fixture.h"
#include "reports/pace/twelve_month_pace.h"

namespace reports::pace::testing {
namespace {

// Each TEST_P runs once per dialect, so the same Tables must give the same figures in an SQL
// database and an xBase folder.
class TwelveMonth : public PaceFixture, public ::testing::WithParamInterface<Dialect> {
protected:
    // Defaults are report year 2010 from January, pace 01/2010, gross. Month texts are zero-padded
    // to match the numbers beside them.
    TwelveMonthOptions options(int year = 2010, int beginMonth = 1, int paceMonth = 1, int paceYear = 2010) {
        TwelveMonthOptions o;
        auto two = [](int m) { return std::string(m < 10 ? "0" : "") + std::to_string(m); };
        o.beginMonthText = two(beginMonth);
        o.paceMonthText = two(paceMonth);
        o.beginMonth = beginMonth;
        o.paceMonth = paceMonth;
        o.year = year;
        o.paceYear = paceYear;
        o.net = false;
        return o;
    }
    PaceRun gather(const TwelveMonthOptions& o, std::vector<std::string> codes) {
        unit.SelectedLocCodes = std::move(codes);
        return gatherTwelveMonthPace(unit, o);
    }
    // .at(0) makes a run that dropped H1 throw, instead of reading an empty vector.
    HotelPace one(const TwelveMonthOptions& o) { return gather(o, {"H1"}).hotels.at(0); }
};

// Columns 1 to 12 are the calendar months of the report year, and 13 is their total. Months before
// the begin month (June) show actual pick-up. From June on, definites and tentatives show but
// prospects do not.
TEST_P(TwelveMonth, NightsActualsBeforeTheBeginMonth) {
    Tables t;
    t.dailyrm = {night("H1", day(2012, 2, 29), "E", "D", 30, 3000),        // leap day, February
                 night("H1", day(2012, 1, 31), "E", "P", 9, 900),          // before June: actual pick-up 3
                 night("H1", day(2012, 3, 5), "E", "D", 60, 600, "Y"),     // cancelled: nowhere
                 night("H1", day(2012, 6, 30), "E", "T", 12, 1200),        // last day of June
                 night("H1", day(2012, 7, 1), "E", "P", 99, 990),          // prospect after the start: nowhere shown
                 night("H1", day(2011, 5, 31), "E", "D", 6, 60),           // last year, before June: actual 2
                 night("H1", day(2011, 6, 1), "E", "D", 300, 3000)};       // last year from June: snapshot's
    addHotel("H1", GetParam(), t);
    TwelveMonthOptions o = options(2012, 6, 6, 2012);
    HotelPace h = one(o);
    EXPECT_EQ(h.shown.rooms[1], 3);   // pick-up of the prospect night
    EXPECT_EQ(h.shown.rooms[2], 10);  // pick-up of the leap-day night
    EXPECT_EQ(h.shown.rooms[3], 0);
    EXPECT_EQ(h.shown.rooms[6], 12);
    EXPECT_EQ(h.shown.rooms[7], 0);
    // Total: 3 + 10 + 12 = 25.
    EXPECT_EQ(h.shown.rooms[13], 25);
    EXPECT_EQ(h.lastYearShown.rooms[5], 2);
    // Last year also takes actuals before June. From June it would need a stored row, and there is
    // none, hence 0 with mark "Y".
    EXPECT_EQ(h.lastYearShown.rooms[6], 0);  // no snapshot: nothing after the begin month
    EXPECT_EQ(h.lastYearMark, "Y");
    o.definitesOnly = true;
    // definitesOnly drops the tentative 12 from June.
    EXPECT_EQ(one(o).shown.rooms[6], 0);
    o.definitesOnly = false;
    o.net = true;
    // Net turns June's 12 into 6 but leaves February's actual 10 unchanged.
    EXPECT_EQ(one(o).shown.rooms[6], 6);
    EXPECT_EQ(one(o).shown.rooms[2], 10);  // actuals are the same either way
}

// Entries are placed by their own month and year texts, and a blank month or year drops the entry.
// Entries before the report year go nowhere; later years reach column 13 only when pastYear is
// set.
TEST_P(TwelveMonth, ChangeLogColumnsAndPastTheYear) {
    Tables t;
    const core::Date in = day(2010, 3, 10);
    t.chglog = {change("H1", in, "N", "D", "Y", "02", "2010", 10, 1000),  // new and cancelled: twice
                change("H1", in, "R", "D", "", "12", "2010", 4, 400),
                change("H1", in, "N", "D", "", "01", "2011", 7, 700),     // past the year
                change("H1", in, "R", "D", "Y", "05", "2011", 1, 100),    // past the year, two kinds: once each
                change("H1", in, "N", "D", "", "12", "2009", 100, 1),     // before the year: nowhere
                change("H1", in, "N", "D", "", "", "2010", 100, 1),       // no month: skipped
                change("H1", in, "N", "D", "", "03", "", 100, 1)};        // no year: skipped
    addHotel("H1", GetParam(), t);
    TwelveMonthOptions o = options();
    o.newFrom = day(2010, 3, 1);
    o.newTo = day(2010, 3, 31);
    HotelPace h = one(o);
    // The 10 rooms counted twice land in February as 20, and December gets 4. Without the
    // past-year column the total is 24.
    EXPECT_EQ(h.newBusiness.rooms[2], 20);
    EXPECT_EQ(h.newBusiness.rooms[12], 4);
    EXPECT_EQ(h.newBusiness.rooms[13], 0);
    EXPECT_EQ(h.newBusiness.rooms[14], 24);
    o.pastYear = true;
    h = one(o);
    // With pastYear, 7 from January 2011 plus the 1 counted as both rebooked and cancelled make 9,
    // for a total of 24 + 9 = 33.
    EXPECT_EQ(h.newBusiness.rooms[13], 9);
    EXPECT_EQ(h.newBusiness.rooms[14], 33);
}

// The stored row is keyed by pace month and the year before the pace year, in the chosen kind.
// Columns before the begin month use actuals instead.
TEST_P(TwelveMonth, SnapshotColumnsByPaceMonthAndYear) {
    Tables t;
    t.pacerms = {snapshot("H1", "06", "2009", "GROSS", 0), snapshot("H1", "06", "2010", "GROSS", 1000),
                 snapshot("H1", "06", "2009", "NET", 5000)};
    t.dailyrm = {night("H1", day(2009, 3, 1), "E", "D", 30, 300)};  // actual 10 before June 2009
    addHotel("H1", GetParam(), t);
    // Begin and pace 06/2010: columns 6..12 from pace months 1..7 of the 06/2009 row.
    HotelPace same = one(options(2010, 6, 6, 2010));
    EXPECT_EQ(same.lastYearMark, "N");
    // Before June there is no snapshot value (column 5 is 0), and March's actual 10 sits in column
    // 3.
    EXPECT_EQ(same.lastYear.definite.rooms[5], 0);
    EXPECT_EQ(same.lastYear.definite.rooms[6], 1);
    EXPECT_EQ(same.lastYear.tentative.rooms[12], 107);
    EXPECT_EQ(same.lastYear.definite.rooms[3], 10);  // actuals before the begin month
    // Pace 06/2011 with year 2010: months 8..19 of the 06/2010 row.
    HotelPace later = one(options(2010, 6, 6, 2011));
    // The 06/2010 row's months 8 to 19 fill columns 1 to 12, rising from 1008 to 1019.
    EXPECT_EQ(later.lastYear.definite.rooms[1], 1008);
    EXPECT_EQ(later.lastYear.definite.rooms[12], 1019);
    // Column 3 adds March 2009's actual 10 to the snapshot's 1010.
    EXPECT_EQ(later.lastYear.definite.rooms[3], 1010 + 10);  // actuals added on top
    // Net needs a "NET" row.
    TwelveMonthOptions net = options(2010, 6, 6, 2010);
    net.net = true;
    // Net reads the "NET" row, base 5000, which gives 5001 in June.
    EXPECT_EQ(one(net).lastYear.definite.rooms[6], 5001);
}

// lastYearActuals adds a last-year actual line. H1's tentative December 2009 night gives 10, H2's
// definite one gives 20, and H1's cancelled May night gives nothing. The company total is 10 + 20
// = 30.
TEST_P(TwelveMonth, TwoHotelsInOneDatabaseAndLastYearActualRows) {
    Tables t;
    t.dailyrm = {night("H1", day(2009, 12, 31), "E", "T", 30, 300), night("H2", day(2009, 12, 31), "E", "D", 60, 600),
                 night("H1", day(2010, 1, 1), "E", "D", 90, 900), night("H1", day(2009, 5, 1), "E", "D", 3, 30, "Y")};
    t.pacerms = {snapshot("H1", "01", "2009", "GROSS", 0), snapshot("H2", "01", "2009", "GROSS", 500)};
    t.sgbud = {budget("H1", 2010, "G", 1, 10), budget("H2", 2010, "G", 2, 20)};
    addDatabase("DB", GetParam(), t, {"H1", "H2"});
    TwelveMonthOptions o = options();
    o.lastYearActuals = true;
    const PaceRun run = gather(o, {"H1", "H2"});
    ASSERT_EQ(run.hotels.size(), 2u);
    EXPECT_EQ(run.hotels[0].lastYearActual.rooms[12], 10);
    EXPECT_EQ(run.hotels[1].lastYearActual.rooms[12], 20);
    EXPECT_EQ(run.hotels[0].lastYearActual.rooms[5], 0);  // cancelled
    EXPECT_EQ(run.hotels[0].lastYearActual.rooms[13], 10);
    EXPECT_EQ(run.hotels[1].lastYear.definite.rooms[1], 501);
    // H2's budget of 2 scales with the period, giving 24 in December.
    EXPECT_EQ(run.hotels[1].budget.rooms[12], 24);
    EXPECT_EQ(run.hotels[0].shown.rooms[1], 90);
    EXPECT_EQ(run.company.lastYearActual.rooms[13], 30);
}

TEST_P(TwelveMonth, HotelsWithoutSnapshotTableKeepZerosAndCount) {
    for (const char* code : {"H1", "H2", "H3", "H4", "H5"}) {
        Tables t;
        t.dailyrm = {night(code, day(2010, 4, 1), "E", "D", 10, 100)};
        // An SQL database always has the table; an xBase folder may lack it.
        t.withPaceRms = GetParam() == Dialect::Sql || (std::string(code) != "H2" && std::string(code) != "H4");
        addHotel(code, GetParam(), t);
    }
    TwelveMonthOptions o = options();
    unit.SelectedLocCodes = {"H1", "H2", "H3", "H4", "H5"};
    // runTwelveMonthPace writes the sheet searched below; gather then reruns the same selection
    // for the figures.
    runTwelveMonthPace(unit, o, app);
    const PaceRun run = gather(o, {"H1", "H2", "H3", "H4", "H5"});
    const bool xbase = GetParam() == Dialect::Xbase;
    // An xBase hotel without the table keeps zeros, giving 3 × 10 instead of 5 × 10, and H2 gets
    // no mark.
    EXPECT_EQ(run.company.onBooks.rooms[4], xbase ? 30 : 50);
    EXPECT_EQ(run.hotels[1].lastYearMark, xbase ? "" : "Y");
    int row = 0;
    // The company caption is searched in the first 199 rows. Its all-properties line two rows
    // below still counts all five hotels.
    for (int r = 1; r < 200 && !row; ++r)
        if (lastSheet().cells(r, 1).value().toString() == "Company Totals") row = r;
    ASSERT_GT(row, 0);
    EXPECT_EQ(lastSheet().cells(row + 2, 1).value().toString(), "Totals-All Properties-5");
}

// Instances are named "VA1" for SQL and "ADS" for xBase.
INSTANTIATE_TEST_SUITE_P(BothDialects, TwelveMonth, ::testing::Values(Dialect::Sql, Dialect::Xbase),
                         [](const ::testing::TestParamInfo<Dialect>& p) {
                             return std::string(p.param == Dialect::Sql ? "VA1" : "ADS");
                         });

class TwelveMonthSheet : public PaceFixture {};

// A hotel other than "VA1" is taken only with PACERMS.DBF in its folder (else
// zeros, no mark); of those only "ADS" is read, another dialect keeps zeros
// marked calculated. Every hotel counts.
TEST_F(TwelveMonthSheet, OnlyAdsFoldersAreReadOtherDialectsAreMarkedCalculated) {
    struct Case {
        const char* code;
        const char* dialect;
        bool marker;
        int64_t rooms;
        const char* mark;
    };
    const Case cases[] = {{"A1", "ADS", true, 10, "Y"}, {"A2", "ADS", false, 0, ""}, {"T1", "ADT", true, 0, "Y"},
                          {"T2", "ADT", false, 0, ""}};
    for (const Case& c : cases) {
        Tables t;
        t.dailyrm = {night(c.code, day(2010, 4, 1), "E", "D", 10, 100)};
        t.withPaceRms = c.marker;
        addHotel(c.code, Dialect::Xbase, t);
        // The dialect text of the hotel just added is replaced, and its tables stay as written.
        unit.HotelList.back()[kHotelDialect] = c.dialect;
    }
    TwelveMonthOptions o;
    o.beginMonthText = o.paceMonthText = "01";
    o.year = o.paceYear = 2010;
    o.net = false;
    unit.SelectedLocCodes = {"A1", "A2", "T1", "T2"};
    const PaceRun run = gatherTwelveMonthPace(unit, o);
    ASSERT_EQ(run.hotels.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        // Only A1 yields its 10 April rooms. T1, an "ADT" hotel with the table, stays 0 yet
        // carries "Y".
        EXPECT_EQ(run.hotels[i].shown.rooms[4], cases[i].rooms) << cases[i].code;
        EXPECT_EQ(run.hotels[i].lastYearMark, cases[i].mark) << cases[i].code;
    }
    // All four hotels are counted, whether read or not.
    EXPECT_EQ(run.company.hotelsProcessed, 4);
}

// Both reports open an xBase hotel's tables before reading it: a missing one
// ends the run naming hotel and file, though nothing of it would be read.
TEST_F(TwelveMonthSheet, AMissingTableEndsTheRunBeforeAnyWorkbook) {
    // An xBase hotel with empty tables. One table file at a time is moved aside, and both reports
    // must fail naming hotel and file.
    addHotel("H1", Dialect::Xbase, Tables{});
    unit.SelectedLocCodes = {"H1"};
    TwelveMonthOptions twelve;
    twelve.beginMonthText = twelve.paceMonthText = "06";
    twelve.beginMonth = twelve.paceMonth = 6;
    twelve.year = twelve.paceYear = 2010;
    MonthToDateOptions toDate;
    toDate.beginMonthText = "06";
    toDate.beginMonth = 6;
    toDate.year = 2010;
    toDate.snapshotNet = true;
    const fs::path folder = root / "hotels" / "H1";
    // Baseline workbook count; no failed run may add a workbook.
    int workbooks = static_cast<int>(screen.workbooks.size());
    for (const char* file : {"ACCTCAL.DBF", "GROUPS.DBF", "CHG_LOG.DBF"}) {
        for (const auto& entry : fs::directory_iterator(folder))
            if (core::toUpper(entry.path().filename().string()) == file) fs::rename(entry.path(), root / "aside");
        for (bool monthToDate : {false, true}) {
            try {
                if (monthToDate)
                    runMonthToDatePace(unit, toDate, app);
                else
                    runTwelveMonthPace(unit, twelve, app);
                // Reaching this line means the run did not throw.
                ADD_FAILURE() << file << " " << monthToDate;
            } catch (const std::runtime_error& e) {
                // Upper-casing lets hotel and file names match whatever case the message uses.
                const std::string what = core::toUpper(e.what());
                EXPECT_NE(what.find("HOTEL H1"), std::string::npos) << e.what();
                EXPECT_NE(what.find(file), std::string::npos) << e.what();
            }
            EXPECT_EQ(static_cast<int>(screen.workbooks.size()), workbooks) << file;
        }
        // Back in place, the run goes through.
        for (const auto& entry : fs::directory_iterator(root))
            if (entry.path().filename() == "aside") fs::rename(entry.path(), folder / file);
        runMonthToDatePace(unit, toDate, app);
        runTwelveMonthPace(unit, twelve, app);
        workbooks += 2;
        EXPECT_EQ(static_cast<int>(screen.workbooks.size()), workbooks) << file;
    }
}

// Three xBase hotels in regions 01, 02, 01. Eight option sets check block height: 12 base, +4 new
// business, +8 budget, +4 last-year actual rows.
TEST_F(TwelveMonthSheet, BlocksCaptionsAndVariantRows) {
    addHotel("H1", Dialect::Xbase, Tables{}, "01");
    addHotel("H2", Dialect::Xbase, Tables{}, "02");
    addHotel("H3", Dialect::Xbase, Tables{}, "01");
    struct Case {
        bool budget, newBusiness, variant;
        int height;
    };
    for (const Case& c : {Case{false, false, false, 12}, Case{false, true, false, 16}, Case{true, false, false, 20},
                          Case{true, true, false, 24}, Case{false, false, true, 16}, Case{false, true, true, 20},
                          Case{true, false, true, 24}, Case{true, true, true, 28}}) {
        TwelveMonthOptions o;
        o.beginMonthText = "06";
        o.beginMonth = 6;
        o.paceMonthText = "06";
        o.paceMonth = 6;
        o.year = o.paceYear = 2010;
        o.showBudget = c.budget;
        o.lastYearActuals = c.variant;
        if (c.newBusiness) {
            o.newFrom = day(2010, 3, 1);
            o.newTo = day(2010, 3, 31);
        }
        unit.SelectedLocCodes = {"H1", "H2", "H3"};
        runTwelveMonthPace(unit, o, app);
        wb::Worksheet& s = lastSheet();
        auto text = [&](int r, int col) { return s.cells(r, col).value().toString(); };
        // Regions 01, 02, 01: three pages.
        EXPECT_EQ(s.hPageBreaks().size(), 3u);
        // After H1's block come a page break and 7 heading rows, so H2 starts at 7 + height + 7.
        const int second = 7 + c.height + 7;
        EXPECT_EQ(text(second, 1), "Hotel H2") << c.height;
        // Shading reaches column 15, the twelfth month, on each block's last row.
        EXPECT_EQ(s.cells(7 + c.height - 1, 15).interior().colorIndex(), 15);
        EXPECT_EQ(text(8, 1), "(actuals used prior to 06-2010)");
        // Last-year rows follow the on-books rows at offset 4, or at 12 with budget rows between.
        const int ly = 7 + (c.budget ? 12 : 4);
        EXPECT_EQ(text(ly + 1, 1), "(actuals used prior to 06-2009)");
        if (c.variant) {
            EXPECT_EQ(text(ly + 8, 2), "2009 Actual Rooms");
        }
        EXPECT_EQ(text(5, 4), "Jan-10");
        EXPECT_EQ(text(5, 15), "Dec-10");
        EXPECT_EQ(text(5, 16), "");
        // The last break opens the company page, whose caption is 5 rows below it.
        const int company = s.hPageBreaks().back() + 5;
        EXPECT_EQ(text(company, 1), "Company Totals");
        // Variant rows add 4 rows on the company page, moving the new-business captions from +25
        // to +29. The range is printed as mm/dd/yy.
        EXPECT_EQ(text(company + (c.variant ? 25 : 0), 2), c.variant ? "2009 Actual Rooms" : "");
        EXPECT_EQ(text(company + (c.variant ? 29 : 25), 1), "New Business Booked");
        EXPECT_EQ(text(company + (c.variant ? 30 : 26), 1), c.newBusiness ? "From 03/01/10 through 03/31/10" : "");
    }
    // Begin month 01: the "As Of" note and none on the on-the-books rows.
    TwelveMonthOptions o;
    o.beginMonthText = o.paceMonthText = "01";
    o.year = o.paceYear = 2010;
    unit.SelectedLocCodes = {"H1"};
    runTwelveMonthPace(unit, o, app);
    // With begin month 01, no month precedes the begin month, so there is no actuals note. Last
    // year's caption instead reads "(As Of 01-2009)" at row 12.
    EXPECT_EQ(lastSheet().cells(8, 1).value().toString(), "");
    EXPECT_EQ(lastSheet().cells(12, 1).value().toString(), "(As Of 01-2009)");

    // Regions 01, 02, 02: a page for 01 and one shared by both 02 hotels. With
    // "Sort By Hotel Name" no page starts between hotels, not even after two.
    addHotel("H4", Dialect::Xbase, Tables{}, "02");
    struct Sorted {
        bool byName;
        std::vector<int> breaks;  // the last one opens the company page
        int third;                // first row of the third block
        std::string a5;
    };
    // Unsorted, the region change breaks at 19, H2 and H4 share the next page (26 and 38), and the
    // company break is at 50. Sorted, the only break is the company page at 7 + 3 × 12 = 43, and
    // H4 follows at 31.
    for (const Sorted& c : {Sorted{false, {19, 50}, 38, "Region 01"}, Sorted{true, {43}, 31, ""}}) {
        o.sortByName = c.byName;
        unit.SelectedLocCodes = {"H1", "H2", "H4"};
        runTwelveMonthPace(unit, o, app);
        wb::Worksheet& s = lastSheet();
        EXPECT_EQ(s.hPageBreaks(), c.breaks) << c.byName;
        EXPECT_EQ(s.cells(c.third, 1).value().toString(), "Hotel H4") << c.byName;
        EXPECT_EQ(s.cells(5, 1).value().toString(), c.a5);
        EXPECT_EQ(s.cells(c.breaks.back() + 5, 1).value().toString(), "Company Totals");
    }
}

}  // namespace
}  // namespace reports::pace::testing
