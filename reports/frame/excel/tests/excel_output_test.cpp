/*
 * Checks the spreadsheet frame against a headless screen. Each ExcelOutput gives its own workbook,
 * handed over when the output is destroyed, even after an exception. The shared writing
 * conventions also hold: red negatives, overlapping font calls, text never stored as a formula,
 * shading, headings and page layout.
 */
#include <gtest/gtest.h>

#include "platform/core/clock.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/screen.h"

using namespace reports;

namespace {
// Member order matters: the override is installed after the screen is built and removed before the
// screen is destroyed, so handed-over workbooks are recorded in screen.workbooks for the
// assertions.
struct Headless : ::testing::Test {
    HeadlessScreen screen;
    ScreenOverride installed{screen};
    wb::Application app;
};
}  // namespace

TEST_F(Headless, EachOutputIsANewWorkbookHandedOverAtTheEnd) {
    {
        ExcelOutput a(app);
        a.cell(1, 1).setValue("first");
    }
    {
        ExcelOutput b(app);
        EXPECT_EQ(b.sheet().name(), "Sheet1");
    }
    ASSERT_EQ(screen.workbooks.size(), 2u);
    EXPECT_NE(screen.workbooks[0], screen.workbooks[1]);
    // Only the first output wrote A1, so its text shows that each handover kept the right
    // workbook's contents.
    EXPECT_EQ(screen.workbooks[0]->activeSheet().range("A1").value().toString(), "first");
}

TEST_F(Headless, AFailingReportStillHandsOverWhatItWrote) {
    try {
        ExcelOutput out(app);
        out.cell(2, 1).setValue("Title");
        // The exception leaves the scope through ExcelOutput's destructor, which must still hand
        // over the workbook holding "Title".
        throw std::runtime_error("lost connection");
    } catch (const std::runtime_error&) {
    }
    ASSERT_EQ(screen.workbooks.size(), 1u);
    EXPECT_EQ(screen.workbooks[0]->activeSheet().range("A2").value().toString(), "Title");
}

TEST_F(Headless, ConventionsNegativesOverridesAndHeadings) {
    ExcelOutput out(app);
    // Each pair is a value and whether Red marking should colour it: zero stays uncoloured, and
    // -0.01 shows that any value below 0 counts.
    const std::pair<double, bool> numbers[] = {{-1, true}, {0, false}, {3.5, false}, {-0.01, true}};
    int row = 6;
    for (auto [v, red] : numbers) {
        SetNumber(out.cell(row, 2), v, MarkNegative::Red);
        EXPECT_EQ(out.cell(row, 2).font().color() == wb::xl::Red, red) << v;
        ++row;
    }
    SetNumber(out.cell(row, 2), -5);  // not a marking column
    EXPECT_NE(out.cell(row, 2).font().color(), wb::xl::Red);

    // A later call on an overlapping block wins cell by cell.
    SetSize(out.range("A2", "A2"), 12);
    // A2 was set to 12 just before; this wide call overwrites it with 8, and the narrow SetSize
    // that follows brings back 12 for A2 alone.
    SetFont(out.range("A2", "BD1000"), "Arial", 8);
    EXPECT_EQ(out.range("A2").font().size(), 8);
    SetSize(out.range("A2", "A2"), 12);
    EXPECT_EQ(out.range("A2").font().size(), 12);
    EXPECT_EQ(out.range("B2").font().size(), 8);

    SetText(out.cell(3, 1), "=1+1");
    EXPECT_FALSE(out.cell(3, 1).hasFormula());

    Shade(out.range("A5", "D5"));
    EXPECT_EQ(out.range("C5").interior().colorIndex(), 15);

    // A fixed clock pins today, so the run date heading below gives the same result on every run.
    core::FixedClock at(core::Date::fromYmd(2024, 4, 2));
    EXPECT_EQ(DateRangeHeading(core::Date::fromYmd(2024, 3, 1), core::Date::fromYmd(2024, 3, 31)),
              "Date Range: 03/01/24 - 03/31/24");
    EXPECT_EQ(RunDateHeading(), "Run Date: 04/02/24");

    // Only the print titles and the zoom are given; paper size and orientation come from
    // PageLayout's defaults.
    ApplyPageLayout(out.sheet(), {"$1:$5", 80});
    EXPECT_EQ(out.sheet().pageSetup().orientation(), wb::xl::Landscape);
    EXPECT_EQ(out.sheet().pageSetup().zoom(), 80);
    // Margins are given in inches and kept as points, so printers do not clip.
    EXPECT_EQ(out.sheet().pageSetup().leftMargin(), 18.0);
    EXPECT_EQ(out.sheet().pageSetup().rightMargin(), 18.0);
    EXPECT_EQ(out.sheet().pageSetup().topMargin(), 36.0);
    EXPECT_EQ(out.sheet().pageSetup().bottomMargin(), 36.0);
}
