// What the sales activity workbook gathers from generated hotel databases.

#include <gtest/gtest.h>

#include "platform/sql/query_server.h"
#include "platform/sql/tests/older_server.h"
#include "reports/forecast/dero_wow.h"
#include "reports/forecast/tests/forecast_fixture.h"

namespace reports::forecast::testing {
namespace {

// Builds an ACCOUNT row. SALES_ID is "S" plus corp's first two characters (C1 gives SC1),
// FILE_CODE defaults to "F" plus corp (C1 gives FC1), and MEMO is "Notes " plus the name. Generic
// and key both default to "N".
Row account(const std::string& corp, const std::string& name, const std::string& generic = "N",
            const std::string& key = "N", const std::string& fileCode = "") {
    return {{"CORP_NO", corp},     {"ACCT_NAME", name}, {"SALES_ID", "S" + corp.substr(0, 2)},
            {"GENERIC", generic},  {"KEYACCT", key},    {"FILE_CODE", fileCode.empty() ? "F" + corp : fileCode},
            {"MEMO", "Notes " + name}, {"MODIFIED", day(2023, 6, 1)}};
}
// Builds a SALES row of one day's rooms and room revenue for an account, under hotel code H1
// unless another is given.
Row sale(const std::string& corp, core::Date d, int64_t rooms, double revenue, const std::string& loc = "H1") {
    return {{"CORP_NO", corp}, {"DATE", d}, {"ROOMS", rooms}, {"RMREV", revenue}, {"LOCCODE", loc}};
}
// The braced groups below fill the fields in order, from name to loc. The defaults are status "D",
// no cancel flag and type "G"; definite stays a default date unless given.
struct Group {
    std::string name;
    core::Date arrival, departure;
    int64_t wash = 0, pickUp = 0;
    double net = 0, actual = 0;
    std::string status = "D", cancel = "", type = "G";
    core::Date definite = {};
    std::string loc = "H1";
};
// Maps a Group onto GROUPS columns; EVENT_NO takes the first six characters of the name.
Row group(const Group& g) {
    return {{"BOOK_NAME", g.name}, {"ARR_DATE", g.arrival}, {"DEP_DATE", g.departure}, {"WASH_RMS", g.wash},
            {"PICK_UP", g.pickUp}, {"NET_RM_REV", g.net},      {"ACT_RM_REV", g.actual},  {"STATUS", g.status},
            {"CANCEL", g.cancel},  {"BOOK_TYPE", g.type},      {"DEFDATE", g.definite},   {"LOCCODE", g.loc},
            {"EVENT_NO", g.name.substr(0, 6)}};
}
// Builds an agreement whose create, start and end dates are the same day, at an ADR of 100. Room
// revenue is therefore rooms × 100, so 30 rooms give 3000.
Row agreement(const std::string& loc, const std::string& fileCode, core::Date created, int64_t rooms) {
    return {{"LOCCODE", loc},     {"FILE_CODE", fileCode}, {"CREATEDATE", created}, {"STARTDATE", created},
            {"ENDDATE", created}, {"ROOMS", rooms},        {"ADR", 100.0},          {"ROOMREV", rooms * 100.0}};
}
// Builds a SALECALL row of one type and day under sales id S1.
Row call(const std::string& type, core::Date d) { return {{"CALL_TYPE", type}, {"DATE", d}, {"SALES_ID", "S1"}}; }

// Every table the workbook reads, empty unless given.
Tables wowTables(Tables given) {
    for (const char* t : {"SALECALL", "ACCOUNT", "SALES", "GROUPS", "LNRAGREEMENTS"}) given[t];
    return given;
}

class WowGatheringTest : public ForecastFixture {
protected:
    // Each test starts from March 2024 with call types AP and TC ticked. A test that changes
    // options afterwards keeps the change for every later gather in that test.
    void SetUp() override {
        ForecastFixture::SetUp();
        unit.SqlPrefix = kReports2SqlPrefix;
        options.from = day(2024, 3, 1);
        options.to = day(2024, 3, 31);
        options.callCodes = {"AP", "TC"};
    }
    // Ticks the given hotel codes, in the given order, and gathers with the current options.
    WowData gather(std::vector<std::string> codes) {
        unit.SelectedLocCodes = std::move(codes);
        return gatherWow(unit, options);
    }
    WowOptions options;
};

// Only AP calls dated inside March count, 2 of them; the February call and XX are left out. The
// ticked TC still gets a line with 0.
TEST_F(WowGatheringTest, CallsCountedPerTickedTypeAndOtherTypesNamed) {
    addHotel("H1", "One", schema::Dialect::Sql,
             wowTables({{"SALECALL", {call("AP", day(2024, 3, 2)), call("XX", day(2024, 3, 3)),
                                      call("AP", day(2024, 3, 4)), call("AP", day(2024, 2, 4))}}}));
    WowData d = gather({"H1"});
    ASSERT_EQ(d.calls.size(), 2u);
    EXPECT_EQ(d.calls[0].callType, "AP");
    EXPECT_EQ(d.calls[0].count, 2);
    EXPECT_EQ(d.calls[1].callType, "TC");
    EXPECT_EQ(d.calls[1].count, 0);
    EXPECT_TRUE(d.unmatchedCallTypes.empty());
    // No type ticked: every call of the range is read, and every type is one no code names.
    options.callCodes.clear();
    d = gather({"H1"});
    // With nothing ticked, each type seen in the range gets a line, and XX comes second with its
    // one call.
    ASSERT_EQ(d.calls.size(), 2u);
    EXPECT_EQ(d.calls[1].callType, "XX");
    EXPECT_EQ(d.unmatchedCallTypes, (std::vector<std::string>{"AP", "XX"}));
}

// Two hotels sharing one name are told apart by code. Every ticked type gets a line per hotel,
// zeros included, ordered hotel by hotel and then type by type.
TEST_F(WowGatheringTest, CallsOfTwoHotelsOfOneNameCarryEachOnesCode) {
    addHotel("H1", "Twin", schema::Dialect::Sql, wowTables({{"SALECALL", {call("AP", day(2024, 3, 2))}}}));
    addHotel("H2", "Twin", schema::Dialect::Sql, wowTables({{"SALECALL", {call("TC", day(2024, 3, 2))}}}));
    std::vector<std::string> rows;
    for (const CallCount& c : gather({"H1", "H2"}).calls)
        rows.push_back(c.hotel + "|" + c.hotelCode + "|" + c.callType + "|" + std::to_string(c.count));
    EXPECT_EQ(rows, (std::vector<std::string>{"Twin|H1|AP|1", "Twin|H1|TC|0", "Twin|H2|AP|0", "Twin|H2|TC|1"}));
}

TEST_F(WowGatheringTest, TopAccountsAddUpAndLeaveGenericOutOnlyWhenAsked) {
    // In March, Acme sells 10 + 30 = 40 rooms for 1000 + 2000 = 3000, an ADR of 75. Its January
    // sale lies outside the range. ZZ has no account, so it shows as Unknown Account with no sales
    // id. Generic Walk-ins, with 100 rooms, leads only when generic accounts are kept.
    Tables t = wowTables({{"ACCOUNT", {account("C1", "Acme"), account("G1", "Walk-ins", "Y")}},
                          {"SALES",
                           {sale("C1", day(2024, 3, 2), 10, 1000), sale("C1", day(2024, 3, 9), 30, 2000),
                            sale("G1", day(2024, 3, 2), 100, 9000), sale("ZZ", day(2024, 3, 2), 5, 500),
                            sale("C1", day(2024, 1, 9), 50, 5000)}}});
    addHotel("H1", "One", schema::Dialect::Sql, t);
    for (bool exclude : {true, false}) {
        options.excludeGeneric = exclude;
        const WowData d = gather({"H1"});
        std::vector<std::string> names;
        for (const TopAccount& a : d.topAccounts) names.push_back(a.accountName);
        if (exclude) EXPECT_EQ(names, (std::vector<std::string>{"Acme", "Unknown Account"}));
        else EXPECT_EQ(names, (std::vector<std::string>{"Walk-ins", "Acme", "Unknown Account"}));
        const TopAccount& acme = d.topAccounts[exclude ? 0 : 1];
        EXPECT_EQ(acme.rooms, 40);
        EXPECT_DOUBLE_EQ(acme.revenue, 3000);
        EXPECT_DOUBLE_EQ(acme.adr, 75);
        EXPECT_EQ(acme.salesId, "SC1");
        EXPECT_EQ(d.topAccounts.back().salesId, "");
    }
    // "YTD": production from 1 January of the start's year.
    options.excludeGeneric = true;
    options.yearToDate = true;
    // Counting from 1 January adds Acme's January 50 rooms: 40 + 50 = 90.
    EXPECT_EQ(gather({"H1"}).topAccounts[0].rooms, 90);
}

// Twelve accounts sell 10 to 120 rooms. The list keeps ten, from 120 down to 30, so 10 and 20 drop
// out.
TEST_F(WowGatheringTest, TopTenOfTwelveAccounts) {
    Tables t = wowTables({});
    for (int i = 1; i <= 12; ++i) {
        const std::string corp = "C" + std::to_string(i);
        t["ACCOUNT"].push_back(account(corp, "Account " + std::to_string(i)));
        t["SALES"].push_back(sale(corp, day(2024, 3, 5), i * 10, i * 1000.0));
    }
    addHotel("H1", "One", schema::Dialect::Sql, t);
    const WowData d = gather({"H1"});
    ASSERT_EQ(d.topAccounts.size(), 10u);
    EXPECT_EQ(d.topAccounts.front().rooms, 120);
    EXPECT_EQ(d.topAccounts.back().rooms, 30);
}

TEST_F(WowGatheringTest, GroupsInHouseAndBooked) {
    // The cancelled group and the type C group carry 900 rooms each, yet neither list is expected
    // to include them. Across arrives before March and leaves after it, and still counts as in
    // house.
    const std::vector<Row> groups = {
        group({"Across", day(2024, 2, 20), day(2024, 4, 5), 50, 40, 5000, 4400}),  // stays over the whole range
        group({"Friday", day(2024, 3, 1), day(2024, 3, 4), 30, 35, 3000, 3600, "X"}),
        group({"Cancelled", day(2024, 3, 5), day(2024, 3, 6), 900, 900, 1, 1, "D", "Y"}),
        group({"Type C", day(2024, 3, 5), day(2024, 3, 6), 900, 900, 1, 1, "D", "", "C"}),
        group({"Small1", day(2024, 3, 10), day(2024, 3, 11), 1}),
        group({"Small2", day(2024, 3, 10), day(2024, 3, 11), 2}),
        group({"Small3", day(2024, 3, 10), day(2024, 3, 11), 3}),
        group({"Small4", day(2024, 3, 10), day(2024, 3, 11), 4}),
        group({"Next year", day(2025, 6, 1), day(2025, 6, 3), 80, 0, 8000, 0, "D", "", "G", day(2024, 3, 15)}),
        group({"Earlier", day(2024, 6, 1), day(2024, 6, 3), 70, 0, 7000, 0, "D", "", "G", day(2024, 2, 15)}),
    };
    addHotel("H1", "One", schema::Dialect::Sql, wowTables({{"GROUPS", groups}}));
    for (bool actuals : {false, true}) {
        options.actuals = actuals;
        // Rooms come from wash when actuals is off and from pick-up when it is on. Five in-house
        // groups are kept: by wash, Across 50, Friday 30, then Small4 down to Small2; by pick-up,
        // Across 40, Friday 35, then the smalls' zeros in their given order.
        const WowData d = gather({"H1"});
        std::vector<std::string> names;
        for (const TopGroup& g : d.inHouse) names.push_back(g.bookName);
        // Picked up, the small groups have no rooms: equal rooms keep their order.
        if (actuals) EXPECT_EQ(names, (std::vector<std::string>{"Across", "Friday", "Small1", "Small2", "Small3"}));
        else EXPECT_EQ(names, (std::vector<std::string>{"Across", "Friday", "Small4", "Small3", "Small2"}));
        const TopGroup& friday = d.inHouse[1];
        EXPECT_EQ(friday.rooms, actuals ? 35 : 30);
        EXPECT_DOUBLE_EQ(friday.revenue, actuals ? 3600 : 3000);
        // The stay runs from arrival on 1 March to departure on 4 March: 3 nights.
        EXPECT_EQ(friday.los, 3);
        // Friday's status "X" shows as blank, while "D" shows as Definite.
        EXPECT_EQ(friday.status, "");
        EXPECT_EQ(d.inHouse[0].status, "Definite");
        // Booked: turned definite in the range, always net rooms and revenue.
        ASSERT_EQ(d.booked.size(), 1u);
        // Earlier's definite date, 15 February, lies before the range, which leaves Next year as
        // the only booked group.
        EXPECT_EQ(d.booked[0].bookName, "Next year");
        EXPECT_EQ(d.booked[0].rooms, 80);
        EXPECT_EQ(d.booked[0].definite, day(2024, 3, 15));
    }
}

// A hotel whose tables are all empty gets one placeholder line in each list except top accounts,
// which stays empty. The agreements placeholder keeps the hotel's code, and the key accounts
// placeholder is numbered 0.
TEST_F(WowGatheringTest, PlaceholdersOfAHotelWithoutRows) {
    addHotel("H1", "One", schema::Dialect::Sql, wowTables({}));
    options.keyAccounts = true;
    const WowData d = gather({"H1"});
    ASSERT_EQ(d.inHouse.size(), 1u);
    EXPECT_EQ(d.inHouse[0].bookName, "No Groups Inhouse");
    EXPECT_EQ(d.booked[0].bookName, "No Groups Booked");
    ASSERT_EQ(d.agreements.size(), 1u);
    EXPECT_EQ(d.agreements[0].accountName, "No Agreements");
    EXPECT_EQ(d.agreements[0].hotelCode, "H1");
    ASSERT_EQ(d.keyAccounts.size(), 1u);
    EXPECT_EQ(d.keyAccounts[0].accountName, "No Key Accounts");
    EXPECT_EQ(d.keyAccounts[0].rowNo, 0);
    EXPECT_TRUE(d.topAccounts.empty());
}

// Only March agreements count, so the April FC1 agreement is left out. FC1 matches Acme's default
// file code ("F" plus C1), while FX matches no account.
TEST_F(WowGatheringTest, AgreementsWithTheirAccounts) {
    addHotel("H1", "One", schema::Dialect::Sql,
             wowTables({{"ACCOUNT", {account("C1", "Acme")}},
                        {"LNRAGREEMENTS",
                         {agreement("H1", "FC1", day(2024, 3, 2), 10), agreement("", "FX", day(2024, 3, 3), 20),
                          agreement("H1", "FC1", day(2024, 4, 3), 40)}}}));
    const WowData d = gather({"H1"});
    // In hotel-code order: the one without a code first; it joins the hotel's.
    ASSERT_EQ(d.agreements.size(), 2u);
    EXPECT_EQ(d.agreements[0].hotelCode, "H1");
    EXPECT_EQ(d.agreements[0].accountName, "Unknown Account");
    EXPECT_EQ(d.agreements[0].salesId, "");
    EXPECT_EQ(d.agreements[1].accountName, "Acme");
    EXPECT_EQ(d.agreements[1].salesId, "SC1");
}

// Key One's own figures are 120 rooms for 12000 this year against 100 rooms for 9000 last year.
// That gives ADRs of 100 and 90 and shares of 120 / 600 and 100 / 500, both 0.2. The differences
// are therefore 20 rooms, 3000 revenue, 10 ADR and 0 share. Hotel rooms add every account: 120 +
// 480 and 100 + 400. The May 2023 sale lies outside last year's January to March window.
TEST_F(WowGatheringTest, KeyAccountAgainstLastYear) {
    options.keyAccounts = true;
    options.from = day(2024, 1, 1);
    options.to = day(2024, 3, 31);
    addHotel("H1", "One", schema::Dialect::Sql,
             wowTables({{"ACCOUNT", {account("K1", "Key One", "N", "Y"), account("C1", "Plain")}},
                        {"SALES",
                         {sale("K1", day(2024, 2, 1), 120, 12000), sale("C1", day(2024, 2, 1), 480, 30000),
                          sale("K1", day(2023, 2, 1), 100, 9000), sale("C1", day(2023, 2, 1), 400, 20000),
                          sale("K1", day(2023, 5, 1), 999, 1)}}}));
    const WowData d = gather({"H1"});
    ASSERT_EQ(d.keyAccounts.size(), 1u);
    const KeyAccount& k = d.keyAccounts[0];
    EXPECT_EQ(k.rowNo, 1);
    EXPECT_EQ(k.notes, "Notes Key One");
    EXPECT_EQ(k.thisYear.hotelRooms, 600);
    EXPECT_EQ(k.lastYear.hotelRooms, 500);
    EXPECT_DOUBLE_EQ(k.thisYear.adr, 100);
    EXPECT_DOUBLE_EQ(k.lastYear.adr, 90);
    EXPECT_DOUBLE_EQ(k.thisYear.share, 0.2);
    EXPECT_DOUBLE_EQ(k.lastYear.share, 0.2);
    EXPECT_EQ(k.varRooms, 20);
    EXPECT_DOUBLE_EQ(k.varRevenue, 3000);
    EXPECT_DOUBLE_EQ(k.varAdr, 10);
    EXPECT_DOUBLE_EQ(k.varShare, 0);
}

TEST_F(WowGatheringTest, DatabaseOfTwoHotelsGivesEachHotelItsOwnRowsOnce) {
    options.keyAccounts = true;
    // One database holds both hotels' rows, told apart by LOCCODE. Each hotel's agreement and key
    // account carries only its own rooms, and the empty Xbase folder A1 adds no call lines.
    const fs::path db = writeDatabase(
        "pair", schema::Dialect::Sql, {"H1", "H2"},
        wowTables({{"ACCOUNT", {account("K1", "Key One", "N", "Y")}},
                   {"SALES", {sale("K1", day(2024, 3, 2), 10, 1000, "H1"), sale("K1", day(2024, 3, 2), 20, 2000, "H2")}},
                   {"LNRAGREEMENTS", {agreement("H1", "FK1", day(2024, 3, 2), 10),
                                      agreement("H2", "FK1", day(2024, 3, 2), 20)}}}));
    listHotel("H1", "One", schema::Dialect::Sql, db);
    listHotel("H2", "Two", schema::Dialect::Sql, db);
    listHotel("A1", "Folder", schema::Dialect::Xbase, writeDatabase("A1", schema::Dialect::Xbase, {}, {}));
    const WowData d = gather({"A1", "H1", "H2"});
    ASSERT_EQ(d.agreements.size(), 2u);
    EXPECT_EQ(d.agreements[0].hotelName, "One");
    EXPECT_EQ(d.agreements[0].rooms, 10);
    EXPECT_EQ(d.agreements[1].hotelName, "Two");
    EXPECT_EQ(d.agreements[1].rooms, 20);
    ASSERT_EQ(d.keyAccounts.size(), 2u);
    EXPECT_EQ(d.keyAccounts[0].thisYear.rooms, 10);
    EXPECT_EQ(d.keyAccounts[0].thisYear.hotelRooms, 10);
    EXPECT_EQ(d.keyAccounts[1].thisYear.rooms, 20);
    // Key account lines are numbered across hotels, so H2's line is 2.
    EXPECT_EQ(d.keyAccounts[1].rowNo, 2);
    for (const CallCount& c : d.calls) EXPECT_NE(c.hotel, "Folder");
    // The last hotel read is Two, the last code ticked.
    EXPECT_EQ(d.lastHotelName, "Two");
}

// An agreement without a hotel code in a shared database is listed once, under
// the first ticked hotel of that database, whichever of its hotels that is.
TEST_F(WowGatheringTest, AgreementWithoutHotelCodeOnceUnderTheFirstTickedHotelOfItsDatabase) {
    // Writes one database holding hotels a and b, with coded agreements of 10 and 20 rooms and one
    // with no hotel code carrying the given rooms. It then lists both hotels against that
    // database.
    auto pair = [&](const std::string& name, const std::string& a, const std::string& b, int64_t uncodedRooms) {
        const fs::path db = writeDatabase(
            name, schema::Dialect::Sql, {a, b},
            wowTables({{"LNRAGREEMENTS", {agreement(a, "F1", day(2024, 3, 2), 10), agreement(b, "F2", day(2024, 3, 2), 20),
                                          agreement("", "F3", day(2024, 3, 3), uncodedRooms)}}}));
        listHotel(a, "Hotel " + a, schema::Dialect::Sql, db);
        listHotel(b, "Hotel " + b, schema::Dialect::Sql, db);
    };
    pair("first", "H1", "H2", 259);
    pair("second", "H3", "H4", 118);
    // Ticked as H2, H1, H4: the first database's uncoded 259 goes under H2, ticked before H1. The
    // second database's 118 goes under H4, its only ticked hotel. Hotels appear in ticked order,
    // with the uncoded agreement first within each hotel.
    const WowData d = gather({"H2", "H1", "H4"});
    std::vector<std::pair<std::string, int64_t>> listed;
    int64_t total = 0;
    for (const Agreement& a : d.agreements) {
        listed.emplace_back(a.hotelName + "/" + a.hotelCode, a.rooms);
        total += a.rooms;
    }
    const std::vector<std::pair<std::string, int64_t>> expected = {
        {"Hotel H2/H2", 259}, {"Hotel H2/H2", 20}, {"Hotel H1/H1", 10}, {"Hotel H4/H4", 118}, {"Hotel H4/H4", 20}};
    EXPECT_EQ(listed, expected);
    // Each uncoded agreement counts once: 427 rooms in all.
    EXPECT_EQ(total, 10 + 20 + 20 + 259 + 118);
}

// A hotel whose row reaches a shared database through a query server that
// cannot say which folder it serves is never taken in silence as one more
// database: its agreements of no hotel are listed under each hotel, and the
// workbook's run says which hotels' databases could not be told apart. The
// book says it too, under the total that may count them twice, whichever
// hotel is ticked first: those listed under the untold hotel are marked and
// added up there.
TEST_F(WowGatheringTest, HotelsWhoseDatabasesCannotBeToldApartAreNamed) {
    // Hotels H1 and H2 share one database with agreements of 10, 20 and 30 rooms; the 30 sits
    // under a blank code.
    const fs::path db = writeDatabase(
        "pair", schema::Dialect::Sql, {"H1", "H2"},
        wowTables({{"LNRAGREEMENTS", {agreement("H1", "F1", day(2024, 3, 2), 10), agreement("H2", "F2", day(2024, 3, 2), 20),
                                      agreement(" ", "F3", day(2024, 3, 3), 30)}}}));  // a blank code names no hotel
    listHotel("H1", "One", schema::Dialect::Sql, db);
    listHotel("H2", "Two", schema::Dialect::Sql, db);
    auto rooms = [](const WowData& d) {
        std::vector<int64_t> out;
        for (const Agreement& a : d.agreements) out.push_back(a.rooms);
        return out;
    };
    // Both hotels are read from the same path, so the uncoded 30 appears once, under H1, and no
    // notice is given.
    WowData d = gather({"H1", "H2"});
    EXPECT_EQ(rooms(d), (std::vector<int64_t>{30, 10, 20}));
    EXPECT_EQ(d.databasesNotice, "");

    // An OlderServer serves the database's folder, and H2, the last hotel listed, is pointed at it
    // over the network.
    sql::testing::OlderServer older(db.parent_path());
    THotelEntry& remote = unit.HotelList.back();
    remote[kHotelConnectionType] = "Remote";
    remote[kHotelIp] = "127.0.0.1";
    remote[kHotelPort] = std::to_string(older.port());
    remote[kHotelDatabase] = db.filename().string();
    remote[kHotelTransport] = "STANDARD";
    // H2 now reaches the file through a server that cannot name its folder. The 30 is therefore
    // listed under each hotel, and the notice names both hotels and the server's address.
    d = gather({"H1", "H2"});
    EXPECT_EQ(rooms(d), (std::vector<int64_t>{30, 10, 30, 20}));
    for (const std::string& part :
         {std::string("The databases of hotels H1 and H2 could not be told apart: which database hotel H2 is kept in "
                      "cannot be told here (the query server at 127.0.0.1:" + std::to_string(older.port())),
          std::string("Where they are one, the new agreements that name no hotel are listed under each of them.")})
        EXPECT_NE(d.databasesNotice.find(part), std::string::npos) << part << "\n" << d.databasesNotice;

    // Rows 7 and 8 the first ticked hotel's, 10 and 11 the second's, the total
    // in 13; the uncoded agreement read through H2 is the one marked. Ticked
    // after H2, H1 is read over the network too: through a server that tells
    // which folder it serves.
    sql::QueryServerOptions served;
    served.root = db.parent_path();
    // Port 0 is set here, and the port in use is read back from server.port().
    served.port = 0;
    sql::QueryServer server(served);
    server.start();
    const std::pair<std::vector<std::string>, std::vector<std::string>> orders[] = {
        {{"H1", "H2"}, {"One", "One", "Two *", "Two"}},
        {{"H2", "H1"}, {"Two *", "Two", "One", "One"}},
    };
    for (const auto& [ticked, hotels] : orders) {
        // Only for the order that starts with H2 is H1, second to last in the list, moved onto the
        // server that names its folder; the change stays for the rest of the test.
        if (ticked[0] == "H2") {
            THotelEntry& told = unit.HotelList[unit.HotelList.size() - 2];
            told[kHotelConnectionType] = "Remote";
            told[kHotelIp] = "127.0.0.1";
            told[kHotelPort] = std::to_string(server.port());
            told[kHotelDatabase] = db.filename().string();
        }
        // Messages are cleared so that only this run's messages are read: the notice, then "All
        // Finished!".
        screen.clear();
        unit.SelectedLocCodes = ticked;
        runDeroWow(unit, options, app);
        const std::vector<std::string> told = screen.messages();
        ASSERT_EQ(told.size(), 2u);
        EXPECT_NE(told[0].find("could not be told apart: which database hotel H2 is kept in"), std::string::npos);
        EXPECT_EQ(told[1], "All Finished!");
        wb::Worksheet& s = screen.workbooks.back()->sheets().item("New LNR ES Contracts");
        const auto text = [&](int r, int c) { return s.cells(r, c).value().toString(); };
        const auto number = [&](int r, int c) { return s.cells(r, c).value().toDouble(); };
        EXPECT_EQ((std::vector<std::string>{text(7, 1), text(8, 1), text(10, 1), text(11, 1)}), hotels) << ticked[0];
        EXPECT_EQ(text(13, 4), "Total");
        // The total of 90 counts the uncoded 30 under both hotels.
        EXPECT_EQ(number(13, 7), 30 + 10 + 30 + 20);
        EXPECT_EQ(text(14, 1), "Marked *: may be counted twice");
        // The marked line adds up only the marked agreement: 30 rooms and 30 × 100 = 3000 revenue.
        EXPECT_EQ(number(14, 7), 30);
        EXPECT_EQ(number(14, 8), 3000);
        const std::string note = text(15, 1);
        // rfind from position 0 returns 0 only when the note begins with the run's first message.
        EXPECT_EQ(note.rfind(told[0], 0), 0u) << note;
        EXPECT_NE(note.find(" Those listed under hotel H2 are marked *: where the databases are one, they are "
                            "counted twice."),
                  std::string::npos)
            << note;
        // The note in row 15 has its cell at column 10 (J) merged, and the print area ends at J17.
        EXPECT_TRUE(s.cells(15, 10).mergeCells());
        EXPECT_EQ(s.pageSetup().printArea(), "A1:J17");
    }
}

}  // namespace
}  // namespace reports::forecast::testing
