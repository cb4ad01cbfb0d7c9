// The gathering rules, on hotels written in each dialect.

#include <gtest/gtest.h>

#include "reports/calls/tests/call_fixture.h"

namespace reports::calls::testing {
namespace {

using schema::Dialect;

// A hotel with two sales people: AB has goals for APP and SIT, CD for TEL.
HotelTables harbor() {
    HotelTables t;
    t.goals = {goal("CD", "H1", "TEL", 12, 1), goal("AB", "H1", "APP", 10, 4), goal("AB", "H1", "SIT", 3, 2)};
    t.callTypes = {callType("APP", 5), callType("TEL", 1), callType("SIT", 0), callType("LUN", 2)};
    t.people = {person("AB", " Ann ", "Bell "), person("CD", "Carl", "Dunn")};
    t.calls = {call("AB", "APP", day(2024, 1, 3)),  call("AB", "LUN", day(2024, 1, 4)),
               call("AB", "APP", day(2024, 2, 9)),  call("CD", "TEL", day(2024, 3, 31)),
               call("CD", "TEL", day(2023, 12, 31)),  // outside the range
               call("ZZ", "TEL", day(2024, 1, 1)), call("AB", "LUN", day(2024, 3, 1))};
    return t;
}

const CallStatRow* find(const std::vector<CallStatRow>& rows, const std::string& hotel, const std::string& sid,
                        const std::string& type, int nth = 0) {
    for (const CallStatRow& r : rows)
        if (r.HotelName == hotel && r.SalesId == sid && r.CallType == type && nth-- == 0) return &r;
    return nullptr;
}

class Gathering : public CallsFixture, public ::testing::WithParamInterface<Dialect> {};

TEST_P(Gathering, EveryCallCountsAndUnselectedTypesToo) {
    addHotel("H1", "Harbor", "1", GetParam(), harbor());
    const CallStatsResult result = gather(kAllCalls, "CallStats5", {"H1"});
    // SIT is not selected: no goal row. LUN and ZZ's TEL have no goal: rows with goal 0.
    ASSERT_EQ(result.rows.size(), 4u);
    const CallStatRow* app = find(result.rows, "Harbor", "AB", "APP");
    ASSERT_TRUE(app);
    EXPECT_EQ(app->Calls, 2);
    EXPECT_EQ(app->Goal, 30);
    EXPECT_EQ(app->Variance, -28);
    EXPECT_EQ(app->SalesPersonName, "Ann Bell");
    EXPECT_EQ(app->PointsPerCall, 5);  // SALECODE's points win over the goal's
    EXPECT_EQ(app->PointsEarned, 10);
    EXPECT_EQ(app->GoalPoints, 150);
    const CallStatRow* lunch = find(result.rows, "Harbor", "AB", "LUN");
    ASSERT_TRUE(lunch);
    EXPECT_EQ(lunch->Calls, 2);
    EXPECT_EQ(lunch->Goal, 0);
    EXPECT_EQ(lunch->Variance, 2);
    EXPECT_EQ(lunch->PointsPerCall, 2);
    // AB's run ends with LUN (sorted by call type): it carries the run's points.
    EXPECT_EQ(lunch->PersonPointsEarned, 14);
    EXPECT_EQ(lunch->PersonGoalPoints, 150);
    EXPECT_EQ(lunch->PersonPointsVariance, -136);
    EXPECT_EQ(app->PersonPointsEarned, 0);
    const CallStatRow* stranger = find(result.rows, "Harbor", "ZZ", "TEL");
    ASSERT_TRUE(stranger);
    EXPECT_EQ(stranger->SalesPersonName, "Unknown Salesperson");
    EXPECT_EQ(find(result.rows, "Harbor", "CD", "TEL")->Calls, 1);
    // Sorted by region, hotel, sales id and call type.
    EXPECT_EQ(result.rows[0].CallType, "APP");
    EXPECT_EQ(result.rows[3].SalesId, "ZZ");
    // All calls per person, unselected types included, in order of the first call.
    ASSERT_EQ(result.personTotals.size(), 3u);
    EXPECT_EQ(result.personTotals[0].SalesId, "AB");
    EXPECT_EQ(result.personTotals[0].AllCalls, 4);
    EXPECT_EQ(result.personTotals[1].SalesId, "CD");
    EXPECT_EQ(result.personTotals[1].AllCalls, 1);
}

TEST_P(Gathering, AllCallTypesMakeGoalRowsForUnselectedTypes) {
    addHotel("H1", "Harbor", "1", GetParam(), harbor());
    options.allCallTypes = true;
    const CallStatsResult result = gather(kAllCalls, "CallStats5", {"H1"});
    const CallStatRow* site = find(result.rows, "Harbor", "AB", "SIT");
    ASSERT_TRUE(site);
    EXPECT_EQ(site->Goal, 9);
    EXPECT_EQ(site->Calls, 0);
    EXPECT_EQ(site->PointsPerCall, 0);  // SALECODE has SIT with 0 points: the goal's 2 do not count
}

TEST_P(Gathering, TwoGoalRowsOfOnePersonAndTypeBothCountACall) {
    HotelTables t = harbor();
    t.goals = {goal("AB", "H2", "APP", 4), goal("AB", "H1", "APP", 10), goal("XX", "H1", "APP", 1, 7)};
    t.callTypes = {callType("TEL", 1)};
    addHotel("H1", "Harbor", "1", GetParam(), t);
    const CallStatsResult result = gather(kAllCalls, "CallStats5", {"H1"});
    // Read by SALES_ID, HOT_CODE: H1's row before H2's, both counted, order kept by the sort.
    const CallStatRow* first = find(result.rows, "Harbor", "AB", "APP", 0);
    const CallStatRow* second = find(result.rows, "Harbor", "AB", "APP", 1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->Goal, 30);
    EXPECT_EQ(second->Goal, 12);
    EXPECT_EQ(first->Calls, 2);
    EXPECT_EQ(second->Calls, 2);
    EXPECT_FALSE(find(result.rows, "Harbor", "AB", "APP", 2));
    EXPECT_EQ(result.personTotals[0].AllCalls, 4);  // the call counts once per person
    // A call type missing from SALECODE takes the goal's own points.
    const CallStatRow* xx = find(result.rows, "Harbor", "XX", "APP");
    ASSERT_TRUE(xx);
    EXPECT_EQ(xx->PointsPerCall, 7);
    EXPECT_EQ(first->PointsPerCall, 0);
}

TEST_P(Gathering, GoalsOnlyCountsIntoGoalRowsAndKeepsTheirOrder) {
    addHotel("H2", "Summit", "2", GetParam(), harbor());
    HotelTables second = harbor();
    second.goals = {goal("AB", "H9", "TEL", 6)};
    addHotel("H1", "Anchor", "1", GetParam(), second);
    const CallStatsResult result = gather(kGoalsOnly, "CallStats4", {"H2", "H1"});
    ASSERT_EQ(result.rows.size(), 3u);
    // Selected order of hotels, goal order within a hotel, no region.
    EXPECT_EQ(result.rows[0].HotelName, "Summit");
    EXPECT_EQ(result.rows[0].SalesId, "AB");
    EXPECT_EQ(result.rows[0].Calls, 2);
    EXPECT_EQ(result.rows[1].SalesId, "CD");
    EXPECT_EQ(result.rows[1].Calls, 1);
    EXPECT_EQ(result.rows[1].Region, "");
    // AB made no TEL call at Anchor; ZZ's TEL call has no goal row and counts nowhere.
    EXPECT_EQ(result.rows[2].HotelName, "Anchor");
    EXPECT_EQ(result.rows[2].Calls, 0);
    EXPECT_EQ(result.rows[2].Goal, 18);
    EXPECT_EQ(result.rows[2].Variance, -18);
    EXPECT_TRUE(result.personTotals.empty());
    EXPECT_EQ(result.rows[0].PersonPointsEarned, 10);  // one run per row here
}

TEST_P(Gathering, FirstCallStartsTheListWhenNoGoalRowWasMade) {
    HotelTables t = harbor();
    t.goals.clear();
    addHotel("H1", "Harbor", "1", GetParam(), t);
    const CallStatsResult goalsOnly = gather(kGoalsOnly, "CallStats4", {"H1"});
    // Only the first call's person and type, counted into the starting row.
    ASSERT_EQ(goalsOnly.rows.size(), 1u);
    EXPECT_EQ(goalsOnly.rows[0].SalesId, "AB");
    EXPECT_EQ(goalsOnly.rows[0].CallType, "APP");
    EXPECT_EQ(goalsOnly.rows[0].SalesPersonName, " ");
    EXPECT_EQ(goalsOnly.rows[0].Calls, 2);
    EXPECT_EQ(goalsOnly.rows[0].PointsPerCall, 0);
}

TEST_P(Gathering, RegionOrderAndOneRunPerHotel) {
    HotelTables t = harbor();
    addHotel("H3", "Zenith", "2", GetParam(), t);
    addHotel("H1", "Marina", "1", GetParam(), t);
    addHotel("H2", "Beacon", "1", GetParam(), t);
    const CallStatsResult result = gather(kAllCalls, "CallStats5", {"H3", "H1", "H2"});
    ASSERT_EQ(result.rows.size(), 12u);
    const char* hotels[] = {"Beacon", "Marina", "Zenith"};
    for (size_t i = 0; i < result.rows.size(); ++i) {
        EXPECT_EQ(result.rows[i].HotelName, hotels[i / 4]) << i;
        if (i > 0) {
            EXPECT_LE(sortKey(result.rows[i - 1]), sortKey(result.rows[i]));
        }
    }
    // Each hotel's AB run is totalled on its own.
    EXPECT_EQ(result.rows[1].PersonPointsEarned, 14);
    EXPECT_EQ(result.rows[5].PersonPointsEarned, 14);
    EXPECT_EQ(result.rows[3].SalesId, "ZZ");
    EXPECT_EQ(result.rows[3].PersonPointsEarned, 1);
}

TEST_P(Gathering, SameNameHotelsKeepTheirOwnRows) {
    // Two hotels of one name: each one's calls count into its own rows only.
    addHotel("H1", "Harbor", "1", GetParam(), harbor());
    HotelTables t = harbor();
    t.goals.clear();
    addHotel("H2", "Harbor", "1", GetParam(), t);
    const CallStatsResult result = gather(kAllCalls, "CallStats5", {"H1", "H2"});
    auto rowOf = [&](const std::string& code) -> const CallStatRow* {
        for (const CallStatRow& r : result.rows)
            if (r.HotelCode == code && r.SalesId == "AB" && r.CallType == "APP") return &r;
        return nullptr;
    };
    ASSERT_TRUE(rowOf("H1") && rowOf("H2"));
    EXPECT_EQ(rowOf("H1")->Calls, 2);
    EXPECT_EQ(rowOf("H1")->Goal, 30);
    EXPECT_EQ(rowOf("H2")->Calls, 2);
    EXPECT_EQ(rowOf("H2")->Goal, 0);
    for (const PersonCallTotal& p : result.personTotals) {
        if (p.SalesId == "AB") {
            EXPECT_EQ(p.AllCalls, 4) << p.HotelCode;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothDialects, Gathering, ::testing::Values(Dialect::Sql, Dialect::Xbase),
                         [](const ::testing::TestParamInfo<Dialect>& p) {
                             return std::string(p.param == Dialect::Sql ? "VA1" : "ADS");
                         });

TEST(CallRows, RunsEndAtAHotelChangeAlsoForTheSamePerson) {
    auto r = [](const char* hotel, const char* sid, double earned, double goal) {
        CallStatRow row;
        row.HotelCode = hotel;
        row.HotelName = hotel;
        row.SalesId = sid;
        row.PointsEarned = earned;
        row.GoalPoints = goal;
        return row;
    };
    std::vector<CallStatRow> rows{r("Beacon", "AB", 1, 2), r("Beacon", "AB", 3, 4), r("Marina", "AB", 5, 1),
                                  r("Marina", "CD", 2, 2)};
    totalPersonPoints(rows);
    const double expected[][3] = {{0, 0, 0}, {4, 6, -2}, {5, 1, 4}, {2, 2, 0}};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].PersonPointsEarned, expected[i][0]) << i;
        EXPECT_EQ(rows[i].PersonGoalPoints, expected[i][1]) << i;
        EXPECT_EQ(rows[i].PersonPointsVariance, expected[i][2]) << i;
    }
    std::vector<CallStatRow> none;
    totalPersonPoints(none);
}

TEST(CallRows, SortIsByteWiseAndKeepsEqualKeysInOrder) {
    auto r = [](const char* region, const char* hotel, const char* sid, const char* type, int64_t tag) {
        CallStatRow row;
        row.Region = region;
        row.HotelName = hotel;
        row.SalesId = sid;
        row.CallType = type;
        row.Calls = tag;
        return row;
    };
    std::vector<CallStatRow> rows{r("2", "A", "x", "T", 0), r("1", "b", "", "", 1), r("1", "B", "x", "T", 2),
                                  r("1", "B", "x", "T", 3), r("1", "B", "x", "", 4), r("1", "B", "xT", "", 5)};
    sortCallStatRows(rows);
    std::vector<int64_t> order;
    for (const auto& row : rows) order.push_back(row.Calls);
    // "1Bx" < "1BxT" (equal keys of rows 2, 3 and 5 keep their order) < "1b" < "2A...".
    EXPECT_EQ(order, (std::vector<int64_t>{4, 2, 3, 5, 1, 0}));
}

TEST(CallRows, HotelsOfOneNameSortApartByCode) {
    auto r = [](const char* code, const char* sid) {
        CallStatRow row;
        row.Region = "1";
        row.HotelName = "Twin";
        row.HotelCode = code;
        row.SalesId = sid;
        return row;
    };
    std::vector<CallStatRow> rows{r("T2", "AB"), r("T1", "AB"), r("T2", "CD"), r("T1", "CD")};
    sortCallStatRows(rows);
    std::vector<std::string> order;
    for (const auto& row : rows) order.push_back(row.HotelCode + row.SalesId);
    EXPECT_EQ(order, (std::vector<std::string>{"T1AB", "T1CD", "T2AB", "T2CD"}));
}

class XbaseGathering : public CallsFixture {};

TEST_F(XbaseGathering, MissingCallTableGivesAPlaceholderInTheStatisticsOnly) {
    HotelTables t = harbor();
    t.withCallTable = false;
    addHotel("H1", "Harbor", "1", Dialect::Xbase, t);
    addHotel("H2", "Marina", "1", Dialect::Xbase, harbor());
    CallStatsResult result = gather(kAllCalls, "CallStats5", {"H1"});
    ASSERT_EQ(result.rows.size(), 1u);
    const CallStatRow& p = result.rows[0];
    EXPECT_EQ(p.HotelName, "Harbor");
    EXPECT_EQ(p.SalesId, "");
    EXPECT_EQ(p.CallType, "");
    EXPECT_EQ(p.SalesPersonName, " ");
    EXPECT_TRUE(p.VarianceEmpty);  // no later hotel settled it
    ASSERT_EQ(result.personTotals.size(), 1u);
    EXPECT_EQ(result.personTotals[0].AllCalls, 0);

    result = gather(kAllCalls, "CallStats5", {"H1", "H2"});
    EXPECT_EQ(result.rows.size(), 5u);
    EXPECT_FALSE(find(result.rows, "Harbor", "", "")->VarianceEmpty);
    EXPECT_TRUE(gather(kGoalsOnly, "CallStats4", {"H1"}).rows.empty());
    EXPECT_TRUE(gather(kXbaseGoalsOnly, "CallStats3", {"H1"}).rows.empty());
}

TEST_F(XbaseGathering, XbaseOnlyReportCountsOnAYearOf365Days) {
    HotelTables t = harbor();
    t.goals = {goal("AB", "H1", "APP", 24)};
    addHotel("H1", "Harbor", "1", Dialect::Xbase, t);
    options.from = day(2024, 1, 5);
    options.to = day(2024, 1, 19);
    EXPECT_EQ(gather(kXbaseGoalsOnly, "CallStats3", {"H1"}).rows.at(0).Goal, 11);
    EXPECT_EQ(gather(kGoalsOnly, "CallStats4", {"H1"}).rows.at(0).Goal, 12);
    // A VA1 entry is still read from its folder by the xBase-only report.
    unit.HotelList.back()[kHotelDialect] = "VA1";
    const CallStatsResult r = gather(kXbaseGoalsOnly, "CallStats3", {"H1"});
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0].PointsPerCall, 0);
    EXPECT_EQ(r.rows[0].Calls, 0);  // AB's APP calls fall outside 5 to 19 January
}

}  // namespace
}  // namespace reports::calls::testing
