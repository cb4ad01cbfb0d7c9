/*
 * Checks Value's conversions as a report reads a field, and the order compareValues gives for
 * sorting.
 */
#include <gtest/gtest.h>

#include "platform/core/value.h"

using core::Date;
using core::Value;

TEST(Value, ConversionsAReportExpects) {
    EXPECT_EQ(Value().toString(), "");
    EXPECT_EQ(Value().toInt(), 0);
    EXPECT_TRUE(Value().toDate().isNull());
    EXPECT_EQ(Value(2.5).toInt(), 2);
    // Half-even rounding: 2.5 goes down to 2, 3.5 up to 4.
    EXPECT_EQ(Value(3.5).toInt(), 4);
    EXPECT_EQ(Value("12").toInt(), 12);
    EXPECT_EQ(Value("x").toDouble(), 0.0);
    EXPECT_EQ(Value(true).toString(), "True");
    EXPECT_EQ(Value(Date::fromYmd(2024, 3, 1)).toString(), "03/01/24");
    EXPECT_EQ(Value("2024-03-01").toDate(), Date::fromYmd(2024, 3, 1));
    EXPECT_EQ(Value("03/01/24").toDate(), Date::fromYmd(2024, 3, 1));
    EXPECT_TRUE(Value("T").toBool());
    EXPECT_FALSE(Value("F").toBool());
    // A null Date is stored as null, not as a date.
    EXPECT_TRUE(Value(Date()).isNull());
}

TEST(Value, OrderingForSorts) {
    // Null sorts before every other kind, including the number zero.
    EXPECT_LT(core::compareValues(Value(), Value(0)), 0);
    // An int and a double compare by numeric value.
    EXPECT_LT(core::compareValues(Value(1), Value(1.5)), 0);
    EXPECT_LT(core::compareValues(Value("10"), Value("2")), 0);  // texts compare ordinally
    EXPECT_LT(core::compareValues(Value("B"), Value("a")), 0);   // case-sensitive
    EXPECT_EQ(core::compareValues(Value(Date::fromYmd(2024, 1, 1)), Value(Date::fromYmd(2024, 1, 1))), 0);
}
