/*
 * Checks that Formula::parse turns formula text into something evaluate can run over a lookup from
 * (row, column) to FormulaValue, and that it throws std::invalid_argument on forms it does not
 * handle. The last test runs formulas inside a Worksheet, where changing a referenced cell changes
 * what the formula cell reads back.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/workbook/formula.h"
#include "platform/workbook/workbook.h"

namespace wb {
namespace {

using Kind = FormulaValue::Kind;

// Columns count from 1, so M is 13, W is 23 and DI is 4*26+9 = 113.
TEST(Formula, ComputesTheShapesReportsWrite) {
    // Row 6 of a call statistics sheet: calls in M, R, W, ...; text in A; B empty.
    const std::map<std::pair<int, int>, FormulaValue> cells = {
        {{6, 13}, FormulaValue::num(3)},   // M6
        {{6, 18}, FormulaValue::num(4)},   // R6
        {{6, 23}, FormulaValue::num(-2)},  // W6
        {{6, 113}, FormulaValue::num(5)},  // DI6
        {{6, 1}, {Kind::Text, 0, "Hotel"}},
        {{6, 3}, {Kind::Text, 0, "12"}},
        {{6, 4}, {Kind::Boolean, 1, {}}},
    };
    auto lookup = [&](int r, int c) {
        const auto it = cells.find({r, c});
        // A cell missing from the map comes back as a default FormulaValue, which counts as 0 in
        // arithmetic: =B6 gives 0, and AB6 adds nothing to the first case's 3+4-2+5 = 10.
        return it == cells.end() ? FormulaValue{} : it->second;
    };
    struct Case {
        const char* formula;
        Kind kind;
        double number;
        const char* text;
    };
    // Traced: M6-R6*W6 = 3-4*(-2) = 11, so * binds tighter than -. The text "12" in C6 adds as 12
    // while "Hotel" gives #VALUE!. In the last case the #DIV/0! on the left is the error reported.
    const Case cases[] = {
        {"=+M6+R6+W6+AB6+DI6", Kind::Number, 10, ""},
        {"=M6-R6*W6", Kind::Number, 11, ""},
        {"=(M6-R6)*W6", Kind::Number, 2, ""},
        {"=-M6+ -R6", Kind::Number, -7, ""},
        {"= M6 / R6", Kind::Number, 0.75, ""},
        {"=1.5E+1*2", Kind::Number, 30, ""},
        {"=$M$6*2", Kind::Number, 6, ""},
        {"=m6", Kind::Number, 3, ""},
        {"=B6", Kind::Number, 0, ""},
        {"=+B6+C6", Kind::Number, 12, ""},
        {"=D6+1", Kind::Number, 2, ""},
        {"=A6", Kind::Text, 0, "Hotel"},
        {"=+A6", Kind::Text, 0, "Hotel"},
        {"=A6+1", Kind::Error, 0, "#VALUE!"},
        {"=M6/B6", Kind::Error, 0, "#DIV/0!"},
        {"=(M6/B6)+A6", Kind::Error, 0, "#DIV/0!"},
    };
    for (const auto& c : cases) {
        const FormulaValue v = Formula::parse(c.formula)->evaluate(lookup);
        EXPECT_EQ(v.kind, c.kind) << c.formula;
        if (c.kind == Kind::Number) EXPECT_DOUBLE_EQ(v.number, c.number) << c.formula;
        else EXPECT_EQ(v.text, c.text) << c.formula;
    }
}

TEST(Formula, RejectsWhatItCannotCompute) {
    // Refused are a missing leading =, functions, ranges, a column past the last one, sheet
    // prefixes, string literals and the & operator.
    for (const char* bad : {"M6+R6", "=", "=SUM(A1:A3)", "=A1:B2", "=A1+", "=(A1", "=A1)", "=XFE1", "=1..2",
                            "=A1 B1", "=Sheet2!A1", "=\"text\"", "=A1&B1"})
        EXPECT_THROW(Formula::parse(bad), std::invalid_argument) << bad;
}

TEST(Formula, SheetRecomputesWhenReferencedCellsChange) {
    Workbook book;
    Worksheet& s = book.activeSheet();
    s.cells(1, 1).setValue(2);
    s.cells(1, 2).setFormula("=+A1*10");
    s.cells(1, 3).setFormula("=B1+1");  // a formula over a formula
    // B1 = 2*10 = 20 and C1 = 21; after A1 becomes 4 they read 40 and 41, so reading recomputes
    // through the chain.
    EXPECT_EQ(s.cells(1, 3).value(), core::Value(21.0));
    s.cells(1, 1).setValue(4);
    EXPECT_EQ(s.cells(1, 3).value(), core::Value(41.0));
    EXPECT_EQ(s.cells(1, 3).formula(), "=B1+1");
    // A value written over a formula replaces it.
    s.cells(1, 2).setValue(7);
    EXPECT_FALSE(s.cells(1, 2).hasFormula());
    // C1 now follows the plain 7 in B1: 7+1 = 8.
    EXPECT_EQ(s.cells(1, 3).value(), core::Value(8.0));
    // A circular reference counts 0 instead of hanging.
    s.cells(2, 1).setFormula("=B2+1");
    s.cells(2, 2).setFormula("=A2+1");
    EXPECT_TRUE(s.cells(2, 1).value().isNumber());
    // A formula without "=" is entered as a value; one into a block is refused.
    s.cells(3, 1).setFormula("42");
    EXPECT_EQ(s.cells(3, 1).value(), core::Value(42.0));
    EXPECT_THROW(s.range("A4:A5").setFormula("=A1"), std::invalid_argument);
}

}  // namespace
}  // namespace wb
