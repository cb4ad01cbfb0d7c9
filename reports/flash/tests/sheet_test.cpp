// The flash workbook from work tables made here: layout with and without the
// catering block, sheet rows per sales-id run with hotel and region spacing,
// quotients, red figures, headings and the spacer shading; both report styles.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "reports/flash/flash_sheet.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/screen.h"

namespace reports::flash {
namespace {

core::Date day(int y, int m, int d) { return core::Date::fromYmd(y, m, d); }

FlashRow personRow(const std::string& region, const std::string& hotel, const std::string& sid) {
    FlashRow r;
    r.region = region;
    r.hotelCode = hotel;
    r.hotelName = hotel;
    r.salesId = sid;
    r.salesName = "Name " + sid;
    return r;
}

// write() loads the given rows into a fresh grid and writes them inside a block, so the
// ExcelOutput is gone before the sheet is read back. It stores writeFlashSheet's returned last row
// in last and returns the newest workbook's active sheet.
class FlashSheetTest : public ::testing::Test {
protected:
    void SetUp() override { installed_ = std::make_unique<ScreenOverride>(screen); }

    wb::Worksheet& write(const std::vector<FlashRow>& rows, const FlashSheetStyle& style = kFlashRep1Style) {
        FlashGrid grid;
        grid.rows() = rows;
        {
            ExcelOutput out(app);
            last = writeFlashSheet(out, grid, period, options, style);
        }
        return screen.workbooks.back()->activeSheet();
    }
    // The tests treat interior color index 15 as the spacer shading.
    bool grey(wb::Worksheet& s, int row, int col) { return s.style(row, col).interiorColorIndex == 15; }
    std::string text(wb::Worksheet& s, const char* cell) { return s.range(cell).value().toString(); }

    // The first quarter of 2010, three months, which matches the "01/01/10 - 03/31/10" text in A3.
    FlashPeriod period{day(2010, 1, 1), day(2010, 3, 31), 3};
    FlashSheetOptions options;
    HeadlessScreen screen;
    wb::Application app;
    int last = 0;

private:
    std::unique_ptr<ScreenOverride> installed_;
};

// With hidePoints, columns M through Q (13 to 17) are hidden. Column numbers count from A = 1: Y =
// 25, AA = 27, AC = 29, AO = 41 and AR = 44. The freeze at (6, 7) matches the saved file's
// top-left cell G6.
TEST_F(FlashSheetTest, LayoutWithoutCatering) {
    options.hidePoints = true;
    wb::Worksheet& s = write({});
    EXPECT_EQ(text(s, "A2"), "Sales Results Flash Report");
    EXPECT_EQ(text(s, "A3"), "Date Range: 01/01/10 - 03/31/10");
    EXPECT_EQ(text(s, "A4"), "Status: Definite");
    EXPECT_EQ(text(s, "AD2"), "GROUP CONSUMPTION");
    EXPECT_EQ(text(s, "AI3"), "Group Actuals");
    EXPECT_EQ(text(s, "AO1"), "New Accounts");
    EXPECT_EQ(text(s, "AQ1"), "New Contacts Existing Accts");
    EXPECT_EQ(text(s, "AO2"), "");
    EXPECT_TRUE(s.mergeArea(1, 41).has_value());  // AO1:AO5
    EXPECT_FALSE(s.mergeArea(2, 41).has_value() && s.mergeArea(2, 41)->top == 2);
    EXPECT_EQ(s.mergeArea(2, 19)->right, 28);  // S2:AB2
    EXPECT_EQ(s.columnWidth(27), 5);            // AA: the later width wins
    EXPECT_EQ(s.columnWidth(29), 0.5);          // AC
    EXPECT_EQ(s.columnWidth(41), 3);            // AO
    EXPECT_EQ(s.columnWidth(44), 0.5);          // AR
    EXPECT_EQ(s.text(s.style(6, 25).numberFormat), "$#.00");  // Y over "#,##0"
    for (int c = 13; c <= 17; ++c) EXPECT_TRUE(s.columnHidden(c)) << c;
    EXPECT_EQ(s.rowHeight(100), 12.75);
    EXPECT_GE(s.rowHeight(2), wb::rowHeightForFont(s.style(2, 1).fontSize));  // the title's row holds it whole
    EXPECT_EQ(s.style(3, 1).fontSize, 10);
    // Formats stay on the rows they name, whatever merged headings they cross.
    EXPECT_EQ(s.text(s.style(6, 26).numberFormat), "#,##0");  // Z
    EXPECT_EQ(s.text(s.style(6, 27).numberFormat), "");  // AA: general
    EXPECT_EQ(s.style(4, 7).horizontalAlignment, wb::xl::Center);
    EXPECT_EQ(s.style(5, 8).horizontalAlignment, wb::xl::Right);
    EXPECT_FALSE(s.style(5, 14).bold);
    ASSERT_TRUE(s.frozenAt());
    EXPECT_EQ(*s.frozenAt(), (std::pair<int, int>{6, 7}));
    const wb::PageSetup& p = s.pageSetup();
    EXPECT_EQ(p.orientation(), wb::xl::Landscape);
    EXPECT_EQ(p.paperSize(), wb::xl::PaperLetter);
    EXPECT_EQ(p.zoom(), 75);
    EXPECT_EQ(p.printTitleRows(), "$1:$5");
    // An empty table: headings and formats only; the closing row two rows under row 7.
    EXPECT_EQ(last, 7);
    // Rows 8 and 9 are shaded, with row 9 thin at height 5. The shading ends at AR (44) and not AS
    // (45), and row 10 is plain again.
    EXPECT_TRUE(grey(s, 8, 8));
    EXPECT_FALSE(grey(s, 10, 8));
    EXPECT_EQ(s.rowHeight(9), 5);
    EXPECT_TRUE(grey(s, 9, 44));
    EXPECT_FALSE(grey(s, 9, 45));
}

// Catering inserts its block at AO and pushes New Accounts to AV. The shaded closing row then
// reaches AY (51), and AR, part of catering now, loses its spacer shading.
TEST_F(FlashSheetTest, LayoutWithCateringAndTransient) {
    options.catering = true;
    options.transient = true;
    options.status = {true, true, true};
    options.callTotalsHeadingOff = false;
    wb::Worksheet& s = write({});
    EXPECT_EQ(text(s, "A4"), "Status: Definite, Tentative, Prospect");
    EXPECT_EQ(text(s, "AD2"), "GROUP/TRANSIENT CONSUMPTION");
    EXPECT_EQ(text(s, "AD3"), "Group/Transient Actuals");
    EXPECT_EQ(text(s, "AO2"), "CATERING PRODUCTION");
    EXPECT_EQ(text(s, "AO4"), "Revenue");
    EXPECT_EQ(text(s, "AV1"), "New Accounts");
    EXPECT_EQ(text(s, "AT5"), "Total");
    EXPECT_EQ(text(s, "G3"), "TOTAL");
    EXPECT_EQ(s.columnWidth(41), 5);
    EXPECT_EQ(s.columnWidth(51), 0.5);
    EXPECT_FALSE(s.columnHidden(14));
    EXPECT_TRUE(grey(s, 2, 47));   // AU
    EXPECT_TRUE(grey(s, 9, 51));   // closing row to AY
    EXPECT_FALSE(grey(s, 2, 44));  // AR is catering now
}

// Words appear only when Definite is ticked. Without Definite the line is empty, even when
// Tentative and Prospect are both ticked.
TEST_F(FlashSheetTest, StatusLineWordsOnlyBehindDefinite) {
    struct Case {
        StatusBoxes boxes;
        const char* text;
    } cases[] = {{{true, false, true}, "Definite, Prospect"}, {{false, true, true}, ""}, {{false, false, false}, ""}};
    for (const Case& c : cases) EXPECT_EQ(statusText(c.boxes), c.text);
}

// Alpha takes rows 7 and 8. For the first style with formatting, a thin grey row (10) separates
// hotels, Beta sits at 11, a full-height grey band (13) separates regions and Gamma lands at 16.
// The second style puts each of these one row earlier. removeFormatting drops the thin row (thin 0
// skips that check), so Beta follows at 9 in both styles. last always equals Gamma's row.
TEST_F(FlashSheetTest, HotelAndRegionSpacing) {
    const std::vector<FlashRow> rows = {personRow("1", "Alpha", "A1"), personRow("1", "Alpha", "A2"),
                                        personRow("1", "Beta", "B1"), personRow("2", "Gamma", "C1")};
    struct Case {
        const FlashSheetStyle* style;
        bool removeFormatting;
        int beta, thin, band, gamma;
    } cases[] = {
        {&kFlashRep1Style, false, 11, 10, 13, 16},
        {&kFlashRep1Style, true, 9, 0, 11, 14},
        {&kFlashRep2Style, false, 10, 9, 12, 15},
        {&kFlashRep2Style, true, 9, 0, 11, 14},
    };
    for (const Case& c : cases) {
        options.removeFormatting = c.removeFormatting;
        wb::Worksheet& s = write(rows, *c.style);
        const std::string what = c.style->title + (c.removeFormatting ? " removed" : "");
        EXPECT_EQ(s.cells(8, 3).value().toString(), "A2") << what;
        EXPECT_EQ(s.cells(c.beta, 1).value().toString(), "Beta") << what;
        EXPECT_EQ(s.cells(c.gamma, 1).value().toString(), "Gamma") << what;
        EXPECT_EQ(last, c.gamma) << what;
        if (c.thin) {
            EXPECT_EQ(s.rowHeight(c.thin), 5) << what;
            EXPECT_TRUE(grey(s, c.thin, 1)) << what;
        }
        EXPECT_TRUE(grey(s, c.band, 1)) << what;
        EXPECT_NE(s.rowHeight(c.band), 5) << what;
        EXPECT_FALSE(grey(s, c.band + 1, 1)) << what;
    }
}

// Both rows carry sales id AB at Alpha, so they write to sheet row 7 and last stays 7. A cell the
// second row writes replaces the first row's value: booked rooms in S become 0. L is the second
// row's total calls with goal over total goal, 3 / 6 = 0.5. AA reads -200 from the 200 production
// goal revenue and is shown red.
TEST_F(FlashSheetTest, ARunSharesOneSheetRowAndKeepsAnEarlierQuotient) {
    FlashRow first = personRow("1", "Alpha", "AB");
    first.bookedRooms = 10;
    first.productionGoalRooms = 5;
    first.callGoal = 4;  // a goal and no calls: K turns red
    first.callVariance = -4;
    FlashRow second = personRow("1", "Alpha", "AB");  // the same person's next row
    second.totalCallsWithGoal = 3;
    second.totalCallGoal = 6;
    second.totalCallVariance = -3;
    second.productionGoalRevenue = 200;
    second.catering[kFood] = -7;
    wb::Worksheet& s = write({first, second});
    EXPECT_EQ(last, 7);
    EXPECT_EQ(s.cells(7, 3).value().toString(), "AB");
    EXPECT_EQ(s.cells(7, 19).value().toDouble(), 0);  // S overwritten
    EXPECT_EQ(s.cells(7, 22).value().toDouble(), 2);  // V kept from the first row
    EXPECT_EQ(s.cells(7, 12).value().toDouble(), 0.5);  // L = 3 / 6
    EXPECT_TRUE(s.cells(7, 17).value().isNull());      // Q: no points
    EXPECT_EQ(s.style(7, 11).fontColor, wb::xl::Red);   // K
    EXPECT_EQ(s.style(7, 27).fontColor, wb::xl::Red);   // AA = -200
    EXPECT_NE(s.style(7, 41).fontColor, wb::xl::Red);   // a negative outside the tested columns
    // Without catering, AO holds new accounts (0), so the -7 food figure is not on the sheet.
    EXPECT_EQ(s.cells(7, 41).value().toDouble(), 0);    // no catering: AO holds new accounts
}

// A change of hotel ends a run: placeholder rows (empty sales id) of adjacent
// hotels, and one sales id at two hotels, keep a sheet row and totals each,
// also when the second hotel bears the first one's name.
TEST_F(FlashSheetTest, RowsOfTwoHotelsNeverShareASheetRow) {
    // Runs once with a differently named second hotel and once with one sharing Alpha's name. In
    // both, the placeholders sort first (an empty sales id precedes "AB"), so g[0] and g[1] are
    // Alpha's and the second hotel's.
    for (const char* secondName : {"Beta", "Alpha"}) {
        SCOPED_TRACE(secondName);
        FlashGrid g;
        const HotelIdentity alpha{"H1", "Alpha", "1"}, second{"H2", secondName, "1"}, cove{"H3", "Cove", "1"};
        g.addPlaceholder(alpha);
        g.addPlaceholder(second);
        g.addCallRow(second, "AB", "APP", "Ann B").calls = 2;
        g.addCallRow(cove, "AB", "APP", "Ann B").calls = 5;
        g.finishCallFigures();
        g.sortRows();
        g.totalSalesRuns();
        g[0].bookedRooms = 11;  // Alpha's placeholder
        g[1].bookedRooms = 22;  // the second hotel's
        // With no spacer rows, the four grid rows fill sheet rows 7 through 10. The same sales id
        // at two hotels shows 2 and 5 calls in column G, and the placeholders keep 11 and 22
        // booked rooms in S.
        options.removeFormatting = true;
        wb::Worksheet& s = write(g.rows());
        EXPECT_EQ(last, 10);
        const struct {
            int row;
            const char *hotel, *salesId;
            double allCalls, booked;
        } expected[] = {{7, "Alpha", "", 0, 11}, {8, secondName, "", 0, 22}, {9, secondName, "AB", 2, 0},
                        {10, "Cove", "AB", 5, 0}};
        for (const auto& e : expected) {
            EXPECT_EQ(s.cells(e.row, 1).value().toString(), e.hotel) << e.row;
            EXPECT_EQ(s.cells(e.row, 3).value().toString(), e.salesId) << e.row;
            EXPECT_EQ(s.cells(e.row, 7).value().toDouble(), e.allCalls) << e.row;
            EXPECT_EQ(s.cells(e.row, 19).value().toDouble(), e.booked) << e.row;
        }
    }
}

// Catering shifts the account counts seven columns right: AO to AV and AQ to AX. AT then holds the
// catering total, 15. Without catering, AT stays empty.
TEST_F(FlashSheetTest, CateringColumnsAndAccountCountsMove) {
    FlashRow r = personRow("1", "Alpha", "AB");
    r.catering = {1, 2, 3, 4, 5, 15};
    r.newAccounts = 6;
    r.newAccountContacts = 7;
    r.newContactsExistingAccounts = 8;
    options.catering = true;
    wb::Worksheet& with = write({r});
    EXPECT_EQ(with.cells(7, 46).value().toDouble(), 15);  // AT
    EXPECT_EQ(with.cells(7, 48).value().toDouble(), 6);   // AV
    EXPECT_EQ(with.cells(7, 50).value().toDouble(), 8);   // AX
    options.catering = false;
    wb::Worksheet& without = write({r});
    EXPECT_EQ(without.cells(7, 41).value().toDouble(), 6);  // AO
    EXPECT_EQ(without.cells(7, 43).value().toDouble(), 8);  // AQ
    EXPECT_TRUE(without.cells(7, 46).value().isNull());
}

TEST_F(FlashSheetTest, HeadingsAndShadingOfTheSecondForm) {
    const FlashRow one = personRow("1", "Alpha", "AB");
    options.catering = true;  // the second form always has the block
    wb::Worksheet& ticked = write({one}, kFlashRep2Style);
    EXPECT_EQ(text(ticked, "A2"), "Sales Results Flash Report2");
    for (const char* c : {"G3", "G4", "G5", "I5", "L5"}) EXPECT_EQ(text(ticked, c), "") << c;
    EXPECT_EQ(text(ticked, "N5"), "Points");
    EXPECT_EQ(text(ticked, "AO5"), "Food");
    EXPECT_NE(ticked.style(3, 1).fontSize, 10);
    EXPECT_NE(ticked.rowHeight(100), 12.75);
    // Each listed column is a spacer shaded on heading row 2 and on data row 7. Row 8 is a thin
    // grey row from A to AY, and row 9 is not shaded.
    for (int c : {8, 13, 18, 23, 29, 34, 40, 47, 51}) {
        EXPECT_TRUE(grey(ticked, 2, c)) << c;
        EXPECT_TRUE(grey(ticked, 7, c)) << c;
    }
    EXPECT_EQ(ticked.rowHeight(8), 5);
    EXPECT_TRUE(grey(ticked, 8, 1));
    EXPECT_TRUE(grey(ticked, 8, 51));
    EXPECT_FALSE(grey(ticked, 9, 8));

    options.callTotalsHeadingOff = false;
    wb::Worksheet& unticked = write({one}, kFlashRep2Style);
    EXPECT_EQ(text(unticked, "G3"), "TOTAL");
    EXPECT_EQ(text(unticked, "G4"), "CALLS");
    EXPECT_EQ(text(unticked, "G5"), "Calls");
    EXPECT_EQ(text(unticked, "L5"), "Pen%");
    EXPECT_NE(unticked.style(5, 7).horizontalAlignment, wb::xl::Center);
    EXPECT_TRUE(unticked.style(5, 5).bold);
    EXPECT_FALSE(unticked.style(5, 7).bold);
}

TEST_F(FlashSheetTest, SavedWorkbookKeepsMergesFreezeAndPrintTitles) {
    write({personRow("1", "Alpha", "AB")});
    // The process id in the name keeps parallel runs from sharing a file.
    const auto file = std::filesystem::temp_directory_path() / ("flash_sheet_" + std::to_string(::getpid()) + ".xlsx");
    screen.workbooks.back()->saveAs(file);
    // Reads one part of the saved xlsx through "unzip -p" into a string, looping until fread
    // returns 0.
    auto unzip = [&](const char* part) {
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(
            ::popen(("unzip -p '" + file.string() + "' " + part).c_str(), "r"), ::pclose);
        std::string xml;
        char buf[4096];
        while (size_t n = std::fread(buf, 1, sizeof buf, pipe.get())) xml.append(buf, n);
        return xml;
    };
    const std::string sheet = unzip("xl/worksheets/sheet1.xml"), book = unzip("xl/workbook.xml");
    // The file is removed before the checks, so a failed expectation does not leave it behind.
    std::filesystem::remove(file);
    EXPECT_NE(sheet.find("<mergeCell ref=\"S2:AB2\"/>"), std::string::npos);
    EXPECT_NE(sheet.find("<mergeCell ref=\"F3:F5\"/>"), std::string::npos);
    // Confirms on disk what the layout test saw in memory: the freeze at G6, letter-size landscape
    // printing and rows 1 to 5 repeated as print titles.
    EXPECT_NE(sheet.find("topLeftCell=\"G6\""), std::string::npos);
    EXPECT_NE(sheet.find("orientation=\"landscape\""), std::string::npos);
    EXPECT_NE(book.find("_xlnm.Print_Titles"), std::string::npos);
    EXPECT_NE(book.find("$1:$5"), std::string::npos);
}

}  // namespace
}  // namespace reports::flash
