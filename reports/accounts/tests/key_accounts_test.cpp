// The key and national account summary on SQL hotels: numbering, crediting,
// last-year dates, databases of several hotels, and the two-sheet workbook.

#include <gtest/gtest.h>

#include "platform/workbook/workbook.h"
#include "reports/accounts/key_accounts.h"
#include "reports/accounts/key_accounts_sheet.h"
#include "reports/accounts/tests/accounts_fixture.h"

namespace reports::accounts::testing {
namespace {

// Builds an ACCOUNT row flagged KEYACCT "Y", national "N" unless given; its MEMO "Plan <name>"
// comes back as the row's notes.
Row keyAccount(const char* corp, const char* name, const char* national = "N") {
    return {{"CORP_NO", corp}, {"ACCT_NAME", name}, {"KEYACCT", "Y"}, {"NATIONALACCT", national}, {"MEMO", "Plan " + std::string(name)}};
}
// Builds a SALES row; the fixture's rows test which dates fall in the period and which account and
// hotel each sale is credited to.
Row sale(const char* loc, const char* corp, core::Date d, int rooms, double revenue) {
    return {{"LOCCODE", loc}, {"CORP_NO", corp}, {"DATE", d}, {"ROOMS", rooms}, {"RMREV", revenue}};
}

// Only 29 February moves, to the 28th of the year before; every other date keeps its month and
// day.
TEST(LastYear, SameDateAYearEarlier) {
    const std::vector<std::pair<core::Date, core::Date>> cases = {
        {day(2024, 2, 29), day(2023, 2, 28)},
        {day(2024, 3, 29), day(2023, 3, 29)},
        {day(2023, 2, 28), day(2022, 2, 28)},
        {day(2024, 3, 1), day(2023, 3, 1)},
    };
    // The ISO date names the case that failed.
    for (const auto& [d, expected] : cases) EXPECT_EQ(lastYear(d), expected) << core::isoDate(d);
}

class KeyAccounts : public AccountsFixture {
protected:
    void SetUp() override {
        AccountsFixture::SetUp();
        // In H1, Acme and Acme Two share CORP_NO C1, and Plain has no key flag. In the period, C1
        // sells 10 rooms, C3 1234 and C9 8756, so the hotel total is 10000. The blank-LOCCODE sale
        // in February 2023 falls in last year's window, and the May sale falls outside the period.
        addHotel("H1", "Harbor", schema::Dialect::Sql,
                 {{"ACCOUNT",
                   {keyAccount("C1", "Acme", "Y"), keyAccount("C1", "Acme Two"), keyAccount("C3", "Third"),
                    {{"CORP_NO", "C9"}, {"ACCT_NAME", "Plain"}}}},
                  {"SALES",
                   {sale("H1", "C1", day(2024, 2, 1), 10, 1000), sale("H1", "C3", day(2024, 3, 1), 1234, 0),
                    sale("H1", "C9", day(2024, 2, 1), 8756, 1), sale("", "C1", day(2023, 2, 1), 4, 350),
                    sale("H1", "C1", day(2024, 5, 1), 99, 99)}}});
        // A hotel with no tables still gets a placeholder row with zero figures.
        addHotel("H2", "Bay", schema::Dialect::Sql, {});
        // An xBase hotel: although ticked, it yields no key account row.
        addHotel("X1", "Old", schema::Dialect::Xbase, {{"ACCOUNT", {keyAccount("C1", "Xbase")}}});
        // Key accounts with no SALES table: rows with all figures zero.
        addHotel("H3", "Cove", schema::Dialect::Sql, {{"ACCOUNT", {keyAccount("C7", "Seven"), keyAccount("C8", "Eight")}}});
        // One database holds two hotels; its sales are split between them by LOCCODE.
        addDatabase("D4", {"H4", "H5"}, {"North", "South"}, schema::Dialect::Sql,
                    {{"ACCOUNT", {keyAccount("C5", "Shared")}},
                     {"SALES", {sale("H4", "C5", day(2024, 2, 1), 2, 200), sale("H5", "C5", day(2024, 2, 1), 3, 300)}}});
        // First quarter of 2024, so last year's window is the first quarter of 2023.
        options.from = day(2024, 1, 1);
        options.to = day(2024, 3, 31);
    }

    UnitState& unit = reports2Unit();
    KeyAccountOptions options;
};

// Joins the figures under test into one string; varAdr prints with six decimals, as std::to_string
// gives.
std::string figures(const KeyAccountRow& r) {
    return r.locCode + "|" + std::to_string(r.rowNo) + "|" + r.acctName + "|" + std::to_string(r.ytdRooms) + "|" +
           std::to_string(r.lyRooms) + "|" + std::to_string(r.totalRooms) + "|" + std::to_string(r.varAdr);
}

TEST_F(KeyAccounts, NumberingCreditingAndRates) {
    unit.SelectedLocCodes = {"H1", "H2", "X1", "H3"};
    const KeyAccountTables t = gatherKeyAccounts(unit, options);
    std::vector<std::string> key;
    for (const KeyAccountRow& r : t.key) key.push_back(figures(r));
    // H1's total of 10000 includes Plain's 8756 unlisted rooms. Acme Two gets nothing because C1's
    // sales all go to Acme. Numbering runs on across hotels: H2's placeholder is 0, and H3 starts
    // at 5.
    EXPECT_EQ(key, (std::vector<std::string>{
                       "H1|1|Acme|10|4|10000|12.000000",  // 100 less 87.5 rounded half to even
                       "H1|2|Acme Two|0|0|10000|0.000000", "H1|3|Third|1234|0|10000|0.000000",
                       "H2|0|No Key Accounts|0|0|0|0.000000", "H3|5|Seven|0|0|0|0.000000",
                       "H3|6|Eight|0|0|0|0.000000"}));
    // 1234 of H1's 10000 rooms.
    EXPECT_DOUBLE_EQ(t.key[2].ytdShare, 0.1234);
    // 350 revenue over 4 rooms last year, the blank-LOCCODE sale.
    EXPECT_DOUBLE_EQ(t.key[0].lyAdr, 87.5);
    EXPECT_EQ(t.key[0].notes, "Plan Acme");
    // Acme, then a "No National Accounts" row each for the two other listed hotels.
    ASSERT_EQ(t.national.size(), 3u);
    EXPECT_EQ(figures(t.national[0]), "H1|1|Acme|10|4|10000|12.000000");
    EXPECT_EQ(t.national[1].acctName, "No National Accounts");
    // The period start is formatted mm/dd/yy.
    EXPECT_EQ(t.fromText, "01/01/24");
}

TEST_F(KeyAccounts, EachHotelOfASharedDatabaseGetsItsOwnProduction) {
    unit.SelectedLocCodes = {"H4", "H5"};
    options.nationalAccounts = false;
    const KeyAccountTables t = gatherKeyAccounts(unit, options);
    ASSERT_EQ(t.key.size(), 2u);
    // Each hotel's total counts only its own LOCCODE's sales, so each account's share of the total
    // is its hotel's whole production. varAdr is 200/2 less a zero last year.
    EXPECT_EQ(figures(t.key[0]), "H4|1|Shared|2|0|2|100.000000");
    EXPECT_EQ(figures(t.key[1]), "H5|2|Shared|3|0|3|100.000000");
    EXPECT_TRUE(t.national.empty());
}

// A book that cannot be saved is never announced as finished: the save's
// failure ends the run before its last message.
TEST_F(KeyAccounts, ABookThatCannotBeSavedIsNotAnnouncedAsFinished) {
    unit.SelectedLocCodes = {"H1"};
    // The screen saves each book, and the output folder named here is not created by this test.
    screen.saveWorkbooks = true;
    app.setOutputFolder(root / "gone");
    EXPECT_THROW(writeKeyAccountWorkbook(gatherKeyAccounts(unit, options), options, app), wb::SaveError);
    // No message at all, not even "All Finished!".
    EXPECT_TRUE(screen.messages().empty());
}

TEST_F(KeyAccounts, WorkbookBlocks) {
    unit.SelectedLocCodes = {"H1", "H2"};
    options.nationalAccounts = false;
    writeKeyAccountWorkbook(gatherKeyAccounts(unit, options), options, app);
    // Exactly one message once the book is written.
    EXPECT_EQ(screen.messages(), std::vector<std::string>{"All Finished!"});
    wb::Workbook& book = *screen.workbooks.back();
    wb::Worksheet& s = book.sheetAt(1);
    EXPECT_EQ(s.name(), "Key Accounts");
    EXPECT_EQ(book.sheetAt(2).name(), "National Accts");
    EXPECT_EQ(book.activeSheet().name(), "Key Accounts");
    EXPECT_EQ(s.cells(1, 3).value().toString(), "Key Accounts");
    EXPECT_EQ(s.cells(4, 2).value().toString(), "Date Range: 01/01/24 - 03/31/24");
    // Each hotel opens with one name row shaded colour 30, and its accounts follow in five-row
    // blocks: Acme 8 to 12, Acme Two 13 to 17, Third 18 to 22.
    EXPECT_EQ(s.cells(7, 1).value().toString(), "Harbor");
    EXPECT_EQ(s.cells(7, 1).interior().colorIndex(), 30);
    EXPECT_EQ(s.cells(8, 1).value().toDouble(), 1);  // "1" typed in
    EXPECT_EQ(s.cells(8, 2).value().toString(), "Acme");
    EXPECT_EQ(s.cells(8, 7).value().toString(), "Plan Acme");
    EXPECT_TRUE(s.cells(8, 2).mergeCells());
    EXPECT_EQ(s.cells(9, 4).value().toDouble(), 10);
    EXPECT_EQ(s.cells(11, 6).value().toDouble(), 12);
    EXPECT_EQ(s.cells(13, 2).value().toString(), "Acme Two");
    // Third's share of 1234/10000, the last row of its block.
    EXPECT_EQ(s.cells(22, 4).value().toDouble(), 0.1234);
    EXPECT_EQ(s.cells(22, 4).numberFormat(), "#.0%");
    // H1 ends at row 22, so Bay's name row is 23, its placeholder 24 and its zero figures 25.
    EXPECT_EQ(s.cells(23, 1).value().toString(), "Bay");  // the next hotel's row
    EXPECT_EQ(s.cells(24, 2).value().toString(), "No Key Accounts");
    EXPECT_EQ(s.cells(25, 4).value().toDouble(), 0);
    // With national accounts off, the second sheet is left empty.
    EXPECT_TRUE(book.sheetAt(2).cellMap().empty());
}

TEST_F(KeyAccounts, CheckBoxCombinations) {
    unit.SelectedLocCodes = {"H1"};
    struct Case {
        bool key, national;
        size_t keyRows, nationalRows;
        const char* active;
    };
    // The National Accts sheet is active unless only key accounts are ticked. With neither ticked,
    // both tables are empty.
    for (const Case& c : {Case{true, true, 3, 1, "National Accts"}, Case{false, true, 0, 1, "National Accts"},
                          Case{true, false, 3, 0, "Key Accounts"}, Case{false, false, 0, 0, "National Accts"}}) {
        options.keyAccounts = c.key;
        options.nationalAccounts = c.national;
        const KeyAccountTables t = gatherKeyAccounts(unit, options);
        EXPECT_EQ(t.key.size(), c.keyRows);
        EXPECT_EQ(t.national.size(), c.nationalRows);
        writeKeyAccountWorkbook(t, options, app);
        EXPECT_EQ(screen.workbooks.back()->activeSheet().name(), c.active);
    }
}

TEST_F(KeyAccounts, ProfileListsKeyAccountsWithoutProduction) {
    unit.SelectedLocCodes = {"H1", "X1", "H2"};
    const KeyAccountTables t = gatherAccountProfiles(unit, options);
    // Acme, Acme Two and Third for H1, X1 skipped, then H2's placeholder; every figure is zero.
    ASSERT_EQ(t.key.size(), 4u);
    EXPECT_EQ(figures(t.key[0]), "H1|1|Acme|0|0|0|0.000000");
    EXPECT_EQ(figures(t.key[3]), "H2|0|No Key Accounts|0|0|0|0.000000");
    EXPECT_TRUE(t.national.empty());
    // A profile carries no date range text.
    EXPECT_TRUE(t.fromText.empty());
}

}  // namespace
}  // namespace reports::accounts::testing
