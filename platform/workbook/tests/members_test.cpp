// One case per member the reports set through the spreadsheet's automation
// model, each written and read back the way a report does.
#include <gtest/gtest.h>

#include <functional>

#include "platform/workbook/application.h"

namespace wb {
namespace {

// Handed to each case's write and check, so both work on the same application and its active
// sheet.
struct Ctx {
    Application& app;
    Worksheet& s;
};

// The member name is shown by SCOPED_TRACE when a check fails; write and check run in that order
// on one fresh application.
struct MemberCase {
    const char* member;
    std::function<void(Ctx&)> write;
    std::function<void(Ctx&)> check;
};

// Writes a number and marks it red when it is below 0, as the reports do.
void writeMarked(Worksheet& s, int row, int col, double v) {
    Range cell = s.cells(row, col);
    cell.setValue(v);
    const core::Value back = cell.value();
    if (!back.isNull() && back.toDouble() < 0) cell.font().setColor(xl::Red);
}

const MemberCase kMembers[] = {
    {"Value2 text",
     [](Ctx& c) { c.s.range("E2", "E2").setValue("Room Allotment Variance Report"); },
     [](Ctx& c) { EXPECT_EQ(c.s.range("E2").value(), core::Value("Room Allotment Variance Report")); }},
    {"Value2 integer and float read back as numbers",
     [](Ctx& c) {
         c.s.cells(7, 5).setValue(12);
         c.s.cells(7, 6).setValue(87.5);
     },
     [](Ctx& c) {
         // The integer 12 reads back as the double 12.0.
         EXPECT_EQ(c.s.range("E7").value(), core::Value(12.0));
         EXPECT_EQ(c.s.range("F7").value(), core::Value(87.5));
     }},
    {"Value2 date text becomes a date in its own form",
     [](Ctx& c) { c.s.cells(7, 3).setValue("01/15/24"); },
     [](Ctx& c) {
         // 45306 is the spreadsheet day serial of 15 January 2024, and the text's own form becomes
         // the cell's number format.
         EXPECT_EQ(c.s.range("C7").value(), core::Value(45306.0));
         EXPECT_EQ(c.s.range("C7").numberFormat(), "mm/dd/yy");
     }},
    {"Formula \"=+\" computed when read back",
     [](Ctx& c) {
         c.s.range("M6").setValue(3);
         c.s.range("R6").setValue(4);
         c.s.cells(6, 8).setFormula("=+M6+R6+W6");
     },
     [](Ctx& c) {
         // W6 is empty and counts 0, so the formula gives 3+4+0 = 7 while formula() keeps the text
         // as written.
         EXPECT_EQ(c.s.cells(6, 8).value(), core::Value(7.0));
         EXPECT_EQ(c.s.cells(6, 8).formula(), "=+M6+R6+W6");
     }},
    {"Font Size, Name, FontStyle, Color",
     [](Ctx& c) {
         Range r = c.s.range("A2");
         r.font().setSize(12);
         r.font().setName("Arial");
         r.font().setFontStyle("Bold");
         r.font().setColor(xl::Blue);
     },
     [](Ctx& c) {
         Font f = c.s.range("A2").font();
         EXPECT_EQ(f.size(), 12);
         EXPECT_EQ(f.name(), "Arial");
         EXPECT_EQ(f.fontStyle(), "Bold");
         // Setting the style to Bold also makes bold() true; A3, never touched, reads Regular.
         EXPECT_TRUE(f.bold());
         // Colours read back as a number with red in the low byte: blue is 0xFF0000 = 16711680,
         // and red, in a later case, 255.
         EXPECT_EQ(f.color(), 16711680);
         EXPECT_EQ(c.s.range("A3").font().fontStyle(), "Regular");
     }},
    {"A later call on an overlapping block overrides cell by cell",
     [](Ctx& c) {
         c.s.range("A2").font().setSize(12);
         c.s.range("E3", "E5").font().setSize(10);
         c.s.range("A5", "BD1000").font().setSize(8);
         c.s.range("A2", "BD1000").font().setSize(8);
         c.s.range("E3").font().setSize(10);
     },
     [](Ctx& c) {
         // Traced: A2 got 12, then 8 from A2:BD1000; E3 got 10, then 8, then 10 again last; E4
         // keeps the big block's 8.
         EXPECT_EQ(c.s.range("A2").font().size(), 8);
         EXPECT_EQ(c.s.range("E3").font().size(), 10);
         EXPECT_EQ(c.s.range("E4").font().size(), 8);
         EXPECT_EQ(c.s.range("BE2").font().size(), 11);  // outside every block
     }},
    {"Negative numbers are marked red, zero is not",
     [](Ctx& c) {
         writeMarked(c.s, 7, 8, -2);
         writeMarked(c.s, 8, 8, 0);
         writeMarked(c.s, 9, 8, 5);
     },
     [](Ctx& c) {
         EXPECT_EQ(c.s.range("H7").font().color(), 255);
         // Zero is not below 0, so H8 keeps colour 0 like the positive H9.
         EXPECT_EQ(c.s.range("H8").font().color(), 0);
         EXPECT_EQ(c.s.range("H9").font().color(), 0);
     }},
    {"NumberFormat, the later block winning",
     [](Ctx& c) {
         const char* formats[] = {"#,##0_);[Red](#,##0)", "#,##0.00_);[Red](#,##0.00)", "#,##0", "$#,##0",
                                  "$#,##0_);[Red]($#,##0)", "$#.00", "#.00", "#.0%", "0.0%_);[Red](0.0%)",
                                  "mm/dd/yy hh:mm AM/PM"};
         int col = 1;
         // The ten formats fill A6 to J6; I6 first gets the ninth, then two block writes, of which
         // the later decides.
         for (const char* f : formats) c.s.cells(6, col++).setNumberFormat(f);
         c.s.range("I5:I1000").setNumberFormat("$#.00");
         c.s.range("I6:I1000").setNumberFormat("$#,##0_);[Red]($#,##0)");
     },
     [](Ctx& c) {
         EXPECT_EQ(c.s.range("A6").numberFormat(), "#,##0_);[Red](#,##0)");
         EXPECT_EQ(c.s.range("J6").numberFormat(), "mm/dd/yy hh:mm AM/PM");
         EXPECT_EQ(c.s.range("I5").numberFormat(), "$#.00");
         EXPECT_EQ(c.s.range("I6").numberFormat(), "$#,##0_);[Red]($#,##0)");
         EXPECT_EQ(c.s.range("K6").numberFormat(), "General");
     }},
    {"HorizontalAlignment and VerticalAlignment constants",
     [](Ctx& c) {
         c.s.range("A2:BD5").setHorizontalAlignment(xl::Center);
         c.s.range("A6:BD6").setHorizontalAlignment(xl::Right);
         c.s.range("A6:A1000").setHorizontalAlignment(xl::Left);
         c.s.range("A6:CM4000").setVerticalAlignment(xl::Top);
     },
     [](Ctx& c) {
         // These are the spreadsheet constants: -4108 centre, -4152 right, -4131 left, -4160 top.
         // A6 is left because its block came after the row-6 right. A5 lies above A6:CM4000 and
         // keeps Bottom.
         EXPECT_EQ(c.s.range("B3").horizontalAlignment(), -4108);
         EXPECT_EQ(c.s.range("B6").horizontalAlignment(), -4152);
         EXPECT_EQ(c.s.range("A6").horizontalAlignment(), -4131);
         EXPECT_EQ(c.s.range("A7").verticalAlignment(), -4160);
         EXPECT_EQ(c.s.range("A5").verticalAlignment(), xl::Bottom);
     }},
    {"EntireColumn ColumnWidth and Hidden",
     [](Ctx& c) {
         c.s.range("A1", "BD500").entireColumn().setColumnWidth(5);
         c.s.range("A1", "A1").entireColumn().setColumnWidth(25);
         c.s.range("L1").entireColumn().setColumnWidth(0.5);
         c.s.range("E1").entireColumn().setHidden(true);
     },
     [](Ctx& c) {
         // Column A got 5 from the wide block and then 25; BE lies past BD and keeps
         // kDefaultColumnWidth.
         EXPECT_EQ(c.s.range("A9").columnWidth(), 25);
         EXPECT_EQ(c.s.range("B9").columnWidth(), 5);
         EXPECT_EQ(c.s.range("L9").columnWidth(), 0.5);
         EXPECT_EQ(c.s.range("BD9").columnWidth(), 5);
         EXPECT_EQ(c.s.range("BE9").columnWidth(), kDefaultColumnWidth);
         EXPECT_TRUE(c.s.range("E1").entireColumn().hidden());
         EXPECT_FALSE(c.s.range("F1").entireColumn().hidden());
     }},
    {"EntireRow RowHeight",
     [](Ctx& c) { c.s.range("A2:CM4000").entireRow().setRowHeight(12.75); },
     [](Ctx& c) {
         // Rows 2 to 4000 all take 12.75 through entireRow; row 1 is outside and keeps
         // kDefaultRowHeight.
         EXPECT_EQ(c.s.range("A2").rowHeight(), 12.75);
         EXPECT_EQ(c.s.range("Z4000").rowHeight(), 12.75);
         EXPECT_EQ(c.s.range("A1").rowHeight(), kDefaultRowHeight);
     }},
    {"Interior ColorIndex, Pattern, PatternColorIndex",
     [](Ctx& c) {
         Interior i = c.s.range("A7:J7").interior();
         i.setColorIndex(30);
         i.setPattern(xl::Solid);
         i.setPatternColorIndex(xl::Automatic);
         c.s.range("L6:L1000").interior().setColorIndex(15);
     },
     [](Ctx& c) {
         EXPECT_EQ(c.s.range("J7").interior().colorIndex(), 30);
         EXPECT_EQ(c.s.range("J7").interior().pattern(), xl::Solid);
         EXPECT_EQ(c.s.range("J7").interior().patternColorIndex(), xl::Automatic);
         // style() resolves a colour index to an RGB fill: the case expects 30 to give 0x800000 in
         // A7 and 15 to give 0xC0C0C0 in L500.
         EXPECT_EQ(c.s.style(7, 1).fillRgb(), 0x800000);
         EXPECT_EQ(c.s.style(500, 12).fillRgb(), 0xC0C0C0);
         EXPECT_EQ(c.s.range("K7").interior().pattern(), xl::None);
     }},
    {"MergeCells and WrapText",
     [](Ctx& c) {
         c.s.range("G8:G12").setMergeCells(true);
         c.s.range("G8:G12").setWrapText(true);
     },
     [](Ctx& c) {
         // Any cell of a merged block reports mergeCells, G10 included; F8 lies outside it.
         EXPECT_TRUE(c.s.range("G10").mergeCells());
         EXPECT_TRUE(c.s.range("G8").wrapText());
         EXPECT_FALSE(c.s.range("F8").mergeCells());
     }},
    {"BorderAround and Borders.Weight",
     [](Ctx& c) {
         c.s.range("A6").borderAround(xl::Continuous, xl::Thick, xl::Automatic, xl::Automatic);
         // Raw numbers are taken like the constants: the checks read this outline's line as
         // Continuous and its weight as Thin.
         c.s.range("A8:G12").borderAround(1, 2, -4105, -4105);
         c.s.range("G8:G12").borders().setWeight(xl::Medium);
     },
     [](Ctx& c) {
         for (Edge e : kAllEdges) EXPECT_EQ(c.s.style(6, 1).edge(e).weight, xl::Thick);
         const CellStyle a8 = c.s.style(8, 1);
         EXPECT_EQ(a8.edge(Edge::Left).weight, xl::Thin);
         EXPECT_EQ(a8.edge(Edge::Top).lineStyle, xl::Continuous);
         // A8's right edge is inside A8:G12, so the outline leaves it undrawn.
         EXPECT_FALSE(a8.edge(Edge::Right).visible());
         EXPECT_FALSE(c.s.style(10, 3).edge(Edge::Top).visible());  // inside the outline
         // borders() on G8:G12 reaches inner edges too (G10's top), and on G12's bottom it
         // replaces the thin outline with Medium.
         EXPECT_EQ(c.s.style(10, 7).edge(Edge::Top).weight, xl::Medium);
         EXPECT_EQ(c.s.style(12, 7).edge(Edge::Bottom).weight, xl::Medium);
         EXPECT_EQ(c.s.range("G9").borders().weight(), xl::Medium);
     }},
    {"Select and the active window's FreezePanes",
     [](Ctx& c) {
         c.s.range("H7").select();
         c.app.activeWindow().setFreezePanes(true);
     },
     [](Ctx& c) {
         EXPECT_EQ(c.s.selection(), Rect::cell(7, 8));
         EXPECT_EQ(c.s.frozenAt(), (std::pair{7, 8}));
         EXPECT_TRUE(c.app.activeWindow().freezePanes());
     }},
    {"PageSetup members",
     [](Ctx& c) {
         PageSetup& p = c.s.pageSetup();
         p.setOrientation(xl::Landscape);
         p.setLeftMargin(0.25);
         p.setRightMargin(0.25);
         p.setTopMargin(0.5);
         p.setBottomMargin(0.5);
         p.setZoom(80);
         p.setPaperSize(xl::PaperLegal);
         p.setPrintTitleRows("$1:$5");
         p.setPrintArea("A1:J" + std::to_string(40 + 2));
     },
     [](Ctx& c) {
         const PageSetup& p = c.s.pageSetup();
         // Landscape reads back as 2 and PaperLegal as 5; "$1:$5" becomes rows 1 to 5, and A1:J42
         // becomes Rect{1, 1, 42, 10}.
         EXPECT_EQ(p.orientation(), 2);
         EXPECT_EQ(p.leftMargin(), 0.25);
         EXPECT_EQ(p.bottomMargin(), 0.5);
         EXPECT_EQ(p.zoom(), 80);
         EXPECT_EQ(p.paperSize(), 5);
         EXPECT_EQ(p.titleRows(), (std::pair{1, 5}));
         EXPECT_EQ(p.printAreaRect(), (Rect{1, 1, 42, 10}));
     }},
    {"Print zoom and window zoom are separate settings",
     [](Ctx& c) {
         c.s.pageSetup().setZoom(80);
         c.s.pageSetup().setZoom(70);
         c.app.activeWindow().setZoom(75);
     },
     [](Ctx& c) {
         // The second print zoom replaces the first, and the window's 75 does not touch it.
         EXPECT_EQ(c.s.pageSetup().zoom(), 70);
         EXPECT_EQ(c.app.activeWindow().zoom(), 75);
     }},
    {"HPageBreaks.Add breaks above the cell's row",
     [](Ctx& c) {
         c.s.addHPageBreak(c.s.cells(60, 1));
         c.s.addHPageBreak(c.s.cells(30, 1));
         // Breaks come back sorted, with the repeat at row 30 kept once: writes of 60, 30, 30 read
         // {30, 60}.
         c.s.addHPageBreak(c.s.cells(30, 1));
     },
     [](Ctx& c) { EXPECT_EQ(c.s.hPageBreaks(), (std::vector<int>{30, 60})); }},
};

TEST(Members, EachMemberWritesWhatItReadsBack) {
    for (const MemberCase& m : kMembers) {
        SCOPED_TRACE(m.member);
        // A fresh Application for each case, so no case reads another's formatting; a workbook is
        // added before activeSheet() is taken.
        Application app;
        app.workbooks().add();
        Ctx ctx{app, app.activeSheet()};
        m.write(ctx);
        m.check(ctx);
    }
}

TEST(Members, RefusedValuesSayWhatIsWrong) {
    Workbook book;
    Worksheet& s = book.activeSheet();
    Range a1 = s.range("A1");
    // Each value lies outside its member's range or goes to the wrong target. Index 57 is past the
    // colour indexes and 91 past an orientation. setHidden is called on one cell rather than a
    // whole column, the title rows are given as a cell block, and row 0 is asked for.
    const std::function<void()> refused[] = {
        [&] { a1.setHorizontalAlignment(3); },
        [&] { a1.setVerticalAlignment(xl::Left); },
        [&] { a1.font().setFontStyle("Heavy"); },
        [&] { a1.font().setSize(0); },
        [&] { a1.font().setColor(0x1000000); },
        [&] { a1.interior().setColorIndex(57); },
        [&] { a1.interior().setPattern(17); },
        [&] { a1.setOrientation(91); },
        [&] { a1.setColumnWidth(256); },
        [&] { a1.setRowHeight(-1); },
        [&] { a1.setHidden(true); },
        [&] { a1.borderAround(xl::Continuous, 3); },
        [&] { s.pageSetup().setOrientation(3); },
        [&] { s.pageSetup().setZoom(5); },
        [&] { s.pageSetup().setPrintTitleRows("A1:B5"); },
        [&] { s.setWindowZoom(500); },
        [&] { s.cells(0, 1); },
        [&] { s.cells(1, kMaxColumns + 1); },
        [&] { s.range("A1").setValue(std::numeric_limits<double>::infinity()); },
        [&] { book.sheets().item(2).range("A1").select(); },  // not the active sheet
    };
    // The lambdas have no names, so a failure prints its index into refused.
    for (size_t i = 0; i < std::size(refused); ++i) EXPECT_ANY_THROW(refused[i]()) << "case " << i;
}

}  // namespace
}  // namespace wb
