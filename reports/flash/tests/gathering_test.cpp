// FlashRep1's gathering on hotels written in both dialects: calls against
// goals, group production and consumption, catering credit, goals, new
// accounts, and databases that hold two hotels.

#include <map>

#include "reports/flash/tests/flash_fixture.h"

#include "session/my_globals.h"

namespace reports::flash::testing {
namespace {

using schema::Dialect;

// Uses FlashFixture unchanged: APP and TEL ticked, range January to March 2010, clock at 10 April
// 2010.
class FlashGathering : public FlashFixture {};

// The goal is 10 a month: 30 over three months gives a variance of 7-30 = -23, and one month gives
// 10 and -3. Goal points use SALECODE's 2, so 30×2 = 60 and 10×2 = 20.
TEST_F(FlashGathering, CallsAgainstGoalsScaledToTheRange) {
    Tables t;
    // The trailing blank in the first name must not reach the sales name "Ann Bell".
    t["MASTPER"] = {person("AB", "Ann ", "Bell")};
    t["SALECODE"] = {{{"SALE_CODE", "APP"}, {"POINTS", 2.0}}};
    t["CALLGOAL"] = {callGoal("AB", "APP", 10, 5), callGoal("AB", "XXX", 4, 1)};
    for (int d = 1; d <= 7; ++d) t["SALECALL"].push_back(call("AB", "APP", day(2010, 2, d)));
    t["SALECALL"].push_back(call("AB", "XXX", day(2010, 2, 9)));
    // The April call falls after the range, so totalAllCalls is 7 APP + 1 XXX = 8.
    t["SALECALL"].push_back(call("AB", "APP", day(2010, 4, 1)));  // after the range
    addHotel("H1", "Bay", "1", Dialect::Sql, t);

    struct Case {
        const char *m1, *m2;
        double goal, variance, goalPoints;
    } cases[] = {{"01", "03", 30, -23, 60}, {"02", "02", 10, -3, 20}};
    for (const Case& c : cases) {
        options.beginMonth = c.m1;
        options.endMonth = c.m2;
        const FlashResult r = gather1({"H1"});
        const auto rows = rowsOf(r.grid, "Bay", "AB");
        ASSERT_EQ(rows.size(), 2u) << "an unticked code's goal makes no row; its calls make one";
        const FlashRow& app = *rows[0];
        EXPECT_EQ(app.callType, "APP");
        EXPECT_EQ(app.salesName, "Ann Bell");
        EXPECT_EQ(app.calls, 7);
        EXPECT_EQ(app.callGoal, c.goal);
        EXPECT_EQ(app.callVariance, c.variance);
        EXPECT_EQ(app.pointsEarned, 14);  // SALECODE's points win over CALLGOAL's
        EXPECT_EQ(app.goalPoints, c.goalPoints);
        const FlashRow& other = *rows[1];
        EXPECT_EQ(other.callType, "XXX");
        EXPECT_EQ(other.callGoal, 0);
        EXPECT_EQ(other.calls, 1);
        EXPECT_EQ(other.totalAllCalls, 8);
        EXPECT_EQ(other.totalCallsWithGoal, 7);
    }
}

// Net figures read WASH_RMS and NET_RM_REV, gross ones RM_BLOCK and EST_RM_REV. In these cases the
// first status box admits "D" entries and the second admits "T" ones. The entry with a blank
// SALES_ID never makes a row.
TEST_F(FlashGathering, ProductionNetOrGrossByStatus) {
    Tables t;
    t["MASTPER"] = {person("ABC", "Al", "Cole")};
    t["CHG_LOG"] = {change({.sid = "ABC", .status = "D", .date = day(2010, 1, 5), .rmBlock = 10, .washRms = 8,
                            .estRev = 1000, .netRev = 800}),
                    change({.sid = "ABC", .status = "T", .date = day(2010, 2, 5), .rmBlock = 5, .washRms = 4,
                            .estRev = 500.5, .netRev = 400.5}),
                    change({.sid = "", .status = "D", .date = day(2010, 2, 6), .rmBlock = 99, .washRms = 99})};
    addHotel("H1", "Bay", "1", Dialect::Sql, t);
    struct Case {
        bool gross;
        StatusBoxes status;
        int64_t rooms, revenue;
    } cases[] = {
        {false, {true, false, false}, 8, 800},
        {true, {true, false, false}, 10, 1000},
        {true, {true, true, false}, 15, 1500},  // 500.5 reads 500: halves go to the even neighbour
        {false, {false, true, false}, 4, 400},
    };
    for (const Case& c : cases) {
        options.gross = c.gross;
        options.status = c.status;
        const FlashResult r = gather1({"H1"});
        const FlashRow& row = rowOf(r.grid, "Bay", "ABC");
        EXPECT_EQ(row.bookedRooms, c.rooms) << c.gross;
        EXPECT_EQ(row.bookedRevenue, c.revenue) << c.gross;
        EXPECT_TRUE(rowsOf(r.grid, "Bay", "").empty()) << "a blank key makes no row in production";
    }
}

// Here the GROUPS row creates the blank-id row first, under the unknown-salesperson name. The
// change log then adds its 7 rooms and 70 revenue to it.
TEST_F(FlashGathering, BlankSalesIdKeptByGroupsThenCredited) {
    Tables t;
    t["GROUPS"] = {group("", "D", day(2010, 1, 2))};
    t["CHG_LOG"] = {change({.sid = "", .status = "D", .date = day(2010, 2, 6), .washRms = 7, .netRev = 70})};
    addHotel("H1", "Bay", "1", Dialect::Sql, t);
    const FlashResult r = gather1({"H1"});
    const FlashRow& row = rowOf(r.grid, "Bay", "");
    EXPECT_EQ(row.salesName, kUnknownSalesperson);
    EXPECT_EQ(row.bookedRooms, 7);
    EXPECT_EQ(row.bookedRevenue, 70);
}

// By default the count uses PICK_UP and ACT_RM_REV: 10 and 1000. The cancelled day and the status
// "P" day add nothing. Net gives 9 and 900, and transient adds only AB's segment "I" row, for 13
// and 1300.
TEST_F(FlashGathering, ConsumptionSkipsCancelledAndUntickedDaysAndAddsTransientOnly) {
    Tables t;
    t["MASTPER"] = {person("AB", "Ann", "Bell")};
    t["DAILYRM"] = {roomDay("AB", "D", day(2010, 1, 3), 10, 1000, "", 9, 900),
                    roomDay("AB", "D", day(2010, 1, 4), 20, 2000, "Y", 20, 2000),
                    roomDay("AB", "P", day(2010, 1, 5), 30, 3000, "", 30, 3000)};
    t["SALES"] = {tracking("AB", "I", day(2010, 1, 3), 3, 300), tracking("AB", "G", day(2010, 1, 3), 50, 5000),
                  tracking("ZZ", "I", day(2010, 1, 3), 70, 7000)};
    addHotel("H1", "Bay", "1", Dialect::Sql, t);
    struct Case {
        bool net, transient;
        int64_t rooms, revenue;
    } cases[] = {{false, false, 10, 1000}, {true, false, 9, 900}, {false, true, 13, 1300}};
    for (const Case& c : cases) {
        options.netConsumption = c.net;
        options.transient = c.transient;
        const FlashResult r = gather1({"H1"});
        const FlashRow& row = rowOf(r.grid, "Bay", "AB");
        EXPECT_EQ(row.consumedRooms, c.rooms);
        EXPECT_EQ(row.consumedRevenue, c.revenue);
        EXPECT_TRUE(rowsOf(r.grid, "Bay", "ZZ").empty()) << "transient rows make no row";
    }
}

// MISC2 "NY" turns the credit on. The rooms stay with ABC, and all the catering, totalling
// 100+20+3+4+5 = 132, goes to XYZ.
TEST_F(FlashGathering, CateringCreditOnGoesToTheSecondSalesPerson) {
    Tables t;
    t["MASTPER"] = {person("ABC", "Al", "Cole"), person("XYZ", "Xa", "Yu")};
    t["CHG_LOG"] = {change({.sid = "ABC", .sid2 = "XYZ", .date = day(2010, 1, 5), .washRms = 10, .netRev = 1000,
                            .food = 100, .bev = 20, .rent = 3, .av = 4, .other = 5})};
    addHotel("H1", "Bay", "1", Dialect::Sql, t, "NY");
    const FlashResult r = gather1({"H1"});
    const FlashRow& abc = rowOf(r.grid, "Bay", "ABC");
    const FlashRow& xyz = rowOf(r.grid, "Bay", "XYZ");
    EXPECT_EQ(abc.bookedRooms, 10);
    EXPECT_EQ(abc.catering[kCateringTotal], 0);
    EXPECT_EQ(xyz.bookedRooms, 0);
    EXPECT_EQ(xyz.catering, (std::array<int64_t, 6>{100, 20, 3, 4, 5, 132}));
}

// With the credit off, catering follows SALES_ID. The second entry's 50 food has a blank id and
// reaches no row.
TEST_F(FlashGathering, CateringCreditOffKeepsAnEntryWithoutSecondSalesPerson) {
    Tables t;
    t["CHG_LOG"] = {change({.sid = "ABC", .sid2 = "", .date = day(2010, 1, 5), .washRms = 10, .netRev = 1000,
                            .food = 100}),
                    change({.sid = "", .sid2 = "XYZ", .date = day(2010, 1, 6), .food = 50})};
    addHotel("H1", "Bay", "1", Dialect::Sql, t, "N");
    const FlashResult r = gather1({"H1"});
    const FlashRow& abc = rowOf(r.grid, "Bay", "ABC");
    EXPECT_EQ(abc.catering[kFood], 100);
    EXPECT_EQ(abc.bookedRooms, 10);
    EXPECT_TRUE(rowsOf(r.grid, "Bay", "").empty()) << "catering credited to an empty id goes nowhere";
    EXPECT_TRUE(rowsOf(r.grid, "Bay", "XYZ").empty());
}

// Two hotels in one SQL database: only this hotel's groups, change log and
// goals count, also through the definite window.
TEST_F(FlashGathering, TwoHotelDatabaseKeepsTheOtherHotelOut) {
    // The same filter as FlashRep1 on an SQL database: ZZ's group reaches the definite window but
    // belongs to H2. H2's 50 rooms and 100-a-month goals stay out too.
    Tables t;
    t["GROUPS"] = {group("AB", "D", day(2010, 1, 2), {}, "H1"),
                   group("ZZ", "D", day(2009, 5, 1), day(2010, 2, 1), "H2")};
    t["CHG_LOG"] = {change({.sid = "AB", .date = day(2010, 1, 5), .washRms = 5, .loc = "H1"}),
                    change({.sid = "AB", .date = day(2010, 1, 5), .washRms = 50, .loc = "H2"})};
    t["PGOALS"] = {goalRow("2010", "AB", "G", 1, 10, "H1"), goalRow("2010", "AB", "G", 100, 1000, "H2")};
    const fs::path db = writeDatabase("SHARED", Dialect::Sql, {"H1", "H2"}, t);
    listHotel("H1", "Bay", "1", Dialect::Sql, db);
    const FlashResult r = gather1({"H1"});
    EXPECT_TRUE(unit.MultiProperty);
    EXPECT_TRUE(rowsOf(r.grid, "Bay", "ZZ").empty());
    const FlashRow& ab = rowOf(r.grid, "Bay", "AB");
    EXPECT_EQ(ab.bookedRooms, 5);
    EXPECT_EQ(ab.productionGoalRooms, 1 + 2 + 3);
}

// November 2009 to February 2010: months 11, 12 of 2009 (11 + 12 = 23 units)
// and 1, 2 of 2010 (3 units); 2008, 2011 and a lower-case type never count.
TEST_F(FlashGathering, GoalsAcrossAYearEndInBothDialects) {
    options.beginMonth = "11";
    options.beginYear = 2009;
    options.endMonth = "02";
    const std::vector<Row> goals = {goalRow("2008", "", "G", 1000, 0), goalRow("2009", "", "G", 1, 10),
                                    goalRow("2010", "", "G", 10, 100),  goalRow("2011", "", "G", 1000, 0),
                                    goalRow("2010", "", "g", 1000, 0),  goalRow("", "", "G", 1000, 0)};
    Tables sql;
    sql["GROUPS"] = {group("", "D", day(2009, 12, 1))};
    sql["CGOALS"] = goals;
    sql["PGOALS"] = goals;
    addHotel("H1", "Bay", "1", Dialect::Sql, sql);
    Tables xbase;
    xbase["PGOALS"] = goals;
    addHotel("H2", "Cove", "1", Dialect::Xbase, xbase, "N", false);
    const FlashResult r = gather1({"H1", "H2"});
    const int64_t rooms = 23 * 1 + 3 * 10, revenue = 23 * 10 + 3 * 100;
    const FlashRow& va1 = rowOf(r.grid, "Bay", "");
    EXPECT_EQ(va1.productionGoalRooms, rooms);
    EXPECT_EQ(va1.productionGoalRevenue, revenue);
    EXPECT_EQ(va1.consumptionGoalRooms, rooms);
    const FlashRow& ads = rowOf(r.grid, "Cove", "");  // the placeholder row
    EXPECT_EQ(ads.callType, "");
    EXPECT_EQ(ads.productionGoalRooms, rooms);
    EXPECT_EQ(ads.consumptionGoalRooms, 0);
    // With every type counted, the lower-case 2010 row adds 1000 × (1+2) = 3000, while the other
    // years still stay out.
    options.groupGoalsOnly = false;
    EXPECT_EQ(rowOf(gather1({"H1"}).grid, "Bay", "").productionGoalRooms, rooms + 1000 * 3);
}

// For the SQL hotel an account is new when MODIFIED falls in the range: Old Co and Blank Co
// qualify, New Co was modified in May, and the nameless account is dropped. An xBase hotel uses
// ADDED instead.
TEST_F(FlashGathering, NewAccountsAndContactsByWindowAndAccountDate) {
    const std::vector<Row> accounts = {
        account("Old Co", "AB", "F1", day(2005, 1, 1), day(2010, 2, 1)),    // modified in the window
        account("New Co", "AB", "F2", day(2010, 2, 1), day(2010, 5, 1)),    // added in it, modified after
        account("", "AB", "F3", day(2010, 2, 1), day(2010, 2, 1)),          // no name
        account("Blank Co", "AB", "", day(2010, 2, 1), day(2010, 2, 1)),
    };
    const std::vector<Row> contacts = {
        contact("Old Co", "AB", "F1", day(2010, 2, 1), day(2010, 2, 1)),    // account added on another day
        contact("New Co", "AB", "F2", day(2010, 2, 1), day(2010, 2, 1)),    // same day as its account
        contact("New Co", "AB", "F2", day(2010, 2, 2), day(2010, 2, 2)),    // a day later
        contact("Gone Co", "AB", "F9", day(2010, 2, 1), day(2010, 2, 1)),   // no such account
        contact("Blank Co", "AB", "", day(2010, 2, 3), day(2010, 2, 3)),    // no file code: no account
        contact("Other", "ZZ", "F1", day(2010, 2, 1), day(2010, 2, 1)),     // no row of its sales person
    };
    Tables t;
    t["GROUPS"] = {group("AB", "D", day(2010, 1, 2))};
    t["ACCOUNT"] = accounts;
    t["CONTACTS"] = contacts;
    addHotel("H1", "Bay", "1", Dialect::Sql, t);
    Tables x;
    x["ACCOUNT"] = accounts;
    x["CONTACTS"] = contacts;
    // The tables are copied here, so H2 keeps AB as its sales id and its empty-id placeholder
    // matches none of its contacts.
    addHotel("H2", "Cove", "1", Dialect::Xbase, x, "N", false);
    // Clearing the ids sends H3's accounts and contacts onto its placeholder row, including
    // Other's contact, which is ZZ's at Bay.
    for (Row& r : x["ACCOUNT"]) r["SALES_ID"] = std::string();
    for (Row& r : x["CONTACTS"]) r["SALES_ID"] = std::string();
    addHotel("H3", "Dune", "1", Dialect::Xbase, x, "N", false);
    const FlashResult r = gather1({"H1", "H2", "H3"});
    const FlashRow& va1 = rowOf(r.grid, "Bay", "AB");
    EXPECT_EQ(va1.newAccounts, 2);  // on MODIFIED: Old Co and Blank Co
    EXPECT_EQ(va1.newAccountContacts, 5);
    EXPECT_EQ(va1.newContactsExistingAccounts, 2);  // Old Co's and the day-later one
    // xBase: on ADDED, onto the placeholder row (empty sales id) only.
    const FlashRow& ads = rowOf(r.grid, "Dune", "");
    EXPECT_EQ(ads.newAccounts, 2);  // New Co and Blank Co
    EXPECT_EQ(ads.newAccountContacts, 6);
    EXPECT_EQ(ads.newContactsExistingAccounts, 3);  // Old Co's, the day-later one, Other's
    EXPECT_EQ(rowOf(r.grid, "Cove", "").newAccountContacts, 0);
}

// A second hotel of the same name keeps its own rows: its calls and bookings
// never land on the first one's rows.
TEST_F(FlashGathering, HotelsOfOneNameKeepTheirOwnRows) {
    // Both hotels are named "Bay". The rows are grouped by hotel code because rowsOf would mix
    // them.
    Tables first;
    first["CALLGOAL"] = {callGoal("AB", "APP", 1), callGoal("AB", "TEL", 1)};
    addHotel("H1", "Bay", "1", Dialect::Sql, first);
    Tables second;
    second["CHG_LOG"] = {change({.sid = "AB", .date = day(2010, 1, 5), .washRms = 4, .loc = "H2"})};
    second["SALECALL"] = {call("AB", "APP", day(2010, 1, 5))};
    // H2 has no call goals, so its APP call and its change entry share one row.
    addHotel("H2", "Bay", "2", Dialect::Sql, second);
    const FlashResult r = gather1({"H1", "H2"});
    std::map<std::string, std::vector<const FlashRow*>> byHotel;
    for (const FlashRow& row : r.grid.rows())
        if (row.salesId == "AB") byHotel[row.hotelCode].push_back(&row);
    ASSERT_EQ(byHotel["H1"].size(), 2u);
    for (const FlashRow* row : byHotel["H1"]) {
        EXPECT_EQ(row->region, "1");
        EXPECT_EQ(row->bookedRooms, 0);
        EXPECT_EQ(row->calls, 0);
    }
    ASSERT_EQ(byHotel["H2"].size(), 1u);
    EXPECT_EQ(byHotel["H2"][0]->region, "2");
    EXPECT_EQ(byHotel["H2"][0]->bookedRooms, 4);
    EXPECT_EQ(byHotel["H2"][0]->calls, 1);
}

// In FlashRep1 an xBase hotel with a call table adds no row. The unknown code gives one message
// that names it, and the run continues.
TEST_F(FlashGathering, XbaseHotelWithCallTableMakesNoRowAndUnknownCodesAreSkipped) {
    addHotel("H1", "Bay", "1", Dialect::Xbase, {{"CALLGOAL", {callGoal("AB", "APP", 10)}}});
    const FlashResult r = gather1({"H1", "NOPE"});
    EXPECT_TRUE(r.grid.empty());
    ASSERT_EQ(screen.messages().size(), 1u);
    EXPECT_NE(screen.messages()[0].find("NOPE"), std::string::npos);
}

// Deleting the change-log file makes the read fail. The error must name the hotel's code and name,
// and the hourglass must be off afterwards.
TEST_F(FlashGathering, AMissingTableNamesTheHotel) {
    addHotel("H1", "Bay", "1", Dialect::Sql, {});
    fs::remove(root / "databases" / "H1" / "CHG_LOG.va1");
    try {
        gather1({"H1"});
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("hotel H1 (Bay)"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(screen.hourglass());
}

}  // namespace
}  // namespace reports::flash::testing
