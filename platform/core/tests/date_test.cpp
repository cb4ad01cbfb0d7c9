/*
 * Checks the calendar types: an empty Date that equals no real day, month and day arithmetic, day
 * serials counted from 1899-12-30, the short, ISO and compact text forms with their parsers, and a
 * FixedClock that sets today only while it lives.
 */
#include <gtest/gtest.h>

#include "platform/core/clock.h"
#include "platform/core/date.h"

using core::Date;
using core::DateTime;

TEST(Date, EmptyDateIsDistinctFromEveryRealDate) {
    Date empty;
    EXPECT_TRUE(empty.isNull());
    EXPECT_NE(empty, Date::fromYmd(1899, 12, 30));
    EXPECT_NE(empty, Date::fromYmd(1970, 1, 1));
    // The empty date prints as eight spaces in compact form, the width of "20090305", but as
    // nothing in ISO form.
    EXPECT_EQ(core::dtosDate(empty), "        ");
    EXPECT_EQ(core::isoDate(empty), "");
}

TEST(Date, CalendarArithmetic) {
    EXPECT_EQ(Date::fromYmd(2008, 2, 15).addMonths(1), Date::fromYmd(2008, 3, 15));
    // A month after 31 January lands on February's last day (28 in 2009), never spilling into
    // March.
    EXPECT_EQ(Date::fromYmd(2009, 1, 31).addMonths(1), Date::fromYmd(2009, 2, 28));
    EXPECT_EQ(Date::fromYmd(2024, 12, 31).addDays(1), Date::fromYmd(2025, 1, 1));
    // Monday counts as 1 and Sunday as 7: 2009-03-01 fell on a Sunday.
    EXPECT_EQ(Date::fromYmd(2009, 3, 1).dayOfWeek(), 7);
    EXPECT_EQ(Date::fromYmd(2009, 3, 2).dayOfWeek(), 1);
    EXPECT_EQ(Date::fromYmd(1899, 12, 30).serial(), 0);
    EXPECT_EQ(Date::fromYmd(2024, 3, 1).serial(), 45352);
    EXPECT_FALSE(Date::tryFromYmd(2009, 2, 29));
    EXPECT_THROW(Date::fromYmd(2023, 13, 1), std::invalid_argument);
}

TEST(Date, TextForms) {
    struct Case {
        const char* text;
        Date expected;
    };
    const Date march5 = Date::fromYmd(2009, 3, 5);
    // Two-digit years 00 to 49 read as 20xx and 50 to 99 as 19xx; malformed text gives the empty
    // Date rather than throwing.
    const Case shortCases[] = {
        {"03/05/09", march5}, {"3/5/2009", march5}, {"12/31/49", Date::fromYmd(2049, 12, 31)},
        {"01/01/50", Date::fromYmd(1950, 1, 1)}, {"13/01/09", Date()}, {"", Date()}, {"3/5", Date()},
        {"a/b/c", Date()},
    };
    for (const auto& c : shortCases) EXPECT_EQ(core::parseShortDate(c.text), c.expected) << c.text;
    EXPECT_EQ(core::shortDate(march5), "03/05/09");
    EXPECT_EQ(core::isoDate(march5), "2009-03-05");
    EXPECT_EQ(core::dtosDate(march5), "20090305");
    EXPECT_EQ(core::parseIsoDate("2009-03-05"), march5);
    EXPECT_EQ(core::parseDtosDate("20090305"), march5);
    EXPECT_TRUE(core::parseIsoDate("2009-02-30").isNull());
    DateTime dt = core::parseIsoDateTime("2009-03-05 13:30:15");
    EXPECT_EQ(dt, DateTime::fromYmdHms(2009, 3, 5, 13, 30, 15));
    EXPECT_EQ(core::isoDateTime(dt), "2009-03-05 13:30:15");
    EXPECT_EQ(core::shortDateTime(dt), "03/05/09 13:30:15");
    EXPECT_DOUBLE_EQ(DateTime::fromSerial(dt.serial()).serial(), dt.serial());
}

TEST(Clock, FixedClockOverridesToday) {
    {
        core::FixedClock at(Date::fromYmd(2024, 3, 31));
        EXPECT_EQ(core::today(), Date::fromYmd(2024, 3, 31));
    }
    // With the FixedClock gone, today() follows the real clock again, which this check takes to be
    // some other day.
    EXPECT_NE(core::today(), Date::fromYmd(2024, 3, 31));
}
