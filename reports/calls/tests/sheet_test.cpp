// The worksheets written from rows made here, read back from the workbook model.

#include <gtest/gtest.h>

#include "platform/workbook/application.h"
#include "reports/calls/call_sheet_columns.h"
#include "reports/calls/call_stats_sheet.h"
#include "reports/calls/goals_only_sheet.h"
#include "reports/frame/screen.h"

namespace reports::calls {
namespace {

// Builds one sales person's figures for one call type. The hotel text serves as both code and
// name, and the variance is worked out here as calls minus goal, so row(..., 3, 4) carries
// Variance -1.
CallStatRow row(const std::string& hotel, const std::string& region, const std::string& sid, const std::string& type,
                int64_t calls, int64_t goal) {
    CallStatRow r;
    r.HotelCode = hotel;
    r.HotelName = hotel;
    r.Region = region;
    r.SalesId = sid;
    r.SalesPersonName = "Name " + sid;
    r.CallType = type;
    r.Calls = calls;
    r.Goal = goal;
    r.Variance = calls - goal;
    return r;
}

// The three selected call codes fix the column groups in their order: APP is group 1, TEL group 2
// and SIT group 3. The range of 1 January to 31 March 2024 is printed as "01/01/24 - 03/31/24".
class Sheet : public ::testing::Test {
protected:
    void SetUp() override {
        unit.SelectedCallCodes = {"APP", "TEL", "SIT"};
        unit.SelectedCallDescriptions = {"Appointment", "Telephone", "Site Visit"};
        options.from = core::Date::fromYmd(2024, 1, 1);
        options.to = core::Date::fromYmd(2024, 3, 31);
    }
    // Each call adds a new workbook, so one test can write several sheets and compare them;
    // earlier sheets stay alive in app.
    wb::Worksheet& sheet() { return app.workbooks().add().activeSheet(); }
    static std::string text(wb::Worksheet& s, const char* cell) { return s.range(cell).value().toString(); }
    static double number(wb::Worksheet& s, const char* cell) { return s.range(cell).value().toDouble(); }
    static bool empty(wb::Worksheet& s, const char* cell) { return s.range(cell).value().isNull(); }
    static bool red(wb::Worksheet& s, const char* cell) { return s.range(cell).font().color() == wb::xl::Red; }

    UnitState unit{13};
    CallStatsOptions options;
    wb::Application app;
    HeadlessScreen screen;
    // Declared after screen, so it is destroyed first and screen outlives the override; messages
    // such as "Bad Result" are read back from screen.
    ScreenOverride installed{screen};
};

// A group takes five columns: spacer, Calls, Goal, Pen% and Var. On the stats sheet group 1 is L
// to P, so group 2 is Q to U. On the xBase sheet group 1 Calls is J, so group 2 is O to R.
TEST_F(Sheet, GroupColumnsAndFormulaTexts) {
    EXPECT_EQ(groupColumnNames(kTwentyOneGroups, GroupField::Spacer, 1, 21),
              (std::vector<std::string>{"L", "Q", "V", "AA", "AF", "AK", "AP", "AU", "AZ", "BE", "BJ", "BO", "BT",
                                        "BY", "CD", "CI", "CN", "CS", "CX", "DC", "DH"}));
    EXPECT_EQ(groupColumnNames(kEightGroups, GroupField::Calls, 1, 8),
              (std::vector<std::string>{"J", "O", "T", "Y", "AD", "AI", "AN", "AS"}));

    CallStatsResult result;
    result.rows = {row("Harbor", "1", "AB", "TEL", 3, 4)};
    wb::Worksheet& s = sheet();
    writeCallStatsSheet(s, result, options, unit);
    EXPECT_EQ(number(s, "R6"), 3);  // group 2: R Calls, S Goal, T Pen%, U Var
    EXPECT_EQ(number(s, "S6"), 4);
    EXPECT_DOUBLE_EQ(number(s, "T6"), 0.75);
    EXPECT_EQ(number(s, "U6"), -1);
    EXPECT_EQ(s.range("H6").formula(),
              "=+M6+R6+W6+AB6+AG6+AL6+AQ6+AV6+BA6+BF6+BK6+BP6+BU6+BZ6+CE6+CJ6+CO6+CT6+CY6+DD6+DI6");
    EXPECT_EQ(s.range("I6").formula(),
              "=+N6+S6+X6+AC6+AH6+AM6+AR6+AW6+BB6+BG6+BL6+BQ6+BV6+CA6+CF6+CK6+CP6+CU6+CZ6+DE6+DJ6");
    EXPECT_EQ(s.range("K6").formula(),
              "=+P6+U6+Z6+AE6+AJ6+AO6+AT6+AY6+BD6+BI6+BN6+BS6+BX6+CC6+CH6+CM6+CR6+CW6+DB6+DG6+DL6");
    EXPECT_FALSE(s.range("J6").hasFormula());
    EXPECT_DOUBLE_EQ(number(s, "J6"), 0.75);
    EXPECT_EQ(number(s, "K6"), -1);
    EXPECT_TRUE(red(s, "K6"));

    wb::Worksheet& x = sheet();
    writeXbaseGoalsSheet(x, result.rows, options, unit);
    EXPECT_EQ(number(x, "O6"), 3);  // group 2 of the xBase sheet: O Calls .. R Var
    EXPECT_EQ(x.range("E6").formula(), "=+J6+O6+T6+Y6+AD6+AI6+AN6+AS6");
    EXPECT_EQ(x.range("F6").formula(), "=+K6+P6+U6+Z6+AE6+AJ6+AO6+AT6");
    EXPECT_EQ(x.range("H6").formula(), "=+M6+R6+W6+AB6+AG6+AL6+AQ6+AV6");
    EXPECT_DOUBLE_EQ(number(x, "G6"), 0.75);
}

// All three rows are APP, so each lands in group 1: O is Pen% and P is Var, one sales person per
// row from 6 to 8. Only the third row, 2 calls against a goal of 4, gets an overall J of 0.5.
TEST_F(Sheet, PenetrationOnlyWhenCallsAndGoalAreAboveZero) {
    CallStatsResult result;
    result.rows = {row("Harbor", "1", "AA", "APP", 3, 0), row("Harbor", "1", "BB", "APP", 0, 4),
                   row("Harbor", "1", "CC", "APP", 2, 4)};
    wb::Worksheet& s = sheet();
    writeCallStatsSheet(s, result, options, unit);
    // Calls 3 against goal 0: Pen% 0, no J.
    EXPECT_EQ(number(s, "O6"), 0);
    EXPECT_TRUE(empty(s, "J6"));
    EXPECT_FALSE(red(s, "P6"));
    // Calls 0 against goal 4: Pen% 0, Var -4 in red, no J.
    EXPECT_EQ(number(s, "O7"), 0);
    EXPECT_EQ(number(s, "P7"), -4);
    EXPECT_TRUE(red(s, "P7"));
    EXPECT_TRUE(red(s, "K7"));
    EXPECT_TRUE(empty(s, "J7"));
    EXPECT_DOUBLE_EQ(number(s, "J8"), 0.5);
    EXPECT_EQ(s.range("J8").numberFormat(), "#.0%");
}

// withoutPoints alone decides the F4 heading and whether E is left empty. E and G are hidden only
// when it is set and totalAllCalls is not. Without points, F6 shows the person total of 9 from
// personTotals, not the row's 4 calls; otherwise it shows the goal points of 12.
TEST_F(Sheet, PointsOrAllCallsByTheTwoBoxes) {
    struct Case {
        bool withoutPoints, totalAllCalls;
        bool hidden;
        const char* f4;
        const char* blockLabel;  // under "TOTAL" in the next region's header block
        double f6;               // all calls, or the goal points
    };
    const Case cases[] = {
        {true, true, false, "CALLS", "CALLS", 9},
        {true, false, true, "CALLS", "POINTS", 9},
        {false, true, false, "POINTS", "POINTS", 12},
        {false, false, false, "POINTS", "POINTS", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.withoutPoints) + std::to_string(c.totalAllCalls));
        options.withoutPoints = c.withoutPoints;
        options.totalAllCalls = c.totalAllCalls;
        CallStatsResult result;
        CallStatRow a = row("Harbor", "1", "AB", "APP", 4, 6);
        a.PersonPointsEarned = 8;
        a.PersonGoalPoints = 12;
        a.PersonPointsVariance = -4;
        result.rows = {a, row("Lakeside", "2", "CD", "APP", 1, 1)};
        result.personTotals = {{"Harbor", "AB", 9}, {"Lakeside", "CD", 1}};
        // A fresh sheet per case keeps the cells of one case out of the next.
        wb::Worksheet& s = sheet();
        writeCallStatsSheet(s, result, options, unit);
        EXPECT_EQ(s.range("E1").entireColumn().hidden(), c.hidden);
        EXPECT_EQ(s.range("G1").entireColumn().hidden(), c.hidden);
        EXPECT_EQ(text(s, "F4"), c.f4);
        EXPECT_EQ(number(s, "F6"), c.f6);
        EXPECT_EQ(empty(s, "E6"), c.withoutPoints);
        EXPECT_EQ(empty(s, "E5"), c.withoutPoints);
        // Header block of the second region: band in row 8, headings in rows 10 to 12.
        EXPECT_EQ(text(s, "F10"), "TOTAL");
        EXPECT_EQ(text(s, "F11"), c.blockLabel);
        EXPECT_EQ(text(s, "I11"), "CALLS w/GOALS");
        EXPECT_EQ(text(s, "A13"), "Lakeside");
        // G6 is the points variance of -4, shown in red, while the points earned, 8, are not.
        if (!c.withoutPoints) {
            EXPECT_TRUE(red(s, "G6"));
            EXPECT_FALSE(red(s, "E6"));
        }
    }
}

// Harbor's CD has APP and SIT rows, which share sheet row 7 as one sales person. Marina is in the
// same region, Summit in a new one. ZZZ is not among the selected codes.
TEST_F(Sheet, HotelsAndRegionsLayout) {
    CallStatsResult result;
    result.rows = {row("Harbor", "1", "AB", "APP", 1, 2), row("Harbor", "1", "CD", "APP", 2, 2),
                   row("Harbor", "1", "CD", "SIT", 5, 1), row("Marina", "1", "AB", "TEL", 1, 1),
                   row("Summit", "2", "EF", "ZZZ", 7, 0)};
    wb::Worksheet& s = sheet();
    writeCallStatsSheet(s, result, options, unit);
    // Row 6 is not zero-filled; later sales person rows are.
    EXPECT_TRUE(empty(s, "R6"));
    EXPECT_EQ(number(s, "R7"), 0);
    EXPECT_EQ(number(s, "W7"), 5);  // SIT is group 3
    // This is CD's APP 2 plus SIT 5, read as the value of the sum.
    EXPECT_EQ(s.range("H7").value().toDouble(), 7);
    // Two hotels of one region: a grey row 5 points high.
    EXPECT_EQ(s.range("A8").entireRow().rowHeight(), 5);
    EXPECT_EQ(s.range("AY8").interior().colorIndex(), 15);
    EXPECT_EQ(text(s, "A9"), "Marina");
    EXPECT_EQ(number(s, "R9"), 1);
    // A new region: empty row, grey band, empty row, three heading rows, the hotel.
    EXPECT_EQ(s.range("AZ11").interior().colorIndex(), 15);
    EXPECT_EQ(text(s, "N13"), "APP");
    EXPECT_EQ(text(s, "S14"), "Telephone");
    EXPECT_EQ(text(s, "M15"), "Calls");
    EXPECT_EQ(text(s, "I14"), "CALLS w/GOALS");
    EXPECT_EQ(s.range("A13").font().fontStyle(), "Bold");
    EXPECT_EQ(text(s, "A16"), "Summit");
    // A call type that is not selected goes to group 17 (CN to CR), unheaded.
    EXPECT_EQ(number(s, "CO16"), 7);
    EXPECT_TRUE(empty(s, "CP3"));
    EXPECT_EQ(number(s, "H16"), 7);
    // Unlike the goals-only sheet, an unselected call type here raises no message.
    EXPECT_TRUE(screen.messages().empty());
    // Headings, sizes and page.
    EXPECT_EQ(text(s, "A2"), "Sales Call Stat Report");
    EXPECT_EQ(text(s, "A3"), "Date Range: 01/01/24 - 03/31/24");
    EXPECT_EQ(text(s, "N3"), "APP");
    EXPECT_EQ(text(s, "X4"), "Site Visit");
    EXPECT_EQ(text(s, "K5"), "Var");
    EXPECT_EQ(s.range("A2").font().size(), 10);
    EXPECT_EQ(s.range("D6").font().size(), 6);
    EXPECT_EQ(s.range("L5").interior().colorIndex(), 15);
    // DH is the spacer of group 21, kept narrow.
    EXPECT_EQ(s.range("DH1").entireColumn().columnWidth(), 0.25);
    EXPECT_EQ(s.pageSetup().paperSize(), wb::xl::PaperLegal);
    EXPECT_EQ(s.pageSetup().orientation(), wb::xl::Landscape);
}

// Each of the three writers is given no rows; each must still write its title, its date range and
// its F4 heading, and leave every data cell of row 6 empty.
TEST_F(Sheet, NoRowsGivesHeadingAndFormatsOnly) {
    for (int kind = 0; kind < 3; ++kind) {
        wb::Worksheet& s = sheet();
        if (kind == 0) writeCallStatsSheet(s, {}, options, unit);
        if (kind == 1) writeGoalsOnlySheet(s, {}, options, unit);
        if (kind == 2) writeXbaseGoalsSheet(s, {}, options, unit);
        EXPECT_FALSE(text(s, "A2").empty());
        EXPECT_EQ(text(s, "A3"), "Date Range: 01/01/24 - 03/31/24");
        EXPECT_FALSE(text(s, "F4").empty());
        for (const char* cell : {"A6", "C6", "H6", "E6"}) EXPECT_TRUE(empty(s, cell)) << kind << cell;
    }
}

// The rows are written in the order given, Marina before Harbor, with no sorting. a and b are one
// sales person, so both go on row 6; c's XYZ is not selected.
TEST_F(Sheet, GoalsOnlyRowsInTheirOrderWithBands) {
    CallStatRow a = row("Marina", "", "ZZ", "APP", 2, 3);
    CallStatRow b = row("Marina", "", "ZZ", "TEL", 1, 0);
    b.PersonPointsEarned = 6;
    b.PersonGoalPoints = 9;
    b.PersonPointsVariance = -3;
    CallStatRow c = row("Harbor", "", "AB", "XYZ", 4, 4);
    wb::Worksheet& s = sheet();
    writeGoalsOnlySheet(s, {a, b, c}, options, unit);
    EXPECT_EQ(text(s, "A2"), "Sales Call Stat Report 4");
    EXPECT_EQ(s.range("A2").font().size(), 7);
    EXPECT_EQ(text(s, "C6"), "ZZ");
    EXPECT_EQ(number(s, "M6"), 2);
    // b's TEL calls sit in group 2, on the same row as a's APP.
    EXPECT_EQ(number(s, "R6"), 1);
    EXPECT_EQ(number(s, "G6"), -3);  // the run's totals from its last row
    EXPECT_TRUE(red(s, "G6"));
    EXPECT_EQ(s.range("A7").entireRow().rowHeight(), 8);
    EXPECT_EQ(s.range("AT7").interior().colorIndex(), 15);
    EXPECT_NE(s.range("AU7").interior().colorIndex(), 15);
    EXPECT_EQ(text(s, "A8"), "Harbor");
    EXPECT_EQ(number(s, "M8"), 4);  // not selected: group 1, after "Bad Result"
    EXPECT_EQ(screen.messages(), std::vector<std::string>{"Bad Result"});
    EXPECT_EQ(text(s, "I3"), "TOTALS");
    EXPECT_EQ(text(s, "E5"), "Points");

    // With allCallTypes set, the xBase sheet files XYZ without a message. Between hotels it leaves
    // row 7 empty rather than drawing a grey band.
    screen.clear();
    options.allCallTypes = true;
    wb::Worksheet& x = sheet();
    writeXbaseGoalsSheet(x, {a, b, c}, options, unit);
    EXPECT_TRUE(screen.messages().empty());
    EXPECT_EQ(number(x, "J6"), 2);
    EXPECT_TRUE(empty(x, "A7"));
    EXPECT_NE(x.range("A7").interior().colorIndex(), 15);
    EXPECT_EQ(text(x, "A8"), "Harbor");
    EXPECT_EQ(text(x, "F4"), "TOTALS");
    EXPECT_EQ(text(x, "K3"), "APP");
    EXPECT_EQ(x.range("A2").font().size(), 8);
    EXPECT_EQ(x.range("G6").numberFormat(), "#.0%");
}

}  // namespace
}  // namespace reports::calls
