/*
 * Checks the sheet collection and a worksheet's cell model: how sheets are numbered, named, added,
 * removed and made active, and how block formats, merges, long texts and typed dates are stored.
 * Each test starts from a fresh Workbook, whose three sheets with the first active are fixed by
 * the first test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/workbook/range.h"
#include "platform/workbook/workbook.h"

namespace wb {
namespace {

std::vector<std::string> tabs(Workbook& book) {
    std::vector<std::string> names;
    for (int i = 1; i <= book.sheets().count(); ++i) names.push_back(book.sheets().item(i).name());
    return names;
}

TEST(Sheets, NewWorkbookHoldsThreeSheetsWithTheFirstActive) {
    Workbook book;
    EXPECT_EQ(tabs(book), (std::vector<std::string>{"Sheet1", "Sheet2", "Sheet3"}));
    EXPECT_EQ(book.activeSheet().name(), "Sheet1");
    EXPECT_EQ(&book.sheets().item("sheet2"), &book.sheets().item(2));
    EXPECT_THROW(book.sheets().item(4), std::out_of_range);
    EXPECT_THROW(book.sheets().item("Sheet9"), std::out_of_range);
}

TEST(Sheets, TabLayoutDeletesTwoAndAddsBeforeTheActiveSheet) {
    Workbook book;
    book.activeSheet().remove();
    EXPECT_EQ(book.activeSheet().name(), "Sheet2");  // the next tab becomes active
    book.activeSheet().remove();
    for (const char* hotel : {"Hotel A", "Hotel B", "Hotel C"}) {
        // Each add puts the new sheet before the active one and makes it active, so the rename
        // lands on it; three rounds before Sheet3 give Hotel C, Hotel B, Hotel A in that order.
        book.sheets().add(xl::UserDefaultLcid);
        book.activeSheet().setName(hotel);
    }
    EXPECT_EQ(tabs(book), (std::vector<std::string>{"Hotel C", "Hotel B", "Hotel A", "Sheet3"}));
    Worksheet& first = book.worksheets().item(1);
    first.select();
    first.activate();
    EXPECT_EQ(book.activeSheet().name(), "Hotel C");
}

TEST(Sheets, AddingAfterPositionsNumbersNewSheetsOnward) {
    Workbook book;
    // Each new sheet goes right after the given position and becomes active, so positions 3 to 6
    // add Sheet4 after Sheet3, Sheet5 after Sheet4, and so on up to Sheet7.
    for (int position = 3; position <= 6; ++position) book.sheets().addAfter(book.sheets().item(position));
    EXPECT_EQ(tabs(book), (std::vector<std::string>{"Sheet1", "Sheet2", "Sheet3", "Sheet4", "Sheet5", "Sheet6",
                                                    "Sheet7"}));
    EXPECT_EQ(book.activeSheet().name(), "Sheet7");
    // Renaming frees no number: the next sheet is Sheet8, and a taken name is skipped.
    book.sheets().item("Sheet7").setName("Sheet9");
    book.sheets().item("Sheet1").setName("Sheet8");
    // The counter stands at 8 after Sheet7, but Sheet8 and Sheet9 now exist by renaming, so both
    // are passed over and the new sheet is Sheet10.
    EXPECT_EQ(book.sheets().add().name(), "Sheet10");
}

TEST(Sheets, LastSheetCannotGoAndNamesFollowTheRules) {
    Workbook book;
    book.activeSheet().remove();
    book.activeSheet().remove();
    EXPECT_THROW(book.activeSheet().remove(), std::logic_error);
    Worksheet& s = book.activeSheet();
    book.sheets().add().setName("Key Accounts");
    // Rejected: an empty name, the characters / : [ ] ? * and backslash, a name in apostrophes,
    // another sheet's name in any case, and a name of 32 characters.
    for (const char* bad : {"", "a/b", "a:b", "a[1]", "what?", "*", "back\\slash", "'quoted'",
                            "KEY ACCOUNTS", "12345678901234567890123456789012"})
        EXPECT_THROW(s.setName(bad), std::invalid_argument) << bad;
    s.setName("1234567890123456789012345678901");  // 31 characters
    s.setName("Café Zürich – Süd");
    EXPECT_EQ(s.name(), "Café Zürich – Süd");
}

TEST(SheetModel, BlockFormatsCostNothingForEmptyCells) {
    Workbook book;
    Worksheet& s = book.activeSheet();
    // Three block formats over thousands of cells make no cell entries, only one layer each, and a
    // cell reads its format through the layers covering it: AZ4000 lies in the Arial block, BA4000
    // outside it.
    s.range("A1", "AZ4000").font().setName("Arial");
    s.range("A1", "BD1000").font().setSize(8);
    s.range("A1:CM4000").setVerticalAlignment(xl::Top);
    EXPECT_TRUE(s.cellMap().empty());
    EXPECT_EQ(s.layers().size(), 3u);
    EXPECT_EQ(s.range("AZ4000").font().name(), "Arial");
    EXPECT_EQ(s.range("BA4000").font().name(), "Calibri");
}

TEST(SheetModel, MergedAreasKeepTheTopLeftValueAndTakeFormatsWhole) {
    Workbook book;
    Worksheet& s = book.activeSheet();
    s.range("F4").setValue("lost");
    // Merging keeps only the top-left value, so F4's text is dropped, and a value set on the
    // merged range goes to F3 alone.
    s.range("F3:F5").setMergeCells(true);
    EXPECT_TRUE(s.range("F4").value().isNull());
    s.range("F3:F5").setValue("Region");
    EXPECT_EQ(s.range("F3").value(), core::Value("Region"));
    EXPECT_TRUE(s.range("F5").value().isNull());
    // Orientation and wrap set on one cell of a merged area apply to the whole area.
    s.range("F5").setOrientation(90);
    s.range("F5").setWrapText(true);
    EXPECT_EQ(s.range("F3").orientation(), 90);
    EXPECT_TRUE(s.range("F3").wrapText());
    // A row format crossing the merged area takes the area in, but nothing
    // else of the rows the area spans.
    s.range("A5:H5").setHorizontalAlignment(xl::Right);
    EXPECT_EQ(s.range("F3").horizontalAlignment(), xl::Right);
    EXPECT_EQ(s.range("A5").horizontalAlignment(), xl::Right);
    EXPECT_EQ(s.range("A3").horizontalAlignment(), xl::General);
    EXPECT_EQ(s.range("G4").horizontalAlignment(), xl::General);
    // A merge over part of another takes the other in.
    s.range("F5:G5").setMergeCells(true);
    // F5:G5 overlaps F3:F5, so the two become one area over rows 3 to 5 and columns 6 to 7, found
    // from any cell in it, such as row 3, column 6.
    EXPECT_EQ(s.mergeArea(3, 6), (Rect{3, 6, 5, 7}));
    EXPECT_EQ(s.mergedAreas().size(), 1u);
    s.range("G4").setMergeCells(false);
    EXPECT_TRUE(s.mergedAreas().empty());
    EXPECT_FALSE(s.range("F3").mergeCells());
}

TEST(SheetModel, TextsAreCutAtTheCellLimit) {
    Workbook book;
    Worksheet& s = book.activeSheet();
    s.range("A1").setValue(std::string(40000, 'x'));
    EXPECT_EQ(s.range("A1").value().toString().size(), 32767u);
    // Characters outside the basic plane count twice and are never split.
    std::string emoji;
    for (int i = 0; i < 20000; ++i) emoji += "\xF0\x9F\x98\x80";
    s.range("A2").setValue(emoji);
    // Each 4-byte emoji counts as two toward 32767, so 16383 fit, giving 16383 × 4 bytes; the last
    // free unit cannot hold a whole emoji.
    EXPECT_EQ(s.range("A2").value().toString().size(), 16383u * 4);
}

TEST(SheetModel, TypedDatesGetTheirFormatOnlyWhereNoneWasSet) {
    Workbook book;
    Worksheet& s = book.activeSheet();
    // The block format comes first, so A7 inside it keeps it, while B7 has none and takes the
    // format its entry implies.
    s.range("A6:A1000").setNumberFormat("mm/dd/yy hh:mm AM/PM");
    s.range("A7").setValue("01/15/24 10:30 AM");
    s.range("B7").setValue("01/15/24");
    EXPECT_EQ(s.range("A7").numberFormat(), "mm/dd/yy hh:mm AM/PM");
    EXPECT_EQ(s.range("B7").numberFormat(), "mm/dd/yy");
    EXPECT_DOUBLE_EQ(s.range("B7").value().toDouble(), 45306);
    // A later block format still wins over the one the entry gave.
    s.range("B1:B100").setNumberFormat("#,##0");
    EXPECT_EQ(s.range("B7").numberFormat(), "#,##0");
}

}  // namespace
}  // namespace wb
