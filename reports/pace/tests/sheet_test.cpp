// The pace sheet: blocks, pages, headings and red variances.
#include <gtest/gtest.h>

#include "platform/core/clock.h"
#include "platform/workbook/application.h"
#include "platform/workbook/constants.h"
#include "reports/pace/pace_sheet.h"
#include "session/my_globals.h"

namespace reports::pace {
namespace {

core::Date day(int y, int m, int d) { return core::Date::fromYmd(y, m, d); }

// MyGlobals::RegionList is global; clearing it before and after each test keeps one test's region
// names out of the next.
class PaceSheetTest : public ::testing::Test {
protected:
    void SetUp() override { MyGlobals::RegionList.clear(); }
    void TearDown() override { MyGlobals::RegionList.clear(); }

    // Each hotel has on-books definites of rooms in month 1, and last-year definites of 10 in
    // month 1 and 3 in month 2. Its variances are therefore rooms − 10, then −3, then 0.
    HotelPace hotel(const std::string& name, const std::string& region, int64_t rooms = 10) {
        HotelPace h(shape, {name, name, region, ""});
        h.onBooks.definite.add(1, rooms, 1000);
        h.lastYear.definite.add(1, 10, 1000);
        h.lastYear.definite.add(2, 3, 300);
        h.settle(false);
        return h;
    }
    // Eighteen month starts, 30 days apart from 28 December 2009. The new-business range text is
    // printed as given.
    PaceSheet sheet(bool budget, bool newBusiness) {
        PaceSheet s;
        s.texts.showBudget = budget;
        s.texts.newBusinessRows = newBusiness;
        s.texts.newBusinessRange = "From 3/1/2010 through 3/31/2010";
        for (int m = 0; m < 18; ++m) s.texts.monthStarts.push_back(day(2009, 12, 28).addDays(30 * m));
        return s;
    }
    // Every call adds a fresh workbook, so several sheets in one test do not overwrite each other.
    wb::Worksheet& write(const PaceSheet& s, const std::vector<HotelPace>& hotels, const CompanyPace* c = nullptr) {
        wb::Worksheet& ws = app.workbooks().add().activeSheet();
        writePaceSheet(ws, s, hotels, c);
        return ws;
    }
    static std::string text(wb::Worksheet& ws, int r, int c) { return ws.cells(r, c).value().toString(); }

    PaceShape shape = PaceShape::accounting18();
    wb::Application app;
    core::FixedClock clock{day(2010, 3, 15)};
};

// A block is 12 rows, plus 4 with new-business rows and 8 with budget rows. Blocks start at row 7,
// the next hotel follows directly, and each block's last row is shaded with colour index 15.
// Budget rows push the last-year caption from offset 4 to 12.
TEST_F(PaceSheetTest, BlockHeightsAndRows) {
    struct Case {
        bool budget, newBusiness;
        int height, lastYearRow;
    };
    for (const Case& c : {Case{false, false, 12, 4}, Case{false, true, 16, 4}, Case{true, false, 20, 12},
                          Case{true, true, 24, 12}}) {
        PaceSheet s = sheet(c.budget, c.newBusiness);
        EXPECT_EQ(blockHeight(s.texts), c.height);
        wb::Worksheet& ws = write(s, {hotel("A", "01"), hotel("B", "01")});
        EXPECT_EQ(text(ws, 7, 1), "A");
        EXPECT_EQ(text(ws, 7 + c.height, 1), "B") << c.height;
        EXPECT_EQ(ws.cells(7 + c.height - 1, 1).interior().colorIndex(), 15);
        EXPECT_EQ(text(ws, 7 + c.lastYearRow, 1), "Same Time Last Year");
        // The rooms variance row sits four rows below the last-year caption.
        EXPECT_EQ(text(ws, 7 + c.lastYearRow + 4, 2), "Variance Rms");
        if (c.budget) {
            EXPECT_EQ(text(ws, 11, 2), "Budget Rms");
        }
        if (c.newBusiness) {
            EXPECT_EQ(text(ws, 7 + c.lastYearRow + 8, 1), "New Business Booked");
            EXPECT_EQ(text(ws, 7 + c.lastYearRow + 9, 1), "From 3/1/2010 through 3/31/2010");
        }
    }
}

// With 12-row blocks, two hotels fill a page: A at 7, B at 19, then a break at 31. After 7 heading
// rows C starts at 38; the next break is at 62 and E starts at 69.
TEST_F(PaceSheetTest, PagesOfTwoHotelsAndRegionChanges) {
    std::vector<HotelPace> five;
    for (const char* n : {"A", "B", "C", "D", "E"}) five.push_back(hotel(n, "01"));
    wb::Worksheet& ws = write(sheet(false, false), five);
    EXPECT_EQ(ws.hPageBreaks(), (std::vector<int>{31, 62}));
    EXPECT_EQ(text(ws, 38, 1), "C");
    EXPECT_EQ(text(ws, 69, 1), "E");
    EXPECT_EQ(text(ws, 32, 7), "Rooms Pace Report");
    // The page's title row holds its title's font whole.
    EXPECT_GE(ws.rowHeight(32), wb::rowHeightForFont(ws.cells(32, 7).font().size()));
    EXPECT_GT(ws.cells(32, 7).font().size(), 11);

    // A region change starts a new page right after the block. B's page breaks at 19, and its
    // region name goes on that page's row 5, 19 + 5 = 24. Code 07 has no entry, so "Region 07" is
    // printed.
    MyGlobals::RegionList = {{"01", "East"}, {"02", "Central"}};
    wb::Worksheet& regions = write(sheet(false, false), {hotel("A", "01"), hotel("B", "02"), hotel("C", "02"),
                                                         hotel("D", "07")});
    EXPECT_EQ(regions.hPageBreaks(), (std::vector<int>{19, 50}));
    EXPECT_EQ(text(regions, 5, 1), "East");
    EXPECT_EQ(text(regions, 24, 1), "Central");
    EXPECT_EQ(text(regions, 55, 1), "Region 07");  // not in the list
    EXPECT_EQ(regions.cells(24, 1).font().color(), wb::xl::Blue);

    // Sorted by name, no page starts for a region. Row 5 shows no region and shows "TOTALS" in
    // column 3, and pages still break after two hotels, at 31.
    PaceSheet sorted = sheet(false, false);
    sorted.texts.sortByName = true;
    wb::Worksheet& byName = write(sorted, {hotel("A", "01"), hotel("B", "02"), hotel("C", "02")});
    EXPECT_EQ(byName.hPageBreaks(), (std::vector<int>{31}));
    EXPECT_EQ(text(byName, 5, 1), "");
    EXPECT_EQ(text(byName, 5, 3), "TOTALS");
    // Page 2's heading at 31 + 5 = 36 still shows the region of its first hotel.
    EXPECT_EQ(text(byName, 36, 1), "Central");
}

// Month m sits in column 3 + m, with column 3 holding the total. Cells show the heading without
// the apostrophe that monthHeading puts first; a null date gives "'Jan-00".
TEST_F(PaceSheetTest, HeadingsTextsAndRedVariances) {
    HotelPace h = hotel("A", "01", 7);
    h.lastYearMark = "Y";
    wb::Worksheet& ws = write(sheet(false, false), {h});
    EXPECT_EQ(text(ws, 5, 4), "Jan-10");  // starts 28 December 2009
    EXPECT_EQ(text(ws, 5, 21), monthHeading(day(2009, 12, 28).addDays(30 * 17)).substr(1));
    EXPECT_EQ(monthHeading({}), "'Jan-00");
    EXPECT_EQ(text(ws, 11, 1), "Same Time Last Year (calced)");
    // Rooms variance: month 1 is 7 - 10, month 2 is 0 - 3, month 3 is 0.
    EXPECT_EQ(ws.cells(15, 4).value().toDouble(), -3);
    EXPECT_EQ(ws.cells(15, 4).font().color(), wb::xl::Red);
    EXPECT_EQ(ws.cells(15, 6).value().toDouble(), 0);
    EXPECT_NE(ws.cells(15, 6).font().color(), wb::xl::Red);
    // The total variance, −3 + −3 = −6, is shown red through the number format, not the font
    // colour.
    EXPECT_EQ(ws.cells(15, 3).value().toDouble(), -6);
    EXPECT_EQ(ws.cells(15, 3).numberFormat(), "#,##0_);[Red](#,##0)");
    EXPECT_EQ(ws.cells(9, 4).numberFormat(), "#.00");
    EXPECT_EQ(ws.pageSetup().zoom(), 83);
}

// The company adds A twice and B once. B's last year is replaced by empty lines and settled again,
// so only the two A entries count as having last year.
TEST_F(PaceSheetTest, CompanyPageCaptionsAndNoHotels) {
    CompanyPace c(shape);
    HotelPace withLastYear = hotel("A", "01"), without = hotel("B", "01");
    without.lastYear = StatusLines(shape.width);
    without.settle(false);
    for (const HotelPace* h : {&withLastYear, &withLastYear, &without}) c.add(*h);
    c.settle();
    PaceSheet s = sheet(false, false);
    s.texts.company = PaceSheetTexts::Company::Totals;
    wb::Worksheet& ws = write(s, {withLastYear, withLastYear, without}, &c);
    // Hotels at 7, 19; page 2 at 31 (block 38); company page from 50.
    EXPECT_EQ(ws.hPageBreaks(), (std::vector<int>{31, 50}));
    EXPECT_EQ(text(ws, 55, 1), "Company Totals");
    EXPECT_EQ(text(ws, 57, 1), "Totals-All Properties-3");
    EXPECT_EQ(text(ws, 61, 2), "Budget Rms");
    EXPECT_EQ(text(ws, 69, 1), "Properties w/Same Time Last Yr - 2");
    EXPECT_EQ(text(ws, 73, 1), "Same Time Last Year - 2");
    // Comparable on-books is 10 + 10 = 20; all properties give 30.
    EXPECT_EQ(ws.cells(69, 4).value().toDouble(), 20);
    EXPECT_EQ(ws.cells(57, 4).value().toDouble(), 30);
    // Month 2 variance is 0 − (3 + 3) = −6, and on the company page it is not coloured red.
    EXPECT_EQ(ws.cells(77, 5).value().toDouble(), -6);
    EXPECT_NE(ws.cells(77, 5).font().color(), wb::xl::Red);

    // With no hotels, only the title at row 1 is written: no block and no page break.
    wb::Worksheet& empty = write(s, {}, &c);
    EXPECT_EQ(text(empty, 1, 7), "Rooms Pace Report");
    EXPECT_EQ(text(empty, 5, 3), "");
    EXPECT_TRUE(empty.hPageBreaks().empty());
}

}  // namespace
}  // namespace reports::pace
