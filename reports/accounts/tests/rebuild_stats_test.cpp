// The account statistics rebuild on SQL hotels: the eight columns of a table of
// accounts, the rows it must leave alone, and what a failure leaves.

#include <gtest/gtest.h>

#include "platform/sql/database.h"
#include "platform/xbase/table.h"
#include "reports/accounts/account_stats.h"
#include "reports/accounts/rebuild_stats.h"
#include "reports/accounts/tests/accounts_fixture.h"
#include "reports/frame/testing/refused_writes.h"

namespace reports::accounts::testing {
namespace {

// A fixed "today"; trace dates are offsets from it, so +60 days gives 06/09/24.
const core::Date kToday = day(2024, 4, 10);

// Each account starts with LAST_RMS 99 (F4 is given 7) and LAST_CALL 01/01/20, so the expected
// rows show which values the rebuild overwrote.
Row account(const char* file, const char* corp, const char* guid, int staleRooms = 99) {
    return {{"FILE_CODE", file}, {"CORP_NO", corp},      {"SGUID", guid},
            {"ACCT_NAME", std::string("Name ") + file},  {"LAST_RMS", staleRooms},
            {"LAST_CALL", day(2020, 1, 1)}};
}
Row call(const char* file, core::Date d) { return {{"FILE_CODE", file}, {"DATE", d}}; }
Row trace(const char* file, int daysFromToday, const char* status) {
    return {{"FILE_CODE", file}, {"TRACE_DATE", kToday.addDays(daysFromToday)}, {"STATUS", status}};
}
Row sale(const char* corp, core::Date d, int rooms, double revenue, const char* loc = "H1") {
    return {{"LOCCODE", loc}, {"CORP_NO", corp}, {"DATE", d}, {"ROOMS", rooms}, {"RMREV", revenue}};
}

// The call and trace with an empty FILE_CODE and the sale with an empty CORP_NO match no account.
// F6 has an empty SGUID. LOCINFO supplies the location type.
TableRows hotelTables() {
    return {{"ACCOUNT",
             {account("F1", "C1", "{g1}"), account("F2", "C1", "{g2}"), account("F3", "C2", "{g3}"),
              account("F4", "", "{g4}", 7), account("F5", "C3", "{g5}"), account("F6", "C4", "")}},
            {"SALECALL", {call("F1", day(2024, 3, 1)), call("F1", day(2024, 2, 1)), call("F2", {}), call("", day(2024, 4, 1))}},
            {"TRACES",
             {trace("F1", -40, "O"), trace("F1", -10, "O"), trace("F1", 0, "O"), trace("F1", 60, "O"),
              trace("F1", 90, "C"), trace("F1", 100, "X"), trace("F2", -40, "O"), trace("", 5, "O")}},
            {"SALES",
             {sale("C1", day(2024, 5, 1), 3, 300), sale("C1", day(2024, 2, 1), 10, 1000),
              sale("C1", day(2023, 12, 1), 20, 2000), sale("C2", day(2023, 6, 1), 8, 800),
              sale("", day(2024, 3, 1), 50, 5000), sale("C3", day(2024, 1, 5), 5, 0), sale("C4", day(2024, 1, 5), 1, 1)}},
            {"LOCINFO", {{{"LOC_TYPE", "KOB"}}}}};
}

class RebuildStatsTest : public AccountsFixture {
protected:
    // FILE_CODE and the eight statistics of every account, in FILE_CODE order.
    std::vector<std::string> statistics(const std::string& database) {
        sql::Database db(sqlFolder(database));
        const auto set = db.query(
            "select File_Code, Acct_Name, Last_Call, Next_Trace, Last_Book, Last_Rms, Last_Rev, YTD_Rooms, "
            "YTD_RmRev, YTD_ADR from Account order by File_Code");
        std::vector<std::string> out;
        for (size_t r = 0; r < set.rows.size(); ++r) {
            std::string line;
            // Ten columns per account, pipe-joined: FILE_CODE, ACCT_NAME and the eight rebuilt
            // statistics; nulls come out empty.
            for (int c = 0; c < 10; ++c) line += (c ? "|" : "") + set.rows.value(r, c).toString();
            out.push_back(line);
        }
        return out;
    }
    std::vector<std::string> progress;
    // Records each progress callback as label=text so the tests can check the first and last
    // steps.
    Progress record = [this](const std::string& label, const std::string& text) {
        progress.push_back(label + "=" + text);
    };
};

TEST_F(RebuildStatsTest, EightColumnsFromCallsTracesAndTracking) {
    addHotel("H1", "Harbor", schema::Dialect::Sql, hotelTables());
    tick({"H1"});
    DoRebuildStats(unit, kToday, record);
    // F1's last call is the later of its two calls. C1's May sale (3 rooms, 300) is the last
    // booking even though it lies after today. Year to date adds the 2024 sales, 3+10 = 13 rooms
    // and 1300 (ADR 100), without December 2023. NEXT_TRACE is today+60; the trace dated today and
    // the C and X traces are not picked, and F2's only trace, 40 days back, leaves its value
    // empty. F4's empty CORP_NO matches nothing, so its stale 7 and 2020 call become 0 and empty.
    // F5's zero revenue gives ADR 0.
    const std::vector<std::string> expected = {
        // F6's SGUID is empty: left as it was.
        "F1|Name F1|03/01/24|06/09/24|05/01/24|3|300|13|1300|100",
        "F2|Name F2|||05/01/24|3|300|13|1300|100",
        "F3|Name F3|||06/01/23|8|800|0|0|0",
        "F4|Name F4||||0|0|0|0|0",
        "F5|Name F5|||01/05/24|5|0|5|0|0",
        "F6|Name F6|01/01/20|||99||||",
    };
    EXPECT_EQ(statistics("H1"), expected);
    ASSERT_EQ(screen.messages().size(), 1u);
    EXPECT_NE(screen.messages()[0].find("ACCOUNT"), std::string::npos);
    EXPECT_EQ(progress.front(), "Label65=Updating H1");
    EXPECT_EQ(progress.back(), "Label68=All Finished!");
    // LOCINFO's LOC_TYPE lands in the unit, and Hotels2LocCodes keeps an empty entry 0 before H1's
    // code.
    EXPECT_EQ(unit.LocType, "KOB");
    EXPECT_EQ(unit.Hotels2LocCodes, (std::vector<std::string>{"", "H1"}));

    // A second run finds nothing to change.
    DoRebuildStats(unit, kToday);
    EXPECT_EQ(statistics("H1"), expected);
}

TEST_F(RebuildStatsTest, AFaultBeforeThePostLeavesAccountAsItWas) {
    addHotel("H1", "Harbor", schema::Dialect::Sql, hotelTables());
    // Deleting the TRACES data file makes the read fail, and the ACCOUNT rows still compare equal
    // to the earlier snapshot.
    fs::remove(sqlFolder("H1") / "TRACES.va1");
    const std::vector<std::string> before = statistics("H1");
    tick({"H1"});
    EXPECT_THROW(DoRebuildStats(unit, kToday), std::runtime_error);
    EXPECT_EQ(statistics("H1"), before);
}

TEST_F(RebuildStatsTest, ARefusedWriteSaysSoAndLeavesThatHotelAsItWas) {
    addHotel("H1", "Harbor", schema::Dialect::Sql, hotelTables());
    addHotel("H2", "Bay", schema::Dialect::Sql, hotelTables());
    // Writes to H2's ACCOUNT are refused. H1, updated first, keeps its new statistics. The error
    // must name H2, carry the underlying failure, say the database was unchanged and name the
    // table exactly once.
    reports::testing::refuseWrites(sqlFolder("H2"), "ACCOUNT");
    const std::vector<std::string> before = statistics("H2");
    tick({"H1", "H2"});
    try {
        DoRebuildStats(unit, kToday);
        FAIL() << "the refused write was not reported";
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("Cannot write the account statistics of hotel H2 (Bay): ", 0), 0u) << message;
        EXPECT_NE(message.find("injected failure"), std::string::npos) << message;
        EXPECT_NE(message.find("Nothing of its database was changed."), std::string::npos) << message;
        const size_t table = message.find("table Account");
        EXPECT_NE(table, std::string::npos) << message;
        EXPECT_EQ(message.find("table Account", table + 1), std::string::npos) << "the table named once: " << message;
    }
    EXPECT_EQ(statistics("H2"), before);
    EXPECT_EQ(statistics("H1")[0], "F1|Name F1|03/01/24|06/09/24|05/01/24|3|300|13|1300|100") << "the hotel before";
}

TEST_F(RebuildStatsTest, XbaseHotelsAreLeftAlone) {
    addHotel("H1", "Harbor", schema::Dialect::Sql, hotelTables());
    addHotel("X1", "Xbase", schema::Dialect::Xbase, hotelTables());
    // H3 and H4 share database D3, whose first account ends up with the same statistics as H1's.
    // The Xbase hotel X1 appears in no progress text, and its LAST_RMS stays 99.
    addDatabase("D3", {"H3", "H4"}, {"Third", "Fourth"}, schema::Dialect::Sql, hotelTables());
    tick({"H1", "X1", "H3", "H4"});
    DoRebuildStats(unit, kToday, record);
    EXPECT_EQ(statistics("H1")[0], "F1|Name F1|03/01/24|06/09/24|05/01/24|3|300|13|1300|100");
    EXPECT_EQ(statistics("D3")[0], statistics("H1")[0]);
    for (const std::string& p : progress) EXPECT_EQ(p.find("X1"), std::string::npos) << p;
    xbase::Table x(xbaseFolder("X1").string(), "ACCOUNT.DBF");
    x.open();
    EXPECT_EQ(x.fieldByName("LAST_RMS").asInteger(), 99);
}

TEST_F(RebuildStatsTest, AccountStatsCountTracesFromTheChosenDate) {
    addHotel("H1", "Harbor", schema::Dialect::Sql,
             {{"ACCOUNT",
               {{{"NEXT_TRACE", kToday}, {"ACCTSTATUS", "Inactive"}},
                {{"NEXT_TRACE", kToday.addDays(-1)}, {"ACCTSTATUS", "INACTIVE"}},
                {{"NEXT_TRACE", kToday.addDays(3)}, {"ACCTSTATUS", "inactive"}},
                {{"ACCTSTATUS", "Active"}}}}});
    // H2 shares H1's name and has no tables, yet it still gets its own row of zeros right after
    // H1.
    addHotel("H2", "Harbor", schema::Dialect::Sql, {});
    tick({"H1", "H2"});
    runAccountStats(unit, kToday, app);
    EXPECT_EQ(text("C2"), "List Account/Trace Stats");
    EXPECT_EQ(text("C3"), "Accounts with Traces On/After 04/10/24");
    EXPECT_EQ(rowTexts(5, 1, 5), "HOTEL NAME||ACCOUNTS|w/TRACES|InActives");
    EXPECT_EQ(rowTexts(7, 1, 5), "Harbor||4|2|1");
    EXPECT_EQ(rowTexts(8, 1, 5), "Harbor||0|0|0");  // same name: the next row
}

}  // namespace
}  // namespace reports::accounts::testing
