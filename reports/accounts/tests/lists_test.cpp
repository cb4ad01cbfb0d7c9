// The account list, the contact counts and the contact list on hotels written
// through SQL: statement tails, sort order, counts and the red marks.

#include <gtest/gtest.h>

#include "reports/accounts/account_list.h"
#include "reports/accounts/contacts.h"
#include "reports/accounts/tests/accounts_fixture.h"

namespace reports::accounts::testing {
namespace {

// Builds an ACCOUNT row; its MODIFIED date 2024-03-05 shows as ADDED 03/05/24 on the sheet.
Row account(const char* file, const char* name, const char* sid = "AB", const char* state = "NY") {
    return {{"FILE_CODE", file}, {"ACCT_NAME", name}, {"SALES_ID", sid},        {"SEGMENT", "CORP"},
            {"ADDR1", "1 Main"}, {"CITY", "Troy"},    {"STATE", state},         {"PHONE", "555"},
            {"SOURCE", "WEB"},   {"ZIP", "12180"},    {"MODIFIED", day(2024, 3, 5)}};
}
// Email and DONOTEMAIL are core::Value, so a null can be passed as core::Value().
Row contact(const core::Value& email, const core::Value& doNotEmail, const char* last = "Lee") {
    return {{"C_FIRST", "Jo"}, {"C_LAST", last}, {"ACCT_NAME", "Acme"}, {"EMAIL", email}, {"DONOTEMAIL", doNotEmail}};
}

using AccountList = AccountsFixture;

// H1 and H3 each have an account with an empty name, which must not be listed.
TEST_F(AccountList, TailFiltersAndSortByAccountKeepsHotelOrder) {
    addHotel("H1", "Harbor", schema::Dialect::Sql,
             {{"ACCOUNT", {account("F1", "Zeta"), account("F2", "Acme"), account("F3", "")}}});
    addHotel("H2", "Bay", schema::Dialect::Sql, {{"ACCOUNT", {account("F9", "Acme"), account("F8", "Mid", "AB", "NJ")}}});
    addHotel("H3", "Cove", schema::Dialect::Sql, {{"ACCOUNT", {account("F1", "", "AB", "CA"), account("F2", "West", "AB", "CA")}}});
    tick({"H1", "H2", "H3"});
    AccountListOptions o;
    std::vector<std::string> seen;
    auto listed = [&] {
        seen.clear();
        for (const AccountListRow& r : gatherAccountList(unit, o)) seen.push_back(r.hotel + "/" + r.account);
        return seen;
    };
    // Equal names keep the hotels' order; unnamed accounts are left out.
    EXPECT_EQ(listed(), (std::vector<std::string>{"Harbor/Acme", "Bay/Acme", "Bay/Mid", "Cove/West", "Harbor/Zeta"}));
    // By hotel, hotel names sort alphabetically (Bay, Cove, Harbor), then accounts within each
    // hotel.
    o.byAccount = false;
    EXPECT_EQ(listed(),
              (std::vector<std::string>{"Bay/Acme", "Bay/Mid", "Cove/West", "Harbor/Acme", "Harbor/Zeta"}));
    o.byAccount = true;
    o.includeAddress = true;
    // The tail keeps only NY accounts, which drops Bay/Mid (NJ) and every Cove account.
    o.tail = "Where State = 'NY'\n";
    // A hotel the tail filters empty gets its "No New Accounts" row.
    EXPECT_EQ(listed(), (std::vector<std::string>{"Cove/ ", "Harbor/Acme", "Bay/Acme", "Harbor/Zeta"}));
}

// T1 and T2 share the name Twin, so only the code keeps their accounts from interleaving.
TEST_F(AccountList, HotelsOfOneNameEachListedWhole) {
    addHotel("T1", "Twin", schema::Dialect::Sql, {{"ACCOUNT", {account("F1", "Acme"), account("F2", "Zeta")}}});
    addHotel("T2", "Twin", schema::Dialect::Sql, {{"ACCOUNT", {account("F1", "Mid")}}});
    AccountListOptions o;
    o.byAccount = false;
    const auto listed = [&](std::vector<std::string> codes) {
        tick(std::move(codes));
        std::vector<std::string> seen;
        for (const AccountListRow& r : gatherAccountList(unit, o)) seen.push_back(r.hotelCode + "/" + r.account);
        return seen;
    };
    // By name, then code: each hotel's accounts as when it is ticked alone.
    EXPECT_EQ(listed({"T2", "T1"}), (std::vector<std::string>{"T1/Acme", "T1/Zeta", "T2/Mid"}));
}

TEST_F(AccountList, ATailThatIsNotOneSelectIsRefusedBeforeAnyHotel) {
    addHotel("H1", "Harbor", schema::Dialect::Sql, {{"ACCOUNT", {account("F1", "Zeta")}}});
    tick({"H1"});
    // Each tail carries a second statement after a semicolon.
    for (const char* tail : {"; Delete From Account", "Where 1=1; Update Account Set Acct_Name = 'x'"}) {
        AccountListOptions o;
        o.tail = tail;
        EXPECT_THROW(runAccountList2(unit, o, app), std::invalid_argument) << tail;
    }
    // The refusal comes before any workbook is created.
    EXPECT_TRUE(screen.workbooks.empty());
}

TEST_F(AccountList, SheetWithAddress) {
    addHotel("H1", "Harbor", schema::Dialect::Sql, {{"ACCOUNT", {account("F1", "Zeta"), account("F2", "Acme")}}});
    tick({"H1"});
    AccountListOptions o;
    o.includeAddress = true;
    runAccountList2(unit, o, app);
    EXPECT_EQ(text("A2"), "Account List");
    EXPECT_EQ(rowTexts(5, 1, 13), "HOTEL NAME|||SALES PERSON|SEG|FILE CODE|ACCOUNT NAME|ADDED|ADDRESS|CITY|STATE|PHONE|SOURCE");
    // With no salesperson rows in this test, ID AB shows as "Unknown Salesperson"; Acme sorts
    // ahead of Zeta.
    EXPECT_EQ(rowTexts(6, 1, 13), "Harbor||AB|Unknown Salesperson|CORP|F2|Acme|03/05/24|1 Main|Troy|NY|555|WEB");
    EXPECT_EQ(text(7, 7), "Zeta");
    EXPECT_EQ(lastSheet().cells(22, 1).font().size(), 8);  // rows + 20
    // Column 9 holds the address.
    EXPECT_EQ(lastSheet().columnWidth(9), 20);
}

using Contacts = AccountsFixture;

TEST_F(Contacts, CountsReadTheWholeDatabaseForEachHotel) {
    // One database shared by two hotels: null, empty, blank-only and real email addresses.
    addDatabase("D1", {"H1", "H2"}, {"Harbor", "Hill"}, schema::Dialect::Sql,
                {{"CONTACTS", {contact(core::Value(), ""), contact("", ""), contact("  ", ""), contact("a@b.c", "")}}});
    addHotel("H3", "Empty", schema::Dialect::Sql, {});
    tick({"H1", "H2", "H3"});
    runCountContacts(unit, app);
    EXPECT_EQ(text("C2"), "List Contact Stats");
    EXPECT_EQ(rowTexts(5, 1, 4), "HOTEL NAME||CONTACTS|w/EMAILS");
    // Both blank-only and real addresses count, while null and empty do not, so 2 of 4.
    EXPECT_EQ(rowTexts(7, 1, 4), "Harbor||4|2");  // a blank-only address counts
    // Hotel rows are two apart, and the second hotel of the database counts the same four
    // contacts.
    EXPECT_EQ(rowTexts(9, 1, 4), "Hill||4|2");
    // A hotel with no tables gets a zero row.
    EXPECT_EQ(rowTexts(11, 1, 4), "Empty||0|0");
}

TEST_F(Contacts, OnlyAnExactYMarksAContactRed) {
    // Each contact's last name repeats its DONOTEMAIL text, so column 4 identifies the case; the
    // null case shows "null".
    addHotel("H1", "Harbor", schema::Dialect::Sql,
             {{"CONTACTS", {contact("a@b.c", "Y", "Y"), contact("a@b.c", "y", "y"), contact("a@b.c", "YES", "YES"),
                            contact("a@b.c", "N", "N"), contact("a@b.c", core::Value(), "null")}}});
    tick({"H1"});
    runListContacts(unit, {}, app);
    wb::Worksheet& s = lastSheet();
    const std::vector<std::pair<std::string, bool>> expected = {
        {"Y", true}, {"y", false}, {"YES", false}, {"N", false}, {"null", false}};
    for (size_t i = 0; i < expected.size(); ++i) {
        const int row = 7 + static_cast<int>(i);
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(text(row, 4), expected[i].first);
        EXPECT_EQ(text(row, 8), expected[i].second ? "YES" : "");
        // Columns 1, 7 and 8 turn red only for "Y".
        for (int column : {1, 7, 8}) EXPECT_EQ(s.cells(row, column).font().color() == wb::xl::Red, expected[i].second);
    }
}

// Six hotels, one contact each.
TEST_F(Contacts, ListFontReachesTheLastRowOfSixHotels) {
    std::vector<std::string> codes;
    for (int i = 1; i <= 6; ++i) {
        const std::string code = "H" + std::to_string(i);
        addHotel(code, "Hotel " + code, schema::Dialect::Sql, {{"CONTACTS", {contact("a@b.c", "")}}});
        codes.push_back(code);
    }
    tick(codes);
    runListContacts(unit, {}, app);
    // Rows step by two from 7, so the sixth hotel lands on row 17.
    EXPECT_EQ(text(17, 1), "Hotel H6");
    EXPECT_EQ(lastSheet().cells(17, 1).font().size(), 8);
    EXPECT_EQ(lastSheet().cells(17, 1).font().name(), "Arial");
}

TEST_F(Contacts, WithEmailOnlyAndATail) {
    addHotel("H1", "Harbor", schema::Dialect::Sql,
             {{"CONTACTS", {contact("", "", "NoMail"), contact("a@b.c", "", "Lee"), contact("x@y.z", "", "Kim")}}});
    tick({"H1"});
    ContactListOptions o;
    o.withEmailOnly = true;
    std::vector<std::string> last;
    // cells[2] holds the contact's last name.
    for (const HotelLine& l : gatherContactList(unit, o)) last.push_back(l.cells[2].second);
    // With withEmailOnly set, NoMail, whose email is empty, is dropped.
    EXPECT_EQ(last, (std::vector<std::string>{"Lee", "Kim"}));
    o.tail = "Where C_LAST = 'Kim'";
    last.clear();
    for (const HotelLine& l : gatherContactList(unit, o)) last.push_back(l.cells[2].second);
    // The tail narrows the email-only list further.
    EXPECT_EQ(last, (std::vector<std::string>{"Kim"}));
    o.tail = "Where 1=1; Delete From Contacts";
    // gatherContactList itself refuses a tail with a second statement.
    EXPECT_THROW(gatherContactList(unit, o), std::invalid_argument);
}

TEST_F(Contacts, NoHotelTickedWritesTheFrameOnly) {
    tick({});
    runListContacts(unit, {}, app);
    EXPECT_EQ(text("C2"), "List Contact Stats");
    // With nothing ticked, the title and column headings are still written.
    EXPECT_EQ(text("P5"), "SEGMENT");
    // No data rows are written.
    EXPECT_EQ(text(7, 1), "");
}

}  // namespace
}  // namespace reports::accounts::testing
