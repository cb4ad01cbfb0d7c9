// The worksheet read back: block and page positions, headings, captions, the
// two layouts' value rows, red variances and the company page.

#include <gtest/gtest.h>

#include "platform/workbook/workbook.h"
#include "reports/annual/annual_sheet.h"
#include "reports/annual/annual_totals.h"
#include "session/my_globals.h"

namespace reports::annual {
namespace {

using M = Measure;

// Globals such as the region list are reset before and after each test, so a test that sets
// RegionList leaves nothing behind. Periods are the 2009 calendar months with suffix "09".
class AnnualSheet : public ::testing::Test {
protected:
    void SetUp() override {
        MyGlobals::ResetAll();
        data.periods = calendarMonths(2009);
        data.yearSuffix = "09";
    }
    void TearDown() override { MyGlobals::ResetAll(); }

    // Raises hotelCount along with each added row; the sheet is written from these rows and the
    // count.
    HotelRow& hotel(const std::string& name, const std::string& region) {
        ++data.hotelCount;
        return data.addRow(name, region, "0");
    }
    // Figures are completed before the sheet is written, so the year cells and the company totals
    // exist when the sheet reads them.
    wb::Worksheet& write() {
        completeFigures(data);
        writeAnnualSheet(sheet, data, options);
        return sheet;
    }
    std::string text(int r, int c) { return sheet.value(r, c).toString(); }
    double number(int r, int c) { return sheet.value(r, c).toDouble(); }
    // Tests the font colour only; cells that show red through their number format alone read as
    // not red here.
    bool red(int r, int c) { return sheet.style(r, c).fontColor == wb::xl::Red; }

    AnnualData data;
    AnnualOptions options;
    wb::Workbook book;
    wb::Worksheet& sheet = book.activeSheet();
};

// Blocks are 12 rows apart (7, 19, 31), and each ends with a shaded spacer, such as row 18. After
// three blocks, the break at 43 starts page two. That page has its run date, title and captions on
// rows 44 to 46, and the region's TOTALS heading on row 48. The fourth hotel follows on row 50.
TEST_F(AnnualSheet, FourHotelsOfOneRegionFillThreeBlocksAPage) {
    for (const char* name : {"One", "Two", "Three", "Four"}) hotel(name, "1");
    write();
    EXPECT_EQ(text(7, 1), "One");
    EXPECT_EQ(text(19, 1), "Two");
    EXPECT_EQ(text(31, 1), "Three");
    EXPECT_EQ(text(50, 1), "Four");
    EXPECT_EQ(text(7, 2), "Rooms");
    EXPECT_EQ(text(17, 2), "Variance ADR");
    EXPECT_EQ(sheet.style(18, 1).interiorColorIndex, 15);
    EXPECT_EQ(sheet.style(18, 15).interiorColorIndex, 15);
    EXPECT_EQ(text(44, 1).rfind("Run Date: ", 0), 0u);
    EXPECT_EQ(text(44, 7), "Annual Report By Month");
    // The page's title row holds its title's font whole.
    EXPECT_GE(sheet.rowHeight(44), wb::rowHeightForFont(sheet.cells(44, 7).font().size()));
    EXPECT_GT(sheet.cells(44, 7).font().size(), 11);
    EXPECT_EQ(text(45, 7), "Actual + Net Rooms");
    EXPECT_EQ(text(46, 7), "Tentative + Definite");
    EXPECT_EQ(text(48, 1), "Region 1");
    EXPECT_EQ(text(48, 3), "TOTALS");
    const std::vector<int> breaks = sheet.hPageBreaks();
    ASSERT_GE(breaks.size(), 1u);
    EXPECT_EQ(breaks[0], 43);
    EXPECT_EQ(sheet.columnWidth(1), 22);
    EXPECT_EQ(sheet.columnWidth(2), 11);
    EXPECT_EQ(sheet.columnWidth(3), 9);
    EXPECT_EQ(sheet.columnWidth(20), 8);
    EXPECT_EQ(sheet.style(7, 4).fontSize, 8);
    EXPECT_EQ(sheet.style(15, 2).horizontalAlignment, wb::xl::Right);
    EXPECT_EQ(sheet.pageSetup().zoom(), 90);
}

// After two blocks, region 2 breaks the page at row 31. Its header puts West at row 36 and its
// first block at row 38. The first page's region caption on row 5 is filled in last, in blue.
TEST_F(AnnualSheet, ANewRegionStartsAPageAndTheListCaptionsIt) {
    MyGlobals::RegionList = {{"1", "East"}, {"2", "West"}};
    hotel("One", "1");
    hotel("Two", "1");
    hotel("Three", "2");
    write();
    EXPECT_EQ(text(31, 1), "");
    EXPECT_EQ(sheet.hPageBreaks().front(), 31);
    EXPECT_EQ(text(36, 1), "West");
    EXPECT_EQ(text(38, 1), "Three");
    EXPECT_EQ(text(5, 1), "East");  // the first page's header, written last
    EXPECT_EQ(sheet.style(5, 1).fontColor, wb::xl::Blue);
}

// Without a region list, the code itself is shown after "Region". With the list, the test expects
// "02" to find West. Codes absent from the list, including "0" and "N", fall back to "Region" plus
// the code.
TEST_F(AnnualSheet, RegionCaptions) {
    EXPECT_EQ(regionCaption("2"), "Region 2");
    MyGlobals::RegionList = {{"1", "East"}, {"2", "West"}};
    EXPECT_EQ(regionCaption("02"), "West");
    EXPECT_EQ(regionCaption("3"), "Region 3");
    EXPECT_EQ(regionCaption("0"), "Region 0");
    EXPECT_EQ(regionCaption("N"), "Region N");
}

// In sorted mode, the region caption goes on the row under each hotel's name, and page headings
// carry no region. With printActuals, the title reads as slippage and the third line of a block is
// labelled Actual Rms.
TEST_F(AnnualSheet, SortedModeCaptionsEachBlockAndSharesPages) {
    options.sortByName = true;
    options.printActuals = true;
    hotel("A", "1");
    hotel("B", "2");
    hotel("C", "3");
    hotel("D", "1");
    write();
    EXPECT_EQ(text(19, 1), "B");
    EXPECT_EQ(text(20, 1), "Region 2");
    EXPECT_EQ(text(8, 1), "Region 1");
    EXPECT_EQ(text(48, 1), "");  // sorted headings carry no region and no slippage
    EXPECT_EQ(text(45, 7), "Actual + Net Rooms");
    EXPECT_EQ(text(2, 7), "Net vs Actual - Slippage");
    EXPECT_EQ(text(5, 1), "");
    EXPECT_EQ(text(11, 2), "Actual Rms");
}

// Three hotels fill page one, so the company page starts after the single break at 43. Its January
// rooms are 3 × 10 = 30. The variance is 30 - 50 = -20 because only the first hotel has a
// comparison of 50. That variance is red only through its number format, not its font.
TEST_F(AnnualSheet, CompanyPageFollowsThreeHotelsOnANewPage) {
    for (const char* name : {"One", "Two", "Three"}) hotel(name, "1")[M::DefiniteRooms][1] = 10;
    data.rows[0][M::CompareRooms][1] = 50;
    write();
    EXPECT_EQ(sheet.hPageBreaks(), std::vector<int>{43});
    EXPECT_EQ(text(44, 1).rfind("Run Date: ", 0), 0u);
    EXPECT_EQ(text(48, 1), "Company Totals");
    EXPECT_EQ(text(50, 1), "Totals-All Properties-3");
    EXPECT_EQ(sheet.style(50, 1).horizontalAlignment, wb::xl::Right);
    const std::vector<std::pair<int, std::string>> labels = {
        {50, "Rooms"},      {51, "Revenue"},    {52, "ADR"},          {54, "Budget Rms"},
        {55, "Budget Rev"}, {56, "Budget ADR"}, {58, "Variance Rms"}, {59, "Variance Rev"}};
    for (const auto& [row, label] : labels) EXPECT_EQ(text(row, 2), label) << row;
    EXPECT_EQ(number(50, 4), 30);
    EXPECT_EQ(number(58, 4), -20);
    EXPECT_FALSE(red(58, 4));  // the company page is red through its format only
    EXPECT_EQ(sheet.cells(58, 22).numberFormat(), "#,##0_);[Red](#,##0)");
    EXPECT_EQ(text(60, 2), "");
    EXPECT_EQ(text(5, 3), "TOTALS");
}

// Moving period 1's start to 2008-12-28 still gives "Jan-09", because captions follow the middle
// of the period. They are written as text rather than dates.
TEST_F(AnnualSheet, PeriodCaptionsStayTextAndFollowTheMiddleOfThePeriod) {
    hotel("One", "1");
    data.periods.start[1] = core::Date::fromYmd(2008, 12, 28);
    write();
    const core::Value jan = sheet.value(5, 4);
    ASSERT_TRUE(jan.isString());
    EXPECT_EQ(jan.toString(), "Jan-09");
    EXPECT_EQ(text(5, 15), "Dec-09");
}

// February's variance is 120 - 150 = -30, which is red in column 5. March's is 90 - 90 = 0, which
// is not red. The year column 3 also shows red because its total variance is -30.
TEST_F(AnnualSheet, VariancesBelowZeroAreRed) {
    HotelRow& h = hotel("One", "1");
    h[M::DefiniteRooms][2] = 120;
    h[M::CompareRooms][2] = 150;
    h[M::DefiniteRooms][3] = 90;
    h[M::CompareRooms][3] = 90;
    write();
    EXPECT_EQ(text(15, 2), "Variance Rms");
    EXPECT_EQ(number(15, 5), -30);
    EXPECT_TRUE(red(15, 5));
    EXPECT_EQ(number(15, 6), 0);
    EXPECT_FALSE(red(15, 6));
    EXPECT_TRUE(red(15, 3));  // the year
    EXPECT_EQ(sheet.cells(17, 4).numberFormat(), "#,##0.00_);[Red](#,##0.00)");
}

// Totals add definites to tentatives: rooms are 10 + 5 = 15 and revenue is 0 + (-50) = -50. This
// layout has no variance rows, so the negative revenue is not red and the rows keep the General
// format.
TEST_F(AnnualSheet, SeparateLayoutShowsDefinitesTentativesAndTotals) {
    options.separateLayout = true;
    HotelRow& h = hotel("One", "1");
    h[M::DefiniteRooms][1] = 10;
    h[M::TentativeRooms][1] = 5;
    h[M::TentativeRevenue][1] = -50;
    write();
    const std::vector<std::pair<int, std::string>> labels = {
        {7, "Definite Rms"}, {8, "Revenue"},       {9, "ADR"},        {11, "Tentative Rms"},
        {12, "Tentative Rev"}, {13, "Tentative ADR"}, {15, "Total Rms"}, {16, "Total Rev"}, {17, "Total ADR"}};
    for (const auto& [row, label] : labels) EXPECT_EQ(text(row, 2), label) << row;
    EXPECT_EQ(number(15, 4), 15);
    EXPECT_EQ(number(16, 4), -50);
    EXPECT_FALSE(red(16, 4));
    EXPECT_EQ(sheet.cells(7, 4).numberFormat(), "General");
    EXPECT_EQ(text(18, 2), "");
    EXPECT_EQ(sheet.style(18, 1).interiorColorIndex, 15);
}

// With no hotels, the heading still comes first and the page breaks at row 7. The company page
// follows with a count of 0 and zero totals, and row 5 keeps its period captions but no region.
TEST_F(AnnualSheet, NoHotelsGiveHeadingAndACompanyPageOfZeros) {
    write();
    EXPECT_EQ(text(1, 7), "Annual Report By Month");
    EXPECT_EQ(sheet.hPageBreaks(), std::vector<int>{7});
    EXPECT_EQ(text(14, 1), "Totals-All Properties-0");
    EXPECT_EQ(number(14, 3), 0);
    EXPECT_EQ(text(5, 1), "");
    EXPECT_EQ(text(5, 4), "Jan-09");
}

}  // namespace
}  // namespace reports::annual
