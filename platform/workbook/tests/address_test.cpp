/*
 * Checks the address functions against literal cases. A Rect is written as {top, left, bottom,
 * right}, as the cases show: "A1:BD1000" gives {1, 1, 1000, 56}. Reversed corners come out
 * normalised, whole-row and whole-column ranges run to the sheet limits, and column names
 * round-trip at the points where a name gets longer.
 */
#include <gtest/gtest.h>

#include "platform/workbook/address.h"

namespace wb {
namespace {

TEST(Address, ParsesTheFormsReportsUse) {
    struct Case {
        const char* text;
        Rect expected;
    };
    const Case cases[] = {
        {"A1", {1, 1, 1, 1}},
        {"bd1000", {1000, 56, 1000, 56}},
        {"$A$1", {1, 1, 1, 1}},
        {"A1:BD1000", {1, 1, 1000, 56}},
        {"D5:A1", {1, 1, 5, 4}},
        {"XFD1048576", {kMaxRows, kMaxColumns, kMaxRows, kMaxColumns}},
        {"$1:$5", {1, 1, 5, kMaxColumns}},
        {"C:E", {1, 3, kMaxRows, 5}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseRange(c.text), c.expected) << c.text;
}

TEST(Address, RejectsWhatIsNoAddress) {
    // Covers an empty text, a missing row or column, row 0, values just past each sheet limit,
    // digits before letters, dangling colons, spaces, too many letters and a bare dollar sign.
    for (const char* bad : {"", "A", "1", "A0", "XFE1", "A1048577", "1A", "A1:", ":B2", "A1:B", "A 1", "AAAA1", "A$"})
        EXPECT_THROW(parseRange(bad), std::invalid_argument) << bad;
}

TEST(Address, NamesColumnsAndBlocks) {
    EXPECT_EQ(columnName(1), "A");
    EXPECT_EQ(columnName(26), "Z");
    EXPECT_EQ(columnName(27), "AA");
    EXPECT_EQ(columnName(56), "BD");
    EXPECT_EQ(columnName(kMaxColumns), "XFD");
    // 26/27, 702/703 and the last column are where names gain a letter (Z, AA, ZZ, AAA); 52/53 is
    // where the first letter changes.
    for (int c : {1, 26, 27, 52, 53, 702, 703, kMaxColumns})
        EXPECT_EQ(parseRange(columnName(c) + "1").left, c);
    EXPECT_EQ(rectAddress({2, 1, 5, 3}), "A2:C5");
    EXPECT_EQ(rectAddress(Rect::cell(7, 8)), "H7");
}

}  // namespace
}  // namespace wb
