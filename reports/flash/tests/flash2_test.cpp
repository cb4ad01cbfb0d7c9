// FlashRep2 on hotels written as xBase folders: the options it never reads,
// a folder of two hotels, goals across a year end, the order of the change-log
// passes, a hotel without its call table, and the connection globals.

#include "reports/flash/tests/flash_fixture.h"

#include "session/my_globals.h"

namespace reports::flash::testing {
namespace {

using schema::Dialect;

// Adds nothing to FlashFixture, so every test starts from its SetUp: APP and TEL ticked and a
// range of January to March 2010.
class FlashRep2Gathering : public FlashFixture {};

// What a run shows of a sales person, for comparing two runs.
std::vector<int64_t> figures(const FlashRow& r) {
    std::vector<int64_t> f = {r.calls,         r.bookedRooms,         r.bookedRevenue,         r.consumedRooms,
                              r.consumedRevenue, r.productionGoalRooms, r.consumptionGoalRooms, r.newAccounts};
    f.insert(f.end(), r.catering.begin(), r.catering.end());
    return f;
}

// The first run sets the baseline. Rooms booked are 5 (WASH_RMS), rooms consumed 4 (PICK_UP, not
// the 3 net ones), and the production goal is 1+2+3 = 6 from the "G" row only, since the "S" row's
// 100 a month stays out. Food is 9.
TEST_F(FlashRep2Gathering, OptionsItNeverReadsChangeNothing) {
    Tables t;
    t["MASTPER"] = {person("AB", "Ann", "Bell")};
    t["GROUPS"] = {group("AB", "D", day(2010, 1, 2))};
    t["CHG_LOG"] = {change({.sid = "AB", .date = day(2010, 3, 20), .washRms = 5, .netRev = 50, .food = 9})};
    t["DAILYRM"] = {roomDay("AB", "D", day(2010, 3, 20), 4, 40, "", 3, 30)};
    t["SALES"] = {tracking("AB", "I", day(2010, 1, 3), 70, 700)};
    t["PGOALS"] = {goalRow("2010", "AB", "G", 1, 10), goalRow("2010", "AB", "S", 100, 1000)};
    addHotel("H1", "Bay", "1", Dialect::Xbase, t);
    const FlashRow first = rowOf(gather2({"H1"}).grid, "Bay", "AB");
    EXPECT_EQ(first.bookedRooms, 5);
    EXPECT_EQ(first.consumedRooms, 4);
    EXPECT_EQ(first.productionGoalRooms, 6);
    EXPECT_EQ(first.catering[kFood], 9);
    // Under FlashRep1 each of these options would move a figure: net consumption to 3, transient
    // by the 70 tracked rooms, and goals of every type by 600. FlashRep2 must ignore them all.
    options.actualsThrough = day(2010, 2, 15);
    options.netConsumption = true;
    options.transient = true;
    options.groupGoalsOnly = false;
    options.catering = false;
    EXPECT_EQ(figures(rowOf(gather2({"H1"}).grid, "Bay", "AB")), figures(first));

    // The rendered sheet still carries the catering columns and the group-only consumption
    // heading, although catering is off and transient is on.
    runFlashRep2(unit, options, app);
    wb::Worksheet& s = lastSheet();
    EXPECT_EQ(s.range("AO5").value().toString(), "Food");
    EXPECT_EQ(s.range("AO7").value().toDouble(), 9);
    EXPECT_EQ(s.range("AV1").value().toString(), "New Accounts");
    EXPECT_EQ(s.range("AD2").value().toString(), "GROUP CONSUMPTION");
}

// Two hotels in one folder, only "Definites": the other hotel's groups stay
// out also through the definite window, its change log and goal rows too; its
// calls count, as the calls window carries no hotel condition.
TEST_F(FlashRep2Gathering, FolderOfTwoHotels) {
    Tables t;
    t["CALLGOAL"] = {callGoal("AB", "APP", 1)};
    t["SALECALL"] = {call("AB", "APP", day(2010, 1, 5)), call("AB", "APP", day(2010, 1, 6))};
    t["GROUPS"] = {group("ZZ", "D", day(2009, 5, 1), day(2010, 2, 1), "H2"),
                   group("AB", "T", day(2010, 1, 1), {}, "H1")};
    t["CHG_LOG"] = {change({.sid = "AB", .date = day(2010, 1, 5), .washRms = 5, .loc = "H1"}),
                    change({.sid = "AB", .date = day(2010, 1, 5), .washRms = 50, .loc = "H2"})};
    t["PGOALS"] = {goalRow("2010", "AB", "G", 1, 10, "H1"), goalRow("2010", "AB", "G", 100, 1000, "H2")};
    // One xBase folder lists both H1 and H2 in HOTELS2, but only H1 enters the hotel list, so the
    // run must mark the unit as multi-property and filter by LOCCODE.
    const fs::path folder = writeDatabase("SHARED", Dialect::Xbase, {"H1", "H2"}, t);
    listHotel("H1", "Bay", "1", Dialect::Xbase, folder);
    const FlashResult r = gather2({"H1"});
    EXPECT_TRUE(unit.MultiProperty);
    EXPECT_TRUE(rowsOf(r.grid, "Bay", "ZZ").empty());
    const FlashRow& ab = rowOf(r.grid, "Bay", "AB");
    // Both calls count because the call rows carry no LOCCODE column at all.
    EXPECT_EQ(ab.calls, 2);
    EXPECT_EQ(ab.bookedRooms, 5);
    // H2's goal row at 100 a month would add 600 if the hotel filter missed it, and its change
    // entry would add 50 rooms.
    EXPECT_EQ(ab.productionGoalRooms, 1 + 2 + 3);
}

// The range runs from November 2009 to February 2010 (endYear 2010 comes from SetUp). 2009
// contributes months 11+12 = 23 units and 2010 months 1+2 = 3. The rows for 2008, 2011 and type
// "I" contribute nothing.
TEST_F(FlashRep2Gathering, BothGoalTablesAcrossAYearEnd) {
    options.beginMonth = "11";
    options.beginYear = 2009;
    options.endMonth = "02";
    const std::vector<Row> goals = {goalRow("2008", "AB", "G", 1000, 0), goalRow("2009", "AB", "G", 1, 10),
                                    goalRow("2010", "AB", "G", 10, 100),  goalRow("2011", "AB", "G", 1000, 0),
                                    goalRow("2010", "AB", "I", 1000, 0)};
    Tables t;
    // The single group booking inside the range gives AB activity at the hotel besides the goal
    // tables.
    t["GROUPS"] = {group("AB", "D", day(2009, 12, 1))};
    t["CGOALS"] = goals;
    t["PGOALS"] = goals;
    addHotel("H1", "Bay", "1", Dialect::Xbase, t);
    options.groupGoalsOnly = false;  // never read: only type "G" counts
    const FlashRow& ab = rowOf(gather2({"H1"}).grid, "Bay", "AB");
    EXPECT_EQ(ab.productionGoalRooms, 23 * 1 + 3 * 10);
    EXPECT_EQ(ab.productionGoalRevenue, 23 * 10 + 3 * 100);
    EXPECT_EQ(ab.consumptionGoalRooms, 23 * 1 + 3 * 10);
    EXPECT_EQ(ab.consumptionGoalRevenue, 23 * 10 + 3 * 100);
}

// Production runs before catering: the row production makes at the first
// entry takes the catering of both entries (credit off).
TEST_F(FlashRep2Gathering, ProductionPassBeforeCatering) {
    // With the credit off, PP gets 5+6 = 11 rooms and 10+20 = 30 food. QQ's entry stays on PP. The
    // third entry has a blank SALES_ID and adds nothing at Bay.
    Tables t;
    t["MASTPER"] = {person("PP", "Pat", "Poe")};
    t["CHG_LOG"] = {change({.sid = "PP", .sid2 = "", .date = day(2010, 1, 5), .washRms = 5, .food = 10}),
                    change({.sid = "PP", .sid2 = "QQ", .date = day(2010, 1, 6), .washRms = 6, .food = 20}),
                    change({.sid = "", .sid2 = "XX", .date = day(2010, 1, 7), .washRms = 7, .food = 40})};
    // addHotel takes its tables by value, so the GROUPS row added below reaches only H2.
    addHotel("H1", "Bay", "1", Dialect::Xbase, t, "N");
    t["GROUPS"] = {group("", "D", day(2010, 1, 2))};  // an empty-id row before the change log
    // At Cove the blank-id group row exists before the change log is read, so the third entry's 7
    // rooms and 40 food land on that blank row.
    addHotel("H2", "Cove", "1", Dialect::Xbase, t, "N");
    const FlashResult r = gather2({"H1", "H2"});
    const FlashRow& pp = rowOf(r.grid, "Bay", "PP");
    EXPECT_EQ(pp.salesName, "Pat Poe");
    EXPECT_EQ(pp.bookedRooms, 11);
    EXPECT_EQ(pp.catering[kFood], 30);
    EXPECT_TRUE(rowsOf(r.grid, "Bay", "").empty());
    EXPECT_TRUE(rowsOf(r.grid, "Bay", "XX").empty());
    const FlashRow& blank = rowOf(r.grid, "Cove", "");
    EXPECT_EQ(blank.bookedRooms, 7);
    EXPECT_EQ(blank.catering[kFood], 40);
}

// H2's folder has no SALECALL, and its HOTELS2 lists H9 before H2. It must get exactly one
// placeholder row, CD's own row with a goal of 1+2+3 = 6 (H9's row stays out), and none of H1's
// sales people.
TEST_F(FlashRep2Gathering, HotelWithoutCallTableReadsOnlyItsOwnTables) {
    Tables first;
    first["CALLGOAL"] = {callGoal("AB", "APP", 1)};
    first["GROUPS"] = {group("AB", "D", day(2010, 1, 2)), group("EF", "D", day(2010, 1, 3))};
    addHotel("H1", "Bay", "1", Dialect::Xbase, first);
    Tables second;
    second["MASTPER"] = {person("CD", "Cy", "Dunn")};
    second["GROUPS"] = {group("CD", "D", day(2010, 1, 2), {}, "H2")};
    // writeDatabase appends H2 after this row, making two hotels in the folder.
    second["HOTELS2"] = {{{"LOCCODE", "H9"}}};  // a second hotel in its folder
    second["PGOALS"] = {goalRow("2010", "CD", "G", 1, 0, "H2"), goalRow("2010", "CD", "G", 100, 0, "H9")};
    addHotel("H2", "Cove", "1", Dialect::Xbase, second, "N", false);
    const FlashResult r = gather2({"H1", "H2"});
    EXPECT_TRUE(unit.MultiProperty) << "probed by the report for a folder without its call table";
    ASSERT_EQ(rowsOf(r.grid, "Cove", "").size(), 1u);
    EXPECT_EQ(rowOf(r.grid, "Cove", "").callType, "");
    EXPECT_EQ(rowOf(r.grid, "Cove", "CD").salesName, "Cy Dunn");
    EXPECT_EQ(rowOf(r.grid, "Cove", "CD").productionGoalRooms, 6);
    EXPECT_TRUE(rowsOf(r.grid, "Cove", "AB").empty());
    EXPECT_TRUE(rowsOf(r.grid, "Cove", "EF").empty());
}

TEST_F(FlashRep2Gathering, LeavesTheConnectionGlobalsAlone) {
    addHotel("H1", "Bay", "1", Dialect::Xbase, {});
    // The globals are set to the values of a remote "VA1" connection. They must read the same
    // after the run.
    MyGlobals::DataDialect = "VA1";
    MyGlobals::ServerIP = "10.1.2.3";
    MyGlobals::ServerPort = 4000;
    MyGlobals::ConnectionDatabase = "LOGIN";
    MyGlobals::ConnectionType = "Remote";
    unit.HotelList.back()[kHotelDialect] = "VA1";  // never read: the folder is read all the same
    gather2({"H1"});
    EXPECT_EQ(MyGlobals::DataDialect, "VA1");
    EXPECT_EQ(MyGlobals::ServerIP, "10.1.2.3");
    EXPECT_EQ(MyGlobals::ServerPort, 4000);
    EXPECT_EQ(MyGlobals::ConnectionDatabase, "LOGIN");
    EXPECT_EQ(MyGlobals::ConnectionType, "Remote");
}

// With no hotel selected, the sheet still shows the range with the last day of the end month (28
// February 2010) and has no data at row 7.
TEST_F(FlashRep2Gathering, NoHotelTickedStillShowsTheRange) {
    options.beginMonth = "11";
    options.beginYear = 2009;
    options.endMonth = "02";
    runFlashRep2(unit, options, app);
    wb::Worksheet& s = lastSheet();
    EXPECT_EQ(s.range("A3").value().toString(), "Date Range: 11/01/09 - 02/28/10");
    EXPECT_TRUE(s.cells(7, 1).value().isNull());
    // An impossible month throws before a second workbook is opened; the one counted is the
    // earlier run's.
    options.endMonth = "13";
    EXPECT_THROW(runFlashRep2(unit, options, app), std::invalid_argument);
    EXPECT_EQ(screen.workbooks.size(), 1u);
}

}  // namespace
}  // namespace reports::flash::testing
