/*
 * Checks the text helpers through worked cases: half-even rounding, number formatting and strict
 * parsing, ASCII case and trimming, splitting, the code-page round trip and counted nouns.
 */
#include <gtest/gtest.h>

#include "platform/core/text.h"

TEST(Text, RoundHalfEven) {
    // Only exact halves tie: 2.4999 and 2.5001 round to their nearest whole number, while 2.5 and
    // -2.5 go to the even neighbour.
    const std::pair<double, int64_t> cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-2.5, -2},
                                                {2.4999, 2}, {2.5001, 3}, {-0.5, 0}, {7.0, 7}};
    for (auto [in, out] : cases) EXPECT_EQ(core::roundHalfEven(in), out) << in;
}

TEST(Text, NumbersFormatAndParse) {
    EXPECT_EQ(core::formatNumber(3.0), "3");
    EXPECT_EQ(core::formatNumber(1.5), "1.5");
    EXPECT_EQ(core::formatNumber(0.1), "0.1");
    EXPECT_EQ(core::formatNumber(-0.0), "0");
    int64_t i;
    double d;
    EXPECT_TRUE(core::parseInt(" 42 ", i));
    EXPECT_EQ(i, 42);
    // Trailing text after the digits makes the whole parse fail.
    EXPECT_FALSE(core::parseInt("4x", i));
    EXPECT_FALSE(core::parseInt("", i));
    EXPECT_TRUE(core::parseDouble("-1.25", d));
    EXPECT_DOUBLE_EQ(d, -1.25);
    // The comma is not read as a decimal separator.
    EXPECT_FALSE(core::parseDouble("1,5", d));
}

TEST(Text, CaseAndTrim) {
    EXPECT_TRUE(core::equalsNoCase("SaleCall.dbf", "SALECALL.DBF"));
    EXPECT_FALSE(core::equalsNoCase("H1", "H10"));
    EXPECT_EQ(core::trimmed("  a b \r\n"), "a b");
    // Five bytes ending in a NUL, which trimmedRight strips along with blanks.
    EXPECT_EQ(core::trimmedRight(std::string("ab  \0", 5)), "ab");
    // Adjacent separators keep the empty field between them.
    EXPECT_EQ(core::split("a-b--c", '-'), (std::vector<std::string>{"a", "b", "", "c"}));
}

TEST(Text, Cp1252RoundTrip) {
    std::string raw = "caf\xE9 \x80 \x93x\x94";
    std::string utf8 = core::cp1252ToUtf8(raw);
    EXPECT_EQ(utf8, "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D");
    EXPECT_EQ(core::utf8ToCp1252(utf8), raw);
    EXPECT_EQ(core::utf8ToCp1252("\xE4\xB8\xAD"), "?");  // not in the code page
    EXPECT_EQ(core::utf8ToCp1252("\xC3"), "?");          // truncated sequence
}

TEST(Text, CountedTakesItsNounsNumber) {
    EXPECT_EQ(core::counted(1, "row"), "1 row");
    EXPECT_EQ(core::counted(0, "row"), "0 rows");
    EXPECT_EQ(core::counted(62, "table"), "62 tables");
    EXPECT_EQ(core::counted(1, "copy", "copies"), "1 copy");
    EXPECT_EQ(core::counted(2, "copy", "copies"), "2 copies");
}
