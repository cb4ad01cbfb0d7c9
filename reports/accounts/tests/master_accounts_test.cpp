// The consolidated account list of xBase hotels: what mastacct.DBF holds, the
// sheet walked in its ACCT_NAME order, and a failed run leaving the old table.

#include <gtest/gtest.h>

#include "platform/core/files.h"
#include "platform/xbase/table.h"
#include "reports/accounts/master_accounts.h"
#include "reports/accounts/tests/accounts_fixture.h"

namespace reports::accounts::testing {
namespace {

Row account(const char* name, double lastRevenue = 0, double ytdRevenue = 0) {
    return {{"FILE_CODE", "F1"},        {"ACCT_NAME", name},         {"SALES_ID", "AB"},
            {"LAST_REV", lastRevenue}, {"YTD_RMREV", ytdRevenue}, {"LAST_CALL", day(2024, 3, 1)}};
}

class MasterAccounts : public AccountsFixture {
protected:
    void SetUp() override {
        AccountsFixture::SetUp();
        addHotel("X1", "Xenia", schema::Dialect::Xbase,
                 {{"ACCOUNT", {account("Acme", 1234.5, 1235.5), account("Zeta")}},
                  {"MASTPER", {{{"SALES_ID", "AB"}, {"SFIRST", "Ann"}, {"SLAST", "Bell"}}}}});
        addHotel("X2", "Yarrow", schema::Dialect::Xbase, {{"ACCOUNT", {account("ACME"), account("")}}});
        addHotel("X3", "Nothing", schema::Dialect::Xbase, {});
        fs::remove(core::resolveNoCase(xbaseFolder("X3"), "ACCOUNT.DBF"));
        folder = root / "master";
        fs::create_directories(folder);
    }
    int64_t masterRecords() {
        xbase::Table t(folder.string(), "mastacct.DBF");
        t.open();
        return t.recordCount();
    }
    fs::path folder;
};

TEST_F(MasterAccounts, CopiesNamedAccountsAndGroupsNamesIgnoringCase) {
    tick({"X1", "X2", "X3"});
    runAccountList(unit, folder, day(2024, 1, 1), day(2024, 3, 31), app);
    ASSERT_TRUE(screen.errors().empty());
    EXPECT_EQ(masterRecords(), 3);
    xbase::Table t(folder.string(), "mastacct.DBF");
    t.setIndexName("LOCCODE");
    t.open();
    ASSERT_TRUE(t.findKey(std::vector<core::Value>{"X1", "ACME"}));
    EXPECT_EQ(t.fieldByName("LOCNAME").asString(), "Xenia");
    EXPECT_EQ(t.fieldByName("SALES_NAME").asString(), "Ann Bell");
    EXPECT_EQ(t.fieldByName("LAST_REV").asInteger(), 1234);  // halves to the even number
    EXPECT_EQ(t.fieldByName("YTD_RMREV").asInteger(), 1236);
    EXPECT_EQ(t.fieldByName("LAST_CALL").asDate(), day(2024, 3, 1));

    EXPECT_EQ(text("A2"), "Account Report");
    EXPECT_EQ(text("A3"), "Date Range: 01/01/24 - 03/31/24");
    EXPECT_EQ(rowTexts(6, 1, 2), "Acme|Xenia");
    EXPECT_EQ(rowTexts(7, 1, 2), "|Yarrow");
    EXPECT_EQ(rowTexts(8, 1, 2), "|");
    EXPECT_EQ(rowTexts(9, 1, 2), "Zeta|Xenia");
}

TEST_F(MasterAccounts, ShowsTheHotelAndAccountItCopies) {
    tick({"X1", "X2"});
    std::vector<std::string> lines;
    buildMasterAccounts(unit, folder,
                        [&](const std::string& label, const std::string& line) { lines.push_back(label + "=" + line); });
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Label14=X1");
    EXPECT_EQ(lines[1], "Label14=X1-Acme") << "the first account at once, later ones at the label's pace";
    EXPECT_EQ(lines[lines.size() - 2], "Label14=Indexing...");
    EXPECT_EQ(lines.back(), "Label14=Finished...");
}

TEST_F(MasterAccounts, AFailedRunLeavesTheOldTable) {
    tick({"X1"});
    buildMasterAccounts(unit, folder);
    ASSERT_EQ(masterRecords(), 2);
    fs::remove(core::resolveNoCase(xbaseFolder("X2"), "mastper.dbf"));
    tick({"X1", "X2"});
    EXPECT_THROW(buildMasterAccounts(unit, folder), std::runtime_error);
    EXPECT_EQ(masterRecords(), 2);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++entries;
    EXPECT_EQ(entries, 2u);  // the table and its index, no leftovers
}

TEST_F(MasterAccounts, NoHotelGivesAnEmptyIndexedTable) {
    tick({});
    runAccountList(unit, folder, {}, {}, app);
    EXPECT_EQ(masterRecords(), 0);
    xbase::Table t(folder.string(), "mastacct.DBF");
    t.open();
    EXPECT_TRUE(t.hasIndexTag("ACCT_NAME"));
    EXPECT_TRUE(t.hasIndexTag("LOCCODE"));
    EXPECT_EQ(text(6, 1), "");
}

}  // namespace
}  // namespace reports::accounts::testing
