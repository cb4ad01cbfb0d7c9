// The new account report on hotels written through SQL: which rows appear,
// their tracking sums, order and the sheet they land on.

#include <gtest/gtest.h>

#include "platform/core/text.h"
#include "reports/accounts/new_accounts.h"
#include "reports/accounts/tests/accounts_fixture.h"

namespace reports::accounts::testing {
namespace {

// Builds an ACCOUNT row. The segment defaults to CORP, so only rows given another segment fall
// outside a CORP report.
Row account(const char* file, const char* corp, const char* sid, const char* name, core::Date modified,
            const char* segment = "CORP") {
    return {{"FILE_CODE", file}, {"CORP_NO", corp},    {"SALES_ID", sid},
            {"ACCT_NAME", name}, {"SEGMENT", segment}, {"MODIFIED", modified}};
}
// Builds a CONTACTS row tied to its account by SALES_ID and ACCT_NAME. The title is always Boss,
// which the sheet test reads back in the TITLE column, and the file code is always F1.
Row contact(const char* sid, const char* account, const char* first, const char* last, core::Date added,
            const char* segment = "CORP") {
    return {{"SALES_ID", sid},   {"ACCT_NAME", account}, {"C_FIRST", first},  {"C_LAST", last},
            {"C_TITLE", "Boss"}, {"SEGMENT", segment},   {"ADDED", added}, {"FILE_CODE", "F1"}};
}
Row sale(const char* loc, const char* corp, core::Date d, int rooms, double revenue) {
    return {{"LOCCODE", loc}, {"CORP_NO", corp}, {"DATE", d}, {"ROOMS", rooms}, {"RMREV", revenue}};
}
// The fixture passes "Ann " with a trailing blank, and the expected rows read "Ann Bell" with a
// single space.
Row person(const char* sid, const char* first, const char* last) {
    return {{"SALES_ID", sid}, {"SFIRST", first}, {"SLAST", last}};
}

class NewAccounts : public AccountsFixture {
protected:
    // H3 holds only an account modified in 2023, before accountFrom, so it yields the "No New
    // Accounts" row. H4 holds only a contact. The 2023 sale and the sale with an empty CORP_NO sit
    // beside the March sales so the expected sums show which sales tracking leaves out.
    void SetUp() override {
        AccountsFixture::SetUp();
        // H1 and H2 share a database; C1 is tracked under both hotel codes.
        addDatabase("D1", {"H1", "H2"}, {"Harbor", "Hill"}, schema::Dialect::Sql,
                    {{"MASTPER", {person("AB", "Ann ", "Bell")}},
                     {"ACCOUNT",
                      {account("F1", "C1", "AB", "Acme", day(2024, 3, 5)), account("F2", "C1", "AB", "Beta", day(2024, 3, 6)),
                       account("F3", "", "ZZ", "Gamma", day(2024, 3, 7)), account("F4", "C2", "AB", "", day(2024, 3, 7)),
                       account("F5", "B3", "AB", "Delta", day(2024, 3, 8)),
                       account("F6", "C1", "AB", "Old", day(2024, 1, 1)),
                       account("F7", "C1", "AB", "O'Brien", day(2024, 3, 9), "O'K")}},
                     {"CONTACTS", {contact("AB", "Acme", "Jo", "Lee", day(2024, 3, 8))}},
                     {"SALES",
                      {sale("H1", "C1", day(2024, 3, 10), 10, 1000), sale("H1", "C1", day(2024, 3, 11), 5, 600),
                       sale("H1", "B3", day(2024, 3, 12), 4, 0), sale("H2", "C1", day(2024, 3, 12), 7, 700),
                       sale("H1", "C1", day(2023, 1, 1), 100, 100), sale("H1", "", day(2024, 3, 12), 9, 900)}}});
        addHotel("H3", "Quiet", schema::Dialect::Sql, {{"ACCOUNT", {account("F1", "C1", "AB", "Acme", day(2023, 5, 1))}}});
        addHotel("H4", "Lane", schema::Dialect::Sql, {{"CONTACTS", {contact("AB", "Acme", "Al", "Ray", day(2024, 3, 2))}}});
        // Both ranges cover March 2024, which drops F6 (modified in January) and the 2023 sale of
        // 100 rooms.
        options.accountFrom = day(2024, 3, 1);
        options.accountTo = day(2024, 3, 31);
        options.trackingFrom = day(2024, 3, 1);
        options.trackingTo = day(2024, 3, 31);
    }

    // Flattens each row into pipe-joined text so a whole report compares as one vector. Rooms go
    // through std::to_string and money through core::formatNumber, giving for example "1600" and
    // "106.66666666666667".
    std::vector<std::string> listed(const std::vector<NewItemRow>& rows) {
        std::vector<std::string> out;
        for (const NewItemRow& r : rows)
            out.push_back(r.hotel + "|" + r.salesPerson + "|" + r.account + "|" + r.contact + "|" + r.kind + "|" +
                          std::to_string(r.rooms) + "|" + core::formatNumber(r.revenue) + "|" +
                          core::formatNumber(r.adr));
        return out;
    }

    NewAccountOptions options;
};

TEST_F(NewAccounts, RowsSumsAndOrder) {
    tick({"H1", "H3", "H4"});
    options.accountsOnly = true;
    // Acme takes H1's two March sales of C1, 10 rooms/1000 and 5/600, giving 15 rooms, 1600 and
    // ADR 1600/15; H2's 7 rooms are not added for Harbor. Beta and O'Brien share C1, so they get
    // the same sums. Gamma has an empty CORP_NO and gets 0, although H1 holds a 9-room sale with
    // an empty CORP_NO. F4 (no name) and F6 do not appear, and with accountsOnly H4 gets no row at
    // all. Ann Bell's accounts come in name order, ahead of Gamma, whose SALES_ID ZZ has no
    // MASTPER row.
    const std::vector<std::string> expected = {
        "Harbor|Ann Bell|Acme| |Account|15|1600|106.66666666666667",
        "Harbor|Ann Bell|Beta| |Account|15|1600|106.66666666666667",
        "Harbor|Ann Bell|Delta| |Account|4|0|0",
        "Harbor|Ann Bell|O'Brien| |Account|15|1600|106.66666666666667",
        "Harbor|Unknown Salesperson|Gamma| |Account|0|0|0",
        "Quiet|No New Accounts| | | |0|0|0",
    };
    EXPECT_EQ(listed(gatherNewAccounts(unit, options)), expected);
}

TEST_F(NewAccounts, ContactsFollowTheirAccountWhenKeptTogether) {
    tick({"H1"});
    // Kept together, Acme's contact lands right after the Acme account.
    options.keepContactsWithAccounts = true;
    std::vector<std::string> order;
    for (const NewItemRow& r : gatherNewAccounts(unit, options)) order.push_back(r.account + "/" + r.kind);
    EXPECT_EQ(order, (std::vector<std::string>{"Acme/Account", "Acme/Contact", "Beta/Account", "Delta/Account",
                                               "O'Brien/Account", "Gamma/Account"}));
    // Turned off, the contact moves behind all of Ann Bell's accounts but stays ahead of Gamma,
    // whose salesperson is unknown.
    options.keepContactsWithAccounts = false;
    order.clear();
    for (const NewItemRow& r : gatherNewAccounts(unit, options)) order.push_back(r.account + "/" + r.kind);
    EXPECT_EQ(order, (std::vector<std::string>{"Acme/Account", "Beta/Account", "Delta/Account", "O'Brien/Account",
                                               "Acme/Contact", "Gamma/Account"}));
}

TEST_F(NewAccounts, HotelsOfOneNameEachListedWhole) {
    const TableRows people{{"MASTPER", {person("AB", "Ann ", "Bell")}}};
    // Both hotels are named Twin. If their accounts were merged, T2's Mid would sort between T1's
    // Acme and Zeta, so the expected order proves each hotel stays one block, T1 first although T2
    // is ticked first.
    TableRows first = people, second = people;
    first.push_back({"ACCOUNT", {account("F1", "C1", "AB", "Acme", day(2024, 3, 5)),
                                 account("F2", "C2", "AB", "Zeta", day(2024, 3, 6))}});
    second.push_back({"ACCOUNT", {account("F1", "C1", "AB", "Mid", day(2024, 3, 7))}});
    addHotel("T1", "Twin", schema::Dialect::Sql, first);
    addHotel("T2", "Twin", schema::Dialect::Sql, second);
    const auto listedFor = [&](std::vector<std::string> codes) {
        tick(std::move(codes));
        return listed(gatherNewAccounts(unit, options));
    };
    for (bool together : {false, true}) {
        options.keepContactsWithAccounts = together;
        std::vector<std::string> alone = listedFor({"T1"});
        const std::vector<std::string> twin = listedFor({"T2"});
        alone.insert(alone.end(), twin.begin(), twin.end());
        // By name, then code: each hotel's rows as when it is ticked alone.
        EXPECT_EQ(listedFor({"T2", "T1"}), alone) << together;
    }
}

TEST_F(NewAccounts, SegmentWithAQuoteFindsItsRows) {
    tick({"H1"});
    // Only F7 carries this segment, so a single O'Brien row shows that the quote reached the query
    // intact and matched.
    options.segment = "O'K";
    const std::vector<NewItemRow> rows = gatherNewAccounts(unit, options);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].account, "O'Brien");
}

TEST_F(NewAccounts, EmptyTrackingDatesReadAsTheZeroDate) {
    tick({"H1"});
    // With default dates no March sale falls in the tracking range, so every row keeps 0 rooms.
    options.trackingFrom = options.trackingTo = {};
    for (const NewItemRow& r : gatherNewAccounts(unit, options)) EXPECT_EQ(r.rooms, 0) << r.account;
}

TEST_F(NewAccounts, Sheet) {
    tick({"H1", "H3"});
    // O'Brien (segment O'K) drops out here. Row 6 is Acme, followed by Beta and Delta, then the
    // Acme contact on row 9 after the accounts, then Gamma, a blank row 11, and Quiet on row 12.
    options.segment = "CORP";
    runNewBusiness(unit, options, app);
    ASSERT_TRUE(screen.errors().empty()) << screen.errors().front();
    EXPECT_EQ(text("A2"), "New CORP Account Report");
    EXPECT_EQ(text("A3"), "Date Range: 03/01/24 - 03/31/24");
    EXPECT_EQ(rowTexts(5, 1, 13), "HOTEL NAME|||SALES PERSON|SEG|ACCOUNT NAME|CONTACT NAME|TITLE|NEW ITEM|ADDED|ROOMS|REVENUE|ADR");
    EXPECT_EQ(rowTexts(6, 1, 13), "Harbor||AB|Ann Bell|CORP|Acme| | |Account|03/05/24|15|1600|106.66666666666667");
    EXPECT_EQ(rowTexts(9, 1, 10), "Harbor||AB|Ann Bell|CORP|Acme|Jo Lee|Boss|Contact|03/08/24");
    EXPECT_EQ(text(11, 1), "");  // blank row before the next hotel
    EXPECT_EQ(rowTexts(12, 1, 4), "Quiet|| |No New Accounts");
    wb::Worksheet& s = lastSheet();
    // Rooms use an accounting-style integer format and ADR a dollar format with two decimals. The
    // title is 12 point and hotel rows are 8 point, and rows 1 to 5 repeat on each printed page.
    EXPECT_EQ(s.cells(6, 11).numberFormat(), "#,##0_);[Red](#,##0)");
    EXPECT_EQ(s.cells(6, 13).numberFormat(), "$#.00");
    EXPECT_EQ(s.cells(2, 1).font().size(), 12);
    EXPECT_EQ(s.cells(12, 1).font().size(), 8);
    EXPECT_EQ(s.pageSetup().printTitleRows(), "$1:$5");
    EXPECT_FALSE(screen.hourglass());
}

TEST_F(NewAccounts, NoHotelTickedWritesTheFrameOnly) {
    tick({});
    runNewBusiness(unit, options, app);
    // Without a segment the title leaves it out (compare "New CORP Account Report"). With nothing
    // ticked the header is still written, but row 6 stays empty.
    EXPECT_EQ(text("A2"), "New Account Report");
    EXPECT_EQ(text("A5"), "HOTEL NAME");
    EXPECT_EQ(text(6, 1), "");
}

}  // namespace
}  // namespace reports::accounts::testing
