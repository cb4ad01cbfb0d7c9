/*
 * Checks that the position functions agree with the built pace and accounting-calendar tables, in
 * both the SQL and xBase forms. One test pins selected cells to fixed zero-based positions.
 * Another walks every cell, comparing the position found by column name in the built table with
 * the computed one. A third checks that months and periods outside the block throw
 * std::out_of_range.
 */
#include <gtest/gtest.h>

#include "reports/frame/schema/positions.h"

namespace {

using schema::BookingStatus;
using schema::CateringRevenue;
using schema::Dialect;
using schema::PaceMeasure;

// Every SQL position is one more than its xBase position, because the SQL form leads with SGUID or
// AUTOID. For example, tentative rooms in month 1 is 6 leading SQL columns plus Definite's 24
// months × 3 measures, which gives 78.
TEST(Positions, LandWhereTheStoredLayoutPutsThem) {
    struct Case {
        const char* what;
        int sql;
        int xbase;
        int (*at)(Dialect);
    };
    const Case cases[] = {
        {"PACERMS month 1 definite rooms", 6, 5,
         [](Dialect d) { return paceRmsPosition(d, BookingStatus::Definite, 1, PaceMeasure::Rooms); }},
        {"PACERMS month 1 definite revenue", 7, 6,
         [](Dialect d) { return paceRmsPosition(d, BookingStatus::Definite, 1, PaceMeasure::Revenue); }},
        {"PACERMS month 1 tentative rooms", 78, 77,
         [](Dialect d) { return paceRmsPosition(d, BookingStatus::Tentative, 1, PaceMeasure::Rooms); }},
        {"PACERMS month 24 prospect rate", 221, 220,
         [](Dialect d) { return paceRmsPosition(d, BookingStatus::Prospect, 24, PaceMeasure::Rate); }},
        {"PACERMS2 month 1 rooms", 8, 7, [](Dialect d) { return paceRms2Position(d, 1, PaceMeasure::Rooms); }},
        {"PACERMS2 month 60 rate", 187, 186, [](Dialect d) { return paceRms2Position(d, 60, PaceMeasure::Rate); }},
        {"PACEFB month 1 food", 6, 5, [](Dialect d) { return paceFbPosition(d, 1, CateringRevenue::Food); }},
        {"PACEFB month 24 other", 125, 124, [](Dialect d) { return paceFbPosition(d, 24, CateringRevenue::Other); }},
        {"ACCTCAL year", 1, 0, [](Dialect d) { return schema::acctCalYearPosition(d); }},
        {"ACCTCAL period 1 begin", 2, 1, [](Dialect d) { return schema::acctCalBeginPosition(d, 1); }},
        {"ACCTCAL period 12 end", 25, 24, [](Dialect d) { return schema::acctCalEndPosition(d, 12); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.at(Dialect::Sql), c.sql) << c.what;
        EXPECT_EQ(c.at(Dialect::Xbase), c.xbase) << c.what;
    }
}

// The table definitions and the position functions must agree for every cell.
TEST(Positions, TableColumnsStandAtTheirPositionsInBothForms) {
    // position gives -1 for a column absent from a form, so a cell missing from the table also
    // fails the equality below.
    const auto& rms = schema::table("PACERMS");
    const auto& rms2 = schema::table("PACERMS2");
    const auto& fb = schema::table("PACEFB");
    const auto& cal = schema::table("ACCTCAL");
    for (Dialect d : {Dialect::Sql, Dialect::Xbase}) {
        for (PaceMeasure x : {PaceMeasure::Rooms, PaceMeasure::Revenue, PaceMeasure::Rate}) {
            for (BookingStatus s : schema::kBookingStatuses)
                for (int m = 1; m <= schema::kPaceRmsMonths; ++m)
                    ASSERT_EQ(rms.position(paceRmsColumn(s, m, x), d), paceRmsPosition(d, s, m, x));
            for (int m = 1; m <= schema::kPaceRms2Months; ++m)
                ASSERT_EQ(rms2.position(paceRms2Column(m, x), d), paceRms2Position(d, m, x));
        }
        for (int m = 1; m <= schema::kPaceFbMonths; ++m)
            for (int k = 0; k < schema::kCateringKinds; ++k) {
                const auto kind = static_cast<CateringRevenue>(k);
                ASSERT_EQ(fb.position(paceFbColumn(m, kind), d), paceFbPosition(d, m, kind));
            }
        for (int p = 1; p <= schema::kAccountingPeriods; ++p) {
            EXPECT_EQ(cal.position(schema::acctCalBeginColumn(p), d), schema::acctCalBeginPosition(d, p));
            EXPECT_EQ(cal.position(schema::acctCalEndColumn(p), d), schema::acctCalEndPosition(d, p));
        }
        EXPECT_EQ(cal.position("ACCT_YR", d), schema::acctCalYearPosition(d));
        // The first status, month 1 and the first measure must be the first value cell, so its
        // position equals the count of leading columns.
        EXPECT_EQ(paceRmsPosition(d, BookingStatus::Definite, 1, PaceMeasure::Rooms), schema::paceRmsLeadingColumns(d));
        EXPECT_EQ(paceRms2Position(d, 1, PaceMeasure::Rooms), schema::paceRms2LeadingColumns(d));
        EXPECT_EQ(paceFbPosition(d, 1, CateringRevenue::Food), schema::paceFbLeadingColumns(d));
    }
    // Named columns stay outside the block and are found by name in both forms.
    for (const char* name : {"LOCCODE", "MONTH", "YEAR", "POSTED_ON", "GROSS_NET"})
        EXPECT_LT(rms.position(name, Dialect::Xbase), schema::paceRmsLeadingColumns(Dialect::Xbase)) << name;
    // REV_TYPE must follow the whole value block in SQL, beyond its last cell at 125.
    EXPECT_GT(fb.position("REV_TYPE", Dialect::Sql), paceFbPosition(Dialect::Sql, 24, CateringRevenue::Other));
    // SGUID has no xBase position at all, which is what shifts each xBase position down by one.
    EXPECT_EQ(rms.position("SGUID", Dialect::Xbase), -1);
}

TEST(Positions, RefuseMonthsOutsideTheBlock) {
    // The PACERMS block has 24 months, so month 25 is the first outside it.
    EXPECT_THROW(paceRmsPosition(Dialect::Sql, BookingStatus::Definite, 25, PaceMeasure::Rooms), std::out_of_range);
    // Months count from 1, so zero throws as well.
    EXPECT_THROW(paceRms2Position(Dialect::Sql, 0, PaceMeasure::Rooms), std::out_of_range);
    EXPECT_THROW(paceFbPosition(Dialect::Xbase, 25, CateringRevenue::Food), std::out_of_range);
    // There are twelve accounting periods, so period 13 throws.
    EXPECT_THROW(schema::acctCalBeginPosition(Dialect::Sql, 13), std::out_of_range);
}

}  // namespace
