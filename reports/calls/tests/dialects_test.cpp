// Generated data written in both forms gives the same rows.

#include <gtest/gtest.h>

#include "tools/sample-data/generator.h"
#include "tools/sample-data/sql_writer.h"
#include "tools/sample-data/xbase_writer.h"
#include "reports/calls/tests/call_fixture.h"

namespace reports::calls::testing {
namespace {

// Rows and person totals are compared pairwise by index, so both dialects must give the same order
// as well as the same contents. The size ASSERTs stop the test before a loop could index past the
// shorter vector. Point fields use EXPECT_DOUBLE_EQ, which allows a few units in the last place.
// Person totals are matched only on SalesId and AllCalls.
void expectSameRows(const CallStatsResult& a, const CallStatsResult& b) {
    ASSERT_EQ(a.rows.size(), b.rows.size());
    for (size_t i = 0; i < a.rows.size(); ++i) {
        const CallStatRow &x = a.rows[i], &y = b.rows[i];
        // Tags each failure inside this iteration with the row index, so a mismatch names the row
        // that differs.
        SCOPED_TRACE(i);
        EXPECT_EQ(x.HotelName, y.HotelName);
        EXPECT_EQ(x.SalesId, y.SalesId);
        EXPECT_EQ(x.SalesPersonName, y.SalesPersonName);
        EXPECT_EQ(x.CallType, y.CallType);
        EXPECT_EQ(x.Calls, y.Calls);
        EXPECT_EQ(x.Goal, y.Goal);
        EXPECT_EQ(x.Variance, y.Variance);
        EXPECT_DOUBLE_EQ(x.PointsPerCall, y.PointsPerCall);
        EXPECT_DOUBLE_EQ(x.PersonPointsEarned, y.PersonPointsEarned);
        EXPECT_DOUBLE_EQ(x.PersonGoalPoints, y.PersonGoalPoints);
        EXPECT_EQ(x.Region, y.Region);
    }
    ASSERT_EQ(a.personTotals.size(), b.personTotals.size());
    for (size_t i = 0; i < a.personTotals.size(); ++i) {
        EXPECT_EQ(a.personTotals[i].SalesId, b.personTotals[i].SalesId);
        EXPECT_EQ(a.personTotals[i].AllCalls, b.personTotals[i].AllCalls);
    }
}

class Dialects : public CallsFixture {};

TEST_F(Dialects, SameFactsInVa1AndAdsFormGiveTheSameRows) {
    // Variation 0 is cut down to the single hotel H0001, so both folders hold exactly one hotel's
    // facts.
    auto db = sample::databaseVariation(0);
    db.name = "H0001";
    db.hotels = {{"H0001", "Harbor View Hotel", "Boston", "MA", 1, "Harbor"}};
    {
        // The writers live only inside this block, so their lifetime ends before either hotel is
        // listed and read.
        sample::SqlDatabaseWriter sql(sqlFolder("V"), stagingFor("V"));
        sample::XbaseFolderWriter xbase(xbaseFolder("A"));
        // The fan-out sink passes every table to both writers, so one generateDatabase call (seed
        // 7) writes identical facts in SQL form to V and in xBase form to A.
        sample::FanOutSink both;
        both.add(&sql);
        both.add(&xbase);
        sample::generateDatabase(db, sample::Scale::fromRows(600), 7, day(2024, 4, 10), both);
    }
    // Both entries share the hotel name and region and differ only in code and dialect, so any row
    // difference comes from reading the dialect.
    listHotel("V", "Harbor View Hotel", "1", schema::Dialect::Sql, xbaseFolder("V"), sqlFolder("V"));
    listHotel("A", "Harbor View Hotel", "1", schema::Dialect::Xbase, xbaseFolder("A"), sqlFolder("A"));
    unit.SelectedCallCodes = {"APP", "TEL", "SIT", "ENT"};
    options.from = day(2023, 7, 1);
    options.to = day(2024, 3, 15);

    // Runs once without and once with allCallTypes, since that option changes which goal rows are
    // made.
    for (bool all : {false, true}) {
        options.allCallTypes = all;
        const CallStatsResult va1 = gather(kAllCalls, "CallStats5", {"V"});
        // These floors keep the comparison from passing on two empty or near-empty results.
        EXPECT_GT(va1.rows.size(), 10u);
        int64_t calls = 0;
        for (const auto& t : va1.personTotals) calls += t.AllCalls;
        EXPECT_GT(calls, 100);
        expectSameRows(va1, gather(kAllCalls, "CallStats5", {"A"}));
        expectSameRows(gather(kGoalsOnly, "CallStats4", {"V"}), gather(kGoalsOnly, "CallStats4", {"A"}));
    }
}

}  // namespace
}  // namespace reports::calls::testing
