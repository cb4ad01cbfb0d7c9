// The by-sales-person and by-account reports on SQL hotels: the first row a
// hotel always gets, how rows merge, top N, generic accounts, the "KOB"
// account numbers, the rankings and the rate sheet.

#include <map>
#include <set>

#include "platform/dataset/memtable.h"
#include "platform/sql/database.h"
#include "platform/xbase/table.h"
#include "reports/frame/catalogue.h"
#include "reports/tracking/account_rates.h"
#include "reports/tracking/all_properties.h"
#include "reports/tracking/by_hotel.h"
#include "reports/tracking/by_sales_person.h"
#include "reports/tracking/tests/tracking_fixture.h"
#include "reports/tracking/top_accounts.h"
#include "tools/sample-data/sample_set.h"

namespace reports::tracking::testing {
namespace {

using schema::Dialect;

// Joins hotel name and label with a colon, so one list checks both order and naming.
std::vector<std::string> labelsOf(const std::vector<TrackingRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.hotel + ":" + r.label);
    return out;
}

class AccountReports : public TrackingFixture {
protected:
    // Maps the report numbers the cases use to their gatherers; 5, or any other number, gathers
    // the account rates.
    std::vector<TrackingRow> gatherWith(int report) {
        switch (report) {
            case 2: return gatherBySalesPerson(unit, options);
            case 3: return gatherTopAccounts(unit, options, nullptr);
            case 4: return gatherAllProperties(unit, options, nullptr);
            default: return gatherAccountRates(unit, options, nullptr);
        }
    }
    // One MASTPER record whose padded names trim to "Ann Bell" under sales id AB.
    static DatabaseTables withPeople(DatabaseTables t) {
        t.people = {{{"SALES_ID", "AB"}, {"SFIRST", " Ann "}, {"SLAST", "Bell "}}};
        return t;
    }
};

TEST_F(AccountReports, HotelWithoutSalesRowsGetsOneEmptyRow) {
    // The only sale falls outside the range, so each keyed report falls back to its single
    // empty-record row.
    DatabaseTables quiet = withPeople({});
    quiet.accounts = {account("C1", "Acme")};
    quiet.sales = {sale("Q", "C1", "AB", 5, 500, day(2024, 5, 1))};  // outside the range
    addHotel("Q", "Quiet", Dialect::Sql, quiet);
    select({"Q"});
    struct Case {
        int report;
        const char* label;
    } cases[] = {{2, "Unknown Sales Person"}, {3, "-Unknown Account"}, {4, "-Unknown Account"}};
    // Report 2 names the empty sales id as unknown; reports 3 and 4 give the empty number followed
    // by "-Unknown Account".
    for (const Case& c : cases) {
        const auto rows = gatherWith(c.report);
        ASSERT_EQ(rows.size(), 1u) << c.report;
        EXPECT_EQ(rows[0].hotel, "Quiet");
        EXPECT_EQ(rows[0].salesId, "");
        EXPECT_EQ(rows[0].label, c.label) << c.report;
        EXPECT_EQ(rows[0].rooms, 0);
        EXPECT_EQ(rows[0].revenue, 0);
    }
}

TEST_F(AccountReports, RowsMergeByHotelAndKey) {
    DatabaseTables t = withPeople({});
    // C1 and C2 trim to the same name "Acme"; C9 has no account at all.
    t.accounts = {account("C1", "Acme "), account("C2", " Acme"), account("C3", "Beta")};
    t.sales = {sale("H", "C1", "AB", 1, 100), sale("H", "C2", "XY", 2, 200), sale("H", "C3", "XY", 4, 400),
               sale("H", "C9", "AB", 8, 800)};
    addHotel("H", "Hotel", Dialect::Sql, t);
    DatabaseTables other = t;
    for (Row& r : other.sales) r["LOCCODE"] = std::string("G");
    addHotel("G", "Hotel", Dialect::Sql, other);  // same name: its records keep rows of their own
    select({"H", "G"});

    // Each hotel's rows hold its own records only, whatever its name.
    auto ofHotel = [](const std::vector<TrackingRow>& rows, const std::string& code) {
        // Keeps the label and rooms of one hotel's rows, in gathered order.
        std::vector<std::pair<std::string, int64_t>> out;
        for (const TrackingRow& r : rows)
            if (r.hotelCode == code) out.emplace_back(r.label, r.rooms);
        return out;
    };
    // Per hotel, AB sells 1 + 8 = 9 rooms and XY sells 2 + 4 = 6; XY has no MASTPER record.
    const auto people = gatherWith(2);
    const std::vector<std::pair<std::string, int64_t>> expectedPeople{{"Ann Bell", 9}, {"Unknown Sales Person", 6}};
    EXPECT_EQ(ofHotel(people, "H"), expectedPeople);
    EXPECT_EQ(ofHotel(people, "G"), expectedPeople);

    // Two numbers with one trimmed name make one row with the first record's sales id.
    const auto accounts = gatherWith(3);
    // Three rows per hotel, Acme, Beta and C9's unknown row, for both H and G.
    ASSERT_EQ(accounts.size(), 6u);
    EXPECT_EQ(accounts[0].label, "Acme");
    EXPECT_EQ(accounts[0].salesId, "AB");
    // 1 room from C1 plus 2 from C2, merged under the first record's sales id AB.
    EXPECT_EQ(accounts[0].rooms, 3);
    const std::vector<std::pair<std::string, int64_t>> expectedAccounts{
        {"Acme", 3}, {"Beta", 4}, {"C9-Unknown Account", 8}};
    EXPECT_EQ(ofHotel(accounts, "H"), expectedAccounts);
    EXPECT_EQ(ofHotel(accounts, "G"), expectedAccounts);
}

TEST_F(AccountReports, TopAccountsPerHotelAndGenericAccounts) {
    DatabaseTables big, small;
    // Account Bi sells i rooms, so ranking by rooms puts Big 25 first and Big 1 last.
    for (int i = 1; i <= 25; ++i) {
        const std::string no = "B" + std::to_string(i);
        big.accounts.push_back(account(no, "Big " + std::to_string(i)));
        big.sales.push_back(sale("BG", no, "AB", i, i * 100.0));
    }
    // S2 is the generic account; S3 sells but has no account record.
    small.accounts = {account("S1", "Plain"), account("S2", "Generic", "Y")};
    small.sales = {sale("SM", "S1", "AB", 1, 100), sale("SM", "S2", "AB", 3, 300), sale("SM", "S3", "AB", 2, 200)};
    addHotel("BG", "Big Hotel", Dialect::Sql, big);
    addHotel("SM", "Small Hotel", Dialect::Sql, small);
    // Small is ticked first, but Big Hotel still comes first by name.
    select({"SM", "BG"});
    struct Case {
        int perHotel;
        bool excludeGeneric;
        int lastBigRow;
        std::vector<std::string> small;
    } cases[] = {
        {20, true, 26, {"S3-Unknown Account", "Plain"}},  // an unknown account is never taken for generic
        {20, false, 26, {"Generic", "S3-Unknown Account", "Plain"}},
        {kAllAccounts, true, 31, {"S3-Unknown Account", "Plain"}},
    };
    for (const Case& c : cases) {
        options.excludeGeneric = c.excludeGeneric;
        ds::MemTable rankTable;
        runTrackingRep3(unit, options, c.perHotel, rankTable, app);
        // Hotels by name, rooms most first; a blank row before each hotel.
        EXPECT_EQ(text(7, 1), "Big Hotel");
        EXPECT_EQ(text(7, 4), "Big 25");
        // With 20 per hotel, rows 7 to 26 end at Big 6 (26 - 20); with every account, row 31 holds
        // Big 1 (26 - 25).
        EXPECT_EQ(text(c.lastBigRow, 4), "Big " + std::to_string(26 - (c.lastBigRow - 6))) << c.perHotel;
        // A blank row follows the big hotel. Then come the small hotel's accounts by rooms
        // (Generic 3, S3 2, Plain 1) and another blank row.
        EXPECT_EQ(text(c.lastBigRow + 1, 1), "");
        for (size_t i = 0; i < c.small.size(); ++i)
            EXPECT_EQ(text(c.lastBigRow + 2 + static_cast<int>(i), 4), c.small[i]) << c.perHotel << " " << i;
        EXPECT_EQ(text(c.lastBigRow + 2 + static_cast<int>(c.small.size()), 1), "");
    }
}

TEST_F(AccountReports, TopAccountsOfSameNamedHotelsAsEachTickedAlone) {
    // Two hotels named "Twin" (ticked in the opposite order of their codes) and
    // one named before them; each twin's accounts outrank some of the other's.
    const auto hotelOf = [](const std::string& code, std::vector<std::pair<const char*, int>> sold) {
        DatabaseTables t;
        for (const auto& [corp, rooms] : sold) {
            t.accounts.push_back(account(corp, code + " account " + corp));
            t.sales.push_back(sale(code, corp, "AB", rooms, rooms * 100.0));
        }
        return t;
    };
    // Each hotel sells its own accounts C1 to C3 the given rooms; T2 is added before T1.
    addHotel("T2", "Twin", Dialect::Sql, hotelOf("T2", {{"C1", 9}, {"C2", 1}, {"C3", 7}}));
    addHotel("T1", "Twin", Dialect::Sql, hotelOf("T1", {{"C1", 8}, {"C2", 6}, {"C3", 2}}));
    addHotel("AL", "Alpha", Dialect::Sql, hotelOf("AL", {{"C1", 5}, {"C2", 4}, {"C3", 3}}));
    // The sheet's hotel blocks: each row's hotel, sales id, account, rooms and revenue.
    using Block = std::vector<std::string>;
    const auto blocksOf = [&](std::vector<std::string> codes, int perHotel) {
        select(std::move(codes));
        ds::MemTable rankTable;
        runTrackingRep3(unit, options, perHotel, rankTable, app);
        return sheetBlocks(7, 40, {1, 3, 4, 5, 7});
    };
    for (int perHotel : {2, kAllAccounts}) {
        SCOPED_TRACE(perHotel);
        std::vector<Block> alone;
        for (const char* code : {"AL", "T1", "T2"}) {
            const std::vector<Block> own = blocksOf({code}, perHotel);
            ASSERT_EQ(own.size(), 1u) << code;
            alone.push_back(own.front());
        }
        // With 2 per hotel, T1 shows only C1 (8) and C2 (6); with every account it shows all
        // three.
        EXPECT_EQ(alone[1].size(), perHotel == 2 ? 2u : 3u);
        // By name, two of one name by code, each with its own accounts.
        EXPECT_EQ(blocksOf({"T2", "AL", "T1"}, perHotel), alone);
    }
}

TEST_F(AccountReports, KobDatabasesFindAccountsBySecondNumber) {
    DatabaseTables kob;
    kob.hotels = {"K1", "K2", "K3"};
    // Acme holds number 100 and second number 900, and Beta has no second number; K2 and K3 both
    // sell under 900.
    kob.accounts = {account("100", "Acme", "N", "900"), account("300", "Beta")};
    kob.sales = {sale("K1", "100", "AB", 1, 100), sale("K2", "900", "AB", 2, 200), sale("K3", "900", "AB", 4, 400)};
    options.ranked = false;
    for (const char* type : {"KOB", "HOTEL"}) {
        // Each pass lists the three hotels again over a fresh database named after the type.
        unit.HotelList.clear();
        kob.locType = type;
        const std::string db = std::string("kob") + type;
        addDatabase(db, Dialect::Sql, kob);
        for (const char* code : {"K1", "K2", "K3"}) listHotel(code, std::string("Hotel ") + code, "1", Dialect::Sql, db);
        select({"K1", "K2", "K3"});
        const bool isKob = std::string(type) == "KOB";
        // The account lists switch for the second hotel only.
        const std::vector<std::string> listed{"Hotel K1:Acme", isKob ? "Hotel K2:Acme" : "Hotel K2:900-Unknown Account",
                                              "Hotel K3:900-Unknown Account"};
        // Under "KOB", K2 is the second hotel, so it looks 900 up by CORP_NO2 and finds Acme; K3
        // keeps CORP_NO and misses.
        for (int report : {3, 4}) EXPECT_EQ(labelsOf(gatherWith(report)), listed) << type << " " << report;
        EXPECT_EQ(unit.LocType, type);
        // The unit keeps the last hotel's location texts; a "HOTEL" database leaves the second
        // code empty.
        EXPECT_EQ(unit.SecondHotels2LocCode, isKob ? "K2" : "");

        // The rate list: every hotel but the first by the second number.
        const auto rates = gatherWith(5);
        // K1 lists both accounts by number. Under KOB, K2 and K3 list only Acme, the one account
        // with a second number, with their own 2 and 4 rooms.
        const std::vector<std::string> rated =
            isKob ? std::vector<std::string>{"Hotel K1:Acme", "Hotel K1:Beta", "Hotel K2:Acme", "Hotel K3:Acme"}
                  : std::vector<std::string>{"Hotel K1:Acme", "Hotel K1:Beta", "Hotel K2:Acme", "Hotel K2:Beta",
                                             "Hotel K3:Acme", "Hotel K3:Beta"};
        EXPECT_EQ(labelsOf(rates), rated) << type;
        if (isKob) {
            EXPECT_EQ(rates[2].rooms, 2);
            EXPECT_EQ(rates[3].rooms, 4);
        }
    }
}

TEST_F(AccountReports, AllPropertiesRankByRoomsAcrossHotels) {
    for (const char* code : {"P1", "P2", "P3"}) {
        DatabaseTables t;
        t.accounts = {account("A", "Alpha"), account("B", "Bravo")};
        // P3's Bravo sells 55 rooms, more than any Alpha's 10; the other Bravos sell 5.
        const int bonus = std::string(code) == "P3" ? 50 : 0;
        t.sales = {sale(code, "A", "AB", 10, 1000), sale(code, "B", "AB", 5 + bonus, 500)};
        addHotel(code, std::string("Hotel ") + code, Dialect::Sql, t);
    }
    select({"P1", "P2", "P3"});
    for (bool ranked : {true, false}) {
        options.ranked = ranked;
        const auto rows = gatherWith(4);
        // Ranked, rows go by rooms across all hotels, with the tied Alphas in hotel order;
        // unranked, they go hotel by hotel.
        const std::vector<std::string> expected =
            ranked ? std::vector<std::string>{"Hotel P3:Bravo", "Hotel P1:Alpha", "Hotel P2:Alpha", "Hotel P3:Alpha",
                                              "Hotel P1:Bravo", "Hotel P2:Bravo"}
                   : std::vector<std::string>{"Hotel P1:Alpha", "Hotel P1:Bravo", "Hotel P2:Alpha", "Hotel P2:Bravo",
                                              "Hotel P3:Alpha", "Hotel P3:Bravo"};
        EXPECT_EQ(labelsOf(rows), expected) << ranked;
        // The first row's ReferredBy is the one of the account that starts the list.
        EXPECT_EQ(rows.front().referredBy, ranked ? "ref Bravo" : "ref Alpha");
    }
    // The loop left `ranked` false, so the sheet starts with P1's Alpha and then P1's Bravo.
    runTrackingRep4(unit, options, app);
    EXPECT_EQ(unit.SqlPrefix, kReportsSqlPrefix);
    EXPECT_EQ(text(7, 4), "Alpha");
    EXPECT_EQ(text(8, 1), "Hotel P1");  // one list: no blank rows
    EXPECT_EQ(text(7, 8), "ref Alpha");
    EXPECT_EQ(text(6, 4), "ACCOUNT NAME");
}

TEST_F(AccountReports, RatesListEveryAccountWithItsProduction) {
    // Sets an account record's target rate and its two contract-rate columns.
    auto rated = [](Row r, double target, double a, double b) {
        r["TARGETRATE"] = target;
        r["RATE_1A"] = a;
        r["RATE_1B"] = b;
        return r;
    };
    DatabaseTables low, high;
    // Two accounts under one number each show that number's production.
    low.accounts = {rated(account("L1", "Idle"), 95, 110, 120), rated(account("L2", "Busy"), 100, 90, 80),
                    rated(account("L2", "Busy Too"), 100, 90, 80), rated(account("", "No Number"), 1, 1, 1)};
    // L9 sells 7 rooms but has no account, and the account with an empty number sells nothing;
    // neither gets a row.
    low.sales = {sale("LO", "L2", "AB", 3, 300), sale("LO", "L2", "AB", 2, 250), sale("LO", "L9", "AB", 7, 700)};
    high.accounts = {rated(account("M1", "Huge"), 0, 0, 0), rated(account("M2", "Tiny"), 0, 0, 0)};
    // M1's 100,000 rooms put Huge ahead of Tiny's 99,999.
    high.sales = {sale("HI", "M1", "AB", 100'000, 1e7), sale("HI", "M2", "AB", 99'999, 1)};
    addHotel("LO", "Zulu Low", Dialect::Sql, low, "01");
    addHotel("HI", "Alpha High", Dialect::Sql, high, "02");
    select({"LO", "HI"});
    for (bool firstColumn : {true, false}) {
        options.firstRateColumn = firstColumn;
        options.ranked = true;
        const auto rows = gatherWith(5);
        // Region 02 before 01; the 100,000-room account first in its hotel.
        EXPECT_EQ(labelsOf(rows),
                  (std::vector<std::string>{"Alpha High:Huge", "Alpha High:Tiny", "Zulu Low:Busy", "Zulu Low:Busy Too",
                                            "Zulu Low:Idle"}));
        // Idle's contract rate is its RATE_1A of 110 or its RATE_1B of 120, depending on the
        // option.
        EXPECT_EQ(rows[4].contractRate, firstColumn ? 110 : 120);
        EXPECT_EQ(rows[2].rooms, 5);
        // Both L2 sales, 3 + 2 rooms and 300 + 250 revenue, count for each account under L2.
        EXPECT_EQ(rows[2].revenue, 550);
        EXPECT_EQ(rows[3].rooms, 5);
        // Idle sells nothing and still gets a row with 0 rooms.
        EXPECT_EQ(rows[4].rooms, 0);
    }
    options.firstRateColumn = true;
    runTrackingRep5(unit, options, app);
    wb::Worksheet& s = lastSheet();
    EXPECT_EQ(text(8, 1), "Alpha High");
    // Rows 8 and 9 hold Alpha High's two accounts, so Zulu Low's Busy, Busy Too and Idle fall on
    // rows 11 to 13.
    EXPECT_EQ(text(11, 3), "Busy");
    EXPECT_EQ(text(13, 3), "Idle");
    EXPECT_EQ(number(13, 7), -15);  // 95 against 110
    EXPECT_EQ(s.cells(13, 7).numberFormat(), "$#,##0_);[Red]($#,##0)");
    EXPECT_EQ(number(13, 8), 0);
    EXPECT_EQ(number(13, 10), 0);
    // 110 equals Busy's 550 revenue over its 5 rooms.
    EXPECT_DOUBLE_EQ(number(11, 10), 110);
    EXPECT_EQ(s.frozenAt(), (std::optional<std::pair<int, int>>{{8, 1}}));
    EXPECT_EQ(text(7, 7), "DIFFERENCE");
}

TEST_F(AccountReports, WithoutHotelsEachSheetHasItsHeadingsOnly) {
    // With nothing ticked no hotel is read, yet each run must still add its own workbook.
    select({});
    ds::MemTable rankTable;
    const std::function<void()> runs[] = {
        [&] { runTrackingRep(unit, options, app); },
        [&] { runTrackingRep2(unit, options, app); },
        [&] { runTrackingRep3(unit, options, 20, rankTable, app); },
        [&] { runTrackingRep4(unit, options, app); },
        [&] { runTrackingRep5(unit, options, app); },
    };
    for (size_t i = 0; i < std::size(runs); ++i) {
        runs[i]();
        ASSERT_EQ(screen.workbooks.size(), i + 1);
        EXPECT_EQ(text(2, 5), "Tracking Report") << i;
        // The rate sheet, the fifth run, puts its headings one row lower than the others.
        EXPECT_EQ(text(i == 4 ? 7 : 6, 1), "HOTEL NAME") << i;
        EXPECT_EQ(text(8, 1), "") << i;
    }
    // Running without hotels shows no message.
    EXPECT_TRUE(screen.messages().empty());
}

}  // namespace
}  // namespace reports::tracking::testing

namespace reports::tracking::testing {
namespace {

// A generated set whose last two hotels share a "KOB" database: the second one
// books stays under the accounts' CORP_NO2.
TEST_F(AccountReports, GeneratedSharedDatabaseFindsSecondHotelAccounts) {
    // A generated set of three SQL-form hotels; the assertion below requires its last two to share
    // one database.
    sample::SetOptions o;
    o.seed = 11;
    o.hotels = 3;
    o.scale = sample::Scale::fromRows(400);
    o.today = day(2024, 4, 10);
    o.forms = sample::FormsMode::Sql;
    o.threads = 2;
    const sample::SampleSet set = sample::generateSet(root / "data", o);
    ASSERT_EQ(set.hotels[1].database, set.hotels[2].database);
    xbase::Table hotels((root / "data").string(), "HOTELS.DBF");
    hotels.open();
    // The hotel list comes from the generated HOTELS.DBF, and only the two sharing hotels are
    // ticked.
    unit.HotelList = readHotelsDbf(hotels).entries;
    select({set.hotels[1].info.code, set.hotels[2].info.code});
    // The range ends on the set's own day.
    options.from = day(2022, 4, 11);
    options.to = day(2024, 4, 10);
    options.ranked = false;

    std::set<std::string> secondNumbers;
    sql::Database db(set.hotels[1].sqlFolder);
    // Collects every non-empty second number of the shared ACCOUNT table.
    const auto accounts = db.query("select CORP_NO2 from ACCOUNT");
    for (size_t i = 0; i < accounts.rows.size(); ++i)
        if (const std::string n = accounts.rows.value(i, 0).toString(); !n.empty()) secondNumbers.insert(n);
    ASSERT_FALSE(secondNumbers.empty());

    // Rows of each hotel named as unknown although their number is an account's CORP_NO2.
    std::map<std::string, int> unknownSecond;
    int secondHotelRows = 0;
    for (const TrackingRow& r : gatherWith(4)) {
        const bool unknown = r.label == r.accountNo + "-Unknown Account";
        // Counts, per hotel, rows labelled unknown whose number is some account's CORP_NO2.
        if (unknown && secondNumbers.count(r.accountNo)) ++unknownSecond[r.hotelCode];
        // Counts rows of the second hotel whose account was found.
        secondHotelRows += r.hotelCode == set.hotels[2].info.code && !unknown;
    }
    EXPECT_EQ(unit.LocType, "KOB");
    EXPECT_EQ(unit.SecondHotels2LocCode, set.hotels[2].info.code);
    // The second hotel looks numbers up by CORP_NO2, so none of them stays unknown.
    EXPECT_EQ(unknownSecond[set.hotels[2].info.code], 0);
    EXPECT_GT(unknownSecond[set.hotels[1].info.code], 0);  // the first hotel looks them up by CORP_NO
    EXPECT_GT(secondHotelRows, 0);
}

}  // namespace
}  // namespace reports::tracking::testing
