/*
 * Checks the session helpers by their results: text slicing and padding, month ends and date
 * texts, weekday and month names, new GUID strings, and user-rights flags looked up by name.
 */
#include <gtest/gtest.h>

#include <set>

#include "session/my_globals.h"

using namespace MyGlobals;

TEST(MyGlobalsHelpers, TextCases) {
    struct SubCase {
        const char* text;
        int start, count;
        const char* expected;
    };
    // SubText counts from 1, in characters: ("ABCDEF", 3, 2) gives "CD", a count of 0 runs to the
    // end, a start past the end gives "", and a two-byte character comes back whole.
    const SubCase subs[] = {{"ABCDEF", 3, 2, "CD"}, {"ABCDEF", 3, 0, "CDEF"}, {"ABCDEF", 6, 1, "F"},
                            {"ABCDEF", 7, 1, ""},   {"ABCDEF", 0, 2, "AB"},   {"", 1, 1, ""},
                            {"ABCDEF", -3, 2, "AB"}, {"ABCDEF", 5, 99, "EF"}, {"caf\xC3\xA9s", 4, 1, "\xC3\xA9"}};
    for (const auto& c : subs) EXPECT_EQ(SubText(c.text, c.start, c.count), c.expected) << c.text << c.start;

    EXPECT_EQ(RightChars("ABCDE", 2), "DE");
    EXPECT_EQ(RightChars("ABC", 5), "ABC");
    EXPECT_EQ(RightChars("ABC", 0), "");
    EXPECT_EQ(RightChars("ABC", -1), "");

    // An empty fill or a NUL fill pads with blanks, and wider text is cut to the width.
    EXPECT_EQ(PadToWidth("AB", 5, ""), "AB   ");
    EXPECT_EQ(PadToWidth("AB", 5, std::string_view("\0", 1)), "AB   ");
    EXPECT_EQ(PadToWidth("ABCDEFG", 3, " "), "ABC");
    // A width of 0 means 80: "AB" plus 78 fill characters.
    EXPECT_EQ(PadToWidth("AB", 0, "x"), "AB" + std::string(78, 'x'));
    EXPECT_EQ(PadToWidth("ABC", 3, " "), "ABC");
    // The fill goes in whole, so it may pass the width: 2 + 2 + 2 = 6 characters for a width of 5.
    EXPECT_EQ(PadToWidth("AB", 5, "xy"), "ABxyxy");
    // Fills with no whole character pad with blanks instead of never returning.
    for (std::string_view odd : {std::string_view("\x80"), std::string_view("\x80\xBF"), std::string_view("\xBF\xBF\xBF")})
        EXPECT_EQ(PadToWidth("AB", 4, odd), "AB  ");
    EXPECT_EQ(PadToWidth("AB", 4, "\xC3"), "AB\xC3\xC3");  // a lone lead byte counts as one

    EXPECT_EQ(FilledString('*', 3), "***");
    EXPECT_EQ(BlankString(0), "");
    EXPECT_EQ(BlankString(-4), "");
    EXPECT_EQ(BlankString(2), "  ");
}

TEST(MyGlobalsHelpers, DateCases) {
    EXPECT_EQ(LastDayOfMonth(DateTime::fromYmdHms(2008, 2, 15, 13, 30)), Date::fromYmd(2008, 2, 29));
    EXPECT_EQ(LastDayOfMonth(Date::fromYmd(2009, 2, 15)), Date::fromYmd(2009, 2, 28));
    EXPECT_EQ(LastDayOfMonth(Date::fromYmd(2009, 12, 31)), Date::fromYmd(2009, 12, 31));
    // By the Gregorian century rule, February has 28 days in 1900 and 29 in 2000.
    EXPECT_EQ(LastDayOfMonth(Date::fromYmd(1900, 2, 1)), Date::fromYmd(1900, 2, 28));
    EXPECT_EQ(LastDayOfMonth(Date::fromYmd(2000, 2, 1)), Date::fromYmd(2000, 2, 29));
    EXPECT_EQ(DateToIsoText(Date::fromYmd(2009, 3, 5)), "2009-03-05");
    EXPECT_EQ(DateToDtosText(Date::fromYmd(2009, 3, 5)), "20090305");
    // Monday is 1 and Sunday is 7; 1 March 2009 was a Sunday.
    EXPECT_EQ(DayOfWeekNumber(Date::fromYmd(2009, 3, 1)), 7);
    EXPECT_EQ(DayOfWeekNumber(Date::fromYmd(2009, 3, 2)), 1);
    EXPECT_EQ(DayNameOf("1"), "Monday");
    EXPECT_EQ(DayNameOf("7"), "Sunday");
    // Only the exact text names a day, so a leading zero or a leading blank gives "".
    EXPECT_EQ(DayNameOf("01"), "");
    EXPECT_EQ(DayNameOf(" 1"), "");
    EXPECT_EQ(MonthNameOf("12"), "December");
    EXPECT_EQ(MonthNameOf("13"), "");
}

TEST(MyGlobalsHelpers, GuidsAreRegistryFormAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        std::string g = NewGuidString();
        // The 38 characters are 32 upper-case hex digits, four dashes at fixed places, and the two
        // braces.
        ASSERT_EQ(g.size(), 38u);
        EXPECT_EQ(g.front(), '{');
        EXPECT_EQ(g.back(), '}');
        for (int dash : {9, 14, 19, 24}) EXPECT_EQ(g[size_t(dash)], '-');
        for (char c : g) EXPECT_FALSE(c >= 'a' && c <= 'f') << g;
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(MyGlobalsRights, SixtySixFlagsByName) {
    EXPECT_EQ(TUserRights::flagNames().size(), 66u);
    EXPECT_EQ(TUserRights::groups().size(), 10u);
    TUserRights r;
    r.set("CALLS_ADD", true);
    EXPECT_TRUE(r.get("calls_add"));
    // Only whole names match, so "calls" is not taken as a prefix of "CALLS_ADD".
    EXPECT_FALSE(r.get("calls"));
    EXPECT_FALSE(r.get("no_such_flag"));
    r.clear();
    EXPECT_FALSE(r.get("calls_add"));
}
