/*
 * Checks interpretTypedText, which turns what a user types into a cell into a number, a boolean or
 * a text together with the number format the entry implies, and spreadsheetSerial, which gives the
 * day number a date is stored as.
 */
#include <gtest/gtest.h>

#include "platform/workbook/typed_entry.h"

namespace wb {
namespace {

using Kind = TypedEntry::Kind;

TEST(TypedEntry, EntersTextsAsTheSpreadsheetDoes) {
    struct Case {
        const char* typed;
        Kind kind;
        double number;
        const char* text;
        const char* format;
    };
    // Dates count 1/1/1900 as 1 and 29 February 1900 as 60, so 3/1/1900 is 61; a time adds its
    // part of a day, so 18:00 adds 0.75 to 45306.
    const Case cases[] = {
        {"12", Kind::Number, 12, "", ""},
        {" 12 ", Kind::Number, 12, "", ""},
        {"-3.5", Kind::Number, -3.5, "", ""},
        {"+.5", Kind::Number, 0.5, "", ""},
        {"0012", Kind::Number, 12, "", ""},
        {"1,234", Kind::Number, 1234, "", "#,##0"},
        {"1,234,567.5", Kind::Number, 1234567.5, "", "#,##0.00"},
        {"12%", Kind::Number, 0.12, "", "0%"},
        {"$1,234.50", Kind::Number, 1234.5, "", "$#,##0.00"},
        {"(12)", Kind::Number, -12, "", ""},
        {"1E3", Kind::Number, 1000, "", "0.00E+00"},
        {"01/15/24", Kind::Number, 45306, "", "mm/dd/yy"},
        {"1/5/2024", Kind::Number, 45296, "", "m/d/yyyy"},
        {"12/31/99", Kind::Number, 36525, "", "mm/dd/yy"},
        {"01/15/24 18:00", Kind::Number, 45306.75, "", "mm/dd/yy hh:mm"},
        {"1/15/2024 6:00:00 PM", Kind::Number, 45306.75, "", "m/dd/yyyy h:mm:ss AM/PM"},
        {"1/1/1900", Kind::Number, 1, "", "m/d/yyyy"},
        {"3/1/1900", Kind::Number, 61, "", "m/d/yyyy"},
        {"TRUE", Kind::Boolean, 1, "", ""},
        {"false", Kind::Boolean, 0, "", ""},
        // Texts stay texts, whatever they resemble.
        {"'0123", Kind::Text, 0, "0123", ""},
        {"'=A1", Kind::Text, 0, "=A1", ""},
        {"=A1+B1", Kind::Text, 0, "=A1+B1", ""},
        {" ", Kind::Text, 0, " ", ""},
        {"1,23", Kind::Text, 0, "1,23", ""},
        {"12abc", Kind::Text, 0, "12abc", ""},
        {"2/30/24", Kind::Text, 0, "2/30/24", ""},
        {"13/01/24", Kind::Text, 0, "13/01/24", ""},
        {"1/15/124", Kind::Text, 0, "1/15/124", ""},
        {"1/15/24 25:00", Kind::Text, 0, "1/15/24 25:00", ""},
        {"(555) 123-4567", Kind::Text, 0, "(555) 123-4567", ""},
        {"inf", Kind::Text, 0, "inf", ""},
        {"Date Range: 01/01/24 - 01/31/24", Kind::Text, 0, "Date Range: 01/01/24 - 01/31/24", ""},
    };
    // Only the field that fits the expected kind is compared, while the implied format is checked
    // for every case, so each text case must imply an empty format.
    for (const auto& c : cases) {
        const TypedEntry e = interpretTypedText(c.typed);
        EXPECT_EQ(e.kind, c.kind) << c.typed;
        if (c.kind == Kind::Text) EXPECT_EQ(e.text, c.text) << c.typed;
        else EXPECT_DOUBLE_EQ(e.number, c.number) << c.typed;
        EXPECT_EQ(e.numberFormat, c.format) << c.typed;
    }
}

// Two-digit years below 30 fall in the 2000s, 30 and above in the 1900s; a date before 1/1/1900
// gives a negative serial.
TEST(TypedEntry, TwoDigitYearsPivotAtThirty) {
    EXPECT_DOUBLE_EQ(interpretTypedText("1/1/29").number, spreadsheetSerial(2029, 1, 1));
    EXPECT_DOUBLE_EQ(interpretTypedText("1/1/30").number, spreadsheetSerial(1930, 1, 1));
    EXPECT_DOUBLE_EQ(spreadsheetSerial(1930, 1, 1), 10959);
    EXPECT_DOUBLE_EQ(spreadsheetSerial(1900, 2, 29), 60);
    EXPECT_LT(spreadsheetSerial(1899, 12, 31), 0);
}

}  // namespace
}  // namespace wb
