// The forecast report's sheet: summary lines, detail lines, both layouts in one sheet.

#include <gtest/gtest.h>

#include "platform/core/clock.h"
#include "reports/forecast/forecast_sheet.h"
#include "reports/forecast/tests/forecast_fixture.h"
#include "reports/frame/excel/excel_output.h"

namespace reports::forecast::testing {
namespace {

ForecastRow hotel(const std::string& name) {
    ForecastRow r;
    r.name = name;
    r.code = name.substr(0, 2);
    r.people = {"Own", "Reg", "Rev", "Vp"};
    for (MonthFigures& m : r.months) {
        m = {100, 400, 10000, 100.0, 50, 4500, 90.0, 80, 8000, 100.0};
    }
    r.shortTerm = 2;
    r.midTerm = 1;
    r.longTerm = 1;
    r.lastUpdated = core::DateTime{day(2013, 10, 30), 0};
    return r;
}

class ForecastSheetTest : public ForecastFixture {
protected:
    // Writes the given rows for months starting November 2013 with the chosen layouts. It returns
    // the active sheet of the workbook most recently added to the screen, so each call reads the
    // workbook it has just produced.
    wb::Worksheet& write(const ForecastRows& rows, bool summary, bool details) {
        ForecastOptions o;
        o.beginMonth = "11";
        o.year = 2013;
        o.summary = summary;
        o.details = details;
        {
            ExcelOutput out(app);
            writeForecastSheet(out.sheet(), rows, forecastMonths(o), o);
        }
        return screen.workbooks.back()->activeSheet();
    }
    static core::Value at(wb::Worksheet& s, const std::string& cell) { return s.range(cell).value(); }
    static std::string text(wb::Worksheet& s, const std::string& cell) { return at(s, cell).toString(); }
    static double number(wb::Worksheet& s, const std::string& cell) { return at(s, cell).toDouble(); }

    // With the clock held at 5 November 2013, the details heading reads "Run Date: 11/05/13".
    core::FixedClock clock{day(2013, 11, 5)};
};

// Summary layout alone: the heading sits in E2 with G2 and A2 empty, column headings end in row 6,
// the first hotel takes row 7, and no panes are frozen.
TEST_F(ForecastSheetTest, SummaryLineAndHeading) {
    wb::Worksheet& s = write({hotel("Alpha")}, true, false);
    EXPECT_EQ(text(s, "E2"), "DERO Forecast Summary");
    EXPECT_TRUE(at(s, "G2").isNull());
    EXPECT_TRUE(at(s, "A2").isNull());
    EXPECT_FALSE(s.frozenAt());
    EXPECT_EQ(text(s, "A6"), "Last Updated");
    EXPECT_EQ(text(s, "N6"), "Stay");
    EXPECT_EQ(text(s, "M4"), "Next,");
    // Last Updated goes in as the date-time's serial number and is shown through a date-and-time
    // format.
    EXPECT_DOUBLE_EQ(number(s, "A7"), (core::DateTime{day(2013, 10, 30), 0}.serial()));
    EXPECT_EQ(s.range("A7").numberFormat(), "mm/dd/yy hh:mm AM/PM");
    EXPECT_EQ(text(s, "B7"), "Alpha");
    EXPECT_EQ(text(s, "F7"), "Vp");
    EXPECT_DOUBLE_EQ(number(s, "G7"), 2000);  // forecast 10,000 against budget 8,000
    // K divides OTB revenue 4500 by budget revenue 8000.
    EXPECT_DOUBLE_EQ(number(s, "K7"), 4500.0 / 8000.0);
    // N is short term over the three terms summed: 2 / (2 + 1 + 1) = 0.5.
    EXPECT_DOUBLE_EQ(number(s, "N7"), 0.5);
    EXPECT_EQ(s.range("I5").numberFormat(), "$#.00");
    EXPECT_EQ(s.range("I6").numberFormat(), "$#,##0_);[Red]($#,##0)");
    // Row 900 lies far past the data, so the currency format covers the column and not only the
    // written cells.
    EXPECT_EQ(s.range("E900").numberFormat(), "$#.00");
    EXPECT_EQ(s.columnWidth(4), 12);
    EXPECT_DOUBLE_EQ(s.pageSetup().leftMargin(), InchesToPoints(0.25));
    // Rows 1 to 6 repeat on every printed page.
    EXPECT_EQ(s.pageSetup().printTitleRows(), "$1:$6");
}

// Each case changes only the first month's budget and OTB revenue and the three terms. K is
// expected only where both revenues are positive. N keeps 0.5 only in the first case, where the
// terms stay at 2, 1 and 1.
TEST_F(ForecastSheetTest, SummaryQuotientsOnlyOverPositiveFigures) {
    struct Case {
        int64_t budget, otb;
        int64_t shortTerm, midTerm, longTerm;
        bool k;
        double n;
    };
    const Case cases[] = {
        {0, 4500, 2, 1, 1, false, 0.5},   // no budget: K untouched
        {8000, 0, 0, 0, 0, false, 0.0},   // nothing on the books; no stay figures
        {8000, -5, 3, 0, 0, false, 0.0},  // only short term
        {8000, 10, -3, 2, 1, true, 0.0},  // the three sum to 0: no division
        {8000, 10, -4, 2, 1, true, 0.0},  // a negative sum
    };
    ForecastRows rows;
    for (const Case& c : cases) {
        // Names run H0, H1 and so on, since rows grows by one per case.
        ForecastRow r = hotel("H" + std::to_string(rows.size()));
        r.months[0].budgetRevenue = c.budget;
        r.months[0].otbRevenue = c.otb;
        r.shortTerm = c.shortTerm;
        r.midTerm = c.midTerm;
        r.longTerm = c.longTerm;
        rows.push_back(r);
    }
    wb::Worksheet& s = write(rows, true, false);
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Case i lands on sheet row 7 + i, in the order given.
        const std::string line = std::to_string(7 + i);
        EXPECT_EQ(!at(s, "K" + line).isNull(), cases[i].k) << i;
        EXPECT_DOUBLE_EQ(number(s, "N" + line), cases[i].n) << i;
    }
}

// A default row stands for a line with no figures. The two equal names check that lines are never
// merged by name.
TEST_F(ForecastSheetTest, SummaryZeroRowAndHotelsOfTheSameName) {
    ForecastRow zero;
    zero.name = "Folder";
    ForecastRow first = hotel("Twin"), second = hotel("Twin");
    second.months[0].budgetRevenue = 1;
    wb::Worksheet& s = write({zero, first, second}, true, false);
    // A row with no figures still gets a line: C to F hold a single space, every figure is 0, and
    // K stays empty.
    EXPECT_EQ(text(s, "A7"), "");
    EXPECT_EQ(text(s, "B7"), "Folder");
    for (const char* c : {"C7", "D7", "E7", "F7"}) EXPECT_EQ(text(s, c), " ") << c;
    for (const char* c : {"G7", "H7", "I7", "J7", "L7", "M7", "N7"}) EXPECT_EQ(number(s, c), 0) << c;
    EXPECT_TRUE(at(s, "K7").isNull());
    // Each of two hotels of one name keeps its own line.
    EXPECT_EQ(text(s, "B8"), "Twin");
    // H is the first month's budget revenue: 8000 from hotel, and 1 for the second Twin.
    EXPECT_DOUBLE_EQ(number(s, "H8"), 8000);
    EXPECT_EQ(text(s, "B9"), "Twin");
    EXPECT_DOUBLE_EQ(number(s, "H9"), 1);
}

// Details layout alone: each hotel gets six labelled lines in G. Each month takes five columns: H
// to K for rooms, occupancy, ADR and revenue, then a fifth left empty. That puts the month names
// in J4, O4 and T4.
TEST_F(ForecastSheetTest, DetailLinesOfAHotel) {
    wb::Worksheet& s = write({hotel("Alpha")}, false, true);
    EXPECT_EQ(text(s, "G2"), "DERO Forecast Details");
    EXPECT_EQ(text(s, "A2"), "Run Date: 11/05/13");
    // The split falls at row 7, column 8, where the first hotel's figures begin.
    EXPECT_EQ(s.frozenAt(), std::make_optional(std::make_pair(7, 8)));
    EXPECT_EQ(s.pageSetup().zoom(), 90);
    const char* labels[] = {"Forecast", "OTB", "OTB %", "Budget", "Fore-Bud %", "OTB-Bud %"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(text(s, "G" + std::to_string(7 + i)), labels[i]);
        // style takes the row, then the column; column 7 is G.
        EXPECT_TRUE(s.style(7 + i, 7).bold);
    }
    EXPECT_EQ(text(s, "B7"), "Alpha");
    EXPECT_TRUE(at(s, "B8").isNull());  // A to F on the first line only
    // Rooms, occupancy, ADR, revenue per line of the first month (H..K).
    struct Cell {
        const char* cell;
        double value;
        const char* format;
    };
    const Cell cells[] = {
        {"H7", 100, "#,##0_);[Red](#,##0)"},      {"I7", 0.25, "0.0%_);[Red](0.0%)"},
        {"J7", 100, "$#.00"},                     {"K7", 10000, "$#,##0_);[Red]($#,##0)"},
        {"I8", 50.0 / 400, "0.0%_);[Red](0.0%)"}, {"H9", 0.5, "0.0%_);[Red](0.0%)"},
        {"J9", 0.9, "0.0%_);[Red](0.0%)"},        {"K9", 0.45, "0.0%_);[Red](0.0%)"},
        {"I10", 0.2, "0.0%_);[Red](0.0%)"},       {"H11", 100.0 / 80, "0.0%_);[Red](0.0%)"},
        {"K11", 1.25, "0.0%_);[Red](0.0%)"},      {"H12", 50.0 / 80, "0.0%_);[Red](0.0%)"},
        {"J12", 0.9, "0.0%_);[Red](0.0%)"},       {"P12", 4500.0 / 8000, "0.0%_);[Red](0.0%)"},
    };
    for (const Cell& c : cells) {
        EXPECT_DOUBLE_EQ(number(s, c.cell), c.value) << c.cell;
        EXPECT_EQ(s.range(c.cell).numberFormat(), c.format) << c.cell;
    }
    for (const char* c : {"I9", "I11", "I12", "L7", "Q7", "V7"}) EXPECT_TRUE(at(s, c).isNull()) << c;
    EXPECT_EQ(text(s, "J4"), "November");
    EXPECT_EQ(text(s, "O4"), "December");
    EXPECT_EQ(text(s, "T4"), "January");
    // Column L is shaded with colour index 15 even at row 500, far below any line.
    EXPECT_EQ(s.style(500, 12).interiorColorIndex, 15);
}

TEST_F(ForecastSheetTest, DetailsWithoutForecastRoomsAndHotelsInBlocks) {
    ForecastRow empty = hotel("Beta");
    for (MonthFigures& m : empty.months) m.forecastRooms = 0;
    // Blocks of six lines follow one another, with one empty row between different names. Alpha
    // fills 7 to 12, 13 is empty, Beta fills 14 to 19, the second Beta runs straight on at 20 to
    // 25, 26 is empty, and Gamma starts at 27.
    wb::Worksheet& s = write({hotel("Alpha"), empty, hotel("Beta"), hotel("Gamma")}, false, true);
    EXPECT_EQ(text(s, "B7"), "Alpha");
    EXPECT_EQ(text(s, "B14"), "Beta");
    EXPECT_EQ(text(s, "B20"), "Beta");  // the same name follows directly
    EXPECT_EQ(text(s, "B27"), "Gamma");
    EXPECT_TRUE(at(s, "G13").isNull());
    // Forecast rooms 0: occupancy of "Forecast", rooms of "OTB %" and "Fore-Bud %" stay empty, formatted.
    for (const char* c : {"I14", "H16", "H18"}) {
        EXPECT_TRUE(at(s, c).isNull()) << c;
        EXPECT_EQ(s.range(c).numberFormat(), "0.0%_);[Red](0.0%)") << c;
    }
}

// Both layouts: the summary as it stands alone, then the details as they stand
// alone moved below it (one empty row after the last summary line), cell by cell.
TEST_F(ForecastSheetTest, BothLayoutsStackSummaryThenDetails) {
    const ForecastRows rows = {hotel("Alpha"), hotel("Beta")};
    wb::Worksheet& summary = write(rows, true, false);
    wb::Worksheet& details = write(rows, false, true);
    wb::Worksheet& both = write(rows, true, true);
    // Two hotels fill summary rows 7 and 8. detailRows = 7 + 2 × 6 + 1 = 20, so details rows 1 to
    // 20 are matched against rows 9 to 28 of the combined sheet.
    const int lastLine = 8, detailRows = 7 + 2 * 6 + 1;
    // Compares one cell of each sheet by text, number format, bold, font size, alignment and
    // shading; the message names the row in b.
    auto same = [](wb::Worksheet& a, int ra, wb::Worksheet& b, int rb, int c) {
        const wb::CellStyle x = a.style(ra, c), y = b.style(rb, c);
        const std::string where = "row " + std::to_string(rb) + " column " + std::to_string(c);
        EXPECT_EQ(a.value(ra, c).toString(), b.value(rb, c).toString()) << where;
        EXPECT_EQ(a.cells(ra, c).numberFormat(), b.cells(rb, c).numberFormat()) << where;
        EXPECT_EQ(x.bold, y.bold) << where;
        EXPECT_EQ(x.fontSize, y.fontSize) << where;
        EXPECT_EQ(x.horizontalAlignment, y.horizontalAlignment) << where;
        EXPECT_EQ(x.interiorColorIndex, y.interiorColorIndex) << where;
    };
    // Columns 1 to 22 are A to V, the full span of the details' three months.
    for (int c = 1; c <= 22; ++c) {
        for (int r = 1; r <= lastLine; ++r) same(summary, r, both, r, c);
        for (int r = 1; r <= detailRows; ++r) same(details, r, both, lastLine + r, c);
    }
    // Each detail address moves down by lastLine = 8: G2 becomes G10, B7 becomes B15, and B14
    // becomes B22.
    EXPECT_EQ(text(both, "G10"), "DERO Forecast Details");
    EXPECT_EQ(text(both, "B15"), "Alpha");
    EXPECT_EQ(text(both, "B22"), "Beta");
    // The sheet's columns fit the wider layout of each column.
    const std::pair<int, double> widths[] = {{4, 12}, {8, 12}, {12, 12}, {15, 9}, {17, 0.5}, {21, 10}};
    for (const auto& [column, width] : widths) EXPECT_EQ(both.columnWidth(column), width) << column;
    // The freeze stays at row 7, column 8, as in the details alone, and is not shifted by the
    // summary rows.
    EXPECT_EQ(both.frozenAt(), std::make_optional(std::make_pair(7, 8)));
}

TEST_F(ForecastSheetTest, NeitherLayoutLeavesTheSheetBlank) {
    // With neither flag set, no heading, date or hotel cell is written.
    wb::Worksheet& none = write({hotel("Alpha")}, false, false);
    for (const char* c : {"A2", "E2", "G2", "B7", "A6"}) EXPECT_TRUE(at(none, c).isNull()) << c;
}

TEST_F(ForecastSheetTest, DetailsWithoutHotelsStillNameTheMonths) {
    // With no hotels, the column headings and month names are still written and row 7 stays empty.
    wb::Worksheet& s = write({}, false, true);
    EXPECT_EQ(text(s, "H6"), "Rooms");
    EXPECT_TRUE(at(s, "B7").isNull());
    EXPECT_EQ(text(s, "J4"), "November");
}

}  // namespace
}  // namespace reports::forecast::testing
