/*
 * Tests the top-accounts tool against one SQL hotel of the fixture's set whose ACCOUNT, CONTACTS
 * and DAILYRM tables are replaced by a few known rows. The fixture's pool uses a local transport
 * over that hotel's folder, so GatherTopAccounts and TopAccts query the database without a server.
 * Tests compare whole columns of the result tables, the grid a form shows, and the generated
 * statement text.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QTableView>

#include "platform/sql/query_service.h"
#include "reports/frame/openers.h"
#include "reports/frame/reports_forms.h"
#include "reports/tools/tests/tool_fixture.h"
#include "reports/tools/top_accounts.h"

namespace reports::tools {
namespace {

using testing::ToolTest;

class TopAccountsGrid : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        code = codes(schema::Dialect::Sql).front();
        auto db = database(code);
        // The tables are emptied so every expected total comes only from the rows inserted here.
        db->execute("delete from DAILYRM");
        db->execute("delete from CONTACTS");
        db->execute("delete from ACCOUNT");
        db->execute("insert into ACCOUNT (FILE_CODE, ACCT_NAME) values ('ZED', 'Zed Corp'), ('ALP', 'Alpha Inc'), "
                    "('LOW', 'Low Ltd')");
        // ZED first in date order: 30 + 20 actual rooms; ALP 50; LOW 49; GONE (not in ACCOUNT) 60.
        const char* nights[] = {"('2024-01-02', 'E1', 'ZED', 30, 3000, 10, 900, 40, 4000)",
                                "('2024-01-03', 'E2', 'ALP', 50, 5000, 60, 5500, 70, 7000)",
                                "('2024-01-04', 'E1', 'ZED', 20, 2000, 20, 1800, 25, 2500)",
                                "('2024-01-05', 'E3', 'LOW', 49, 4900, 70, 6300, 49, 4900)",
                                "('2024-02-20', 'E4', 'GONE', 60, 6000, 5, 500, 60, 6000)"};
        for (const char* n : nights) {
            std::string v = n;
            // Inserts "DATE " just after the opening parenthesis, turning ('2024-01-02', ... into
            // (DATE '2024-01-02', ..., so the first value is a date literal.
            v.replace(v.find("('") + 1, 0, "DATE ");
            db->execute("insert into DAILYRM (TRANS_DATE, EVENT_NO, FILE_CODE, PICK_UP, ACT_RM_REV, WASH_RMS, "
                        "NET_RM_REV, ROOMS, EST_RM_REV) values " + v);
        }
        // ZED has three contacts, ALP two and LOW one; only Zoe has DONOTEMAIL 'Y'.
        const char* contacts[] = {"('ZED', 'Zoe', 'Y')", "('ALP', 'Al', '')", "('ZED', 'Zack', '')",
                                  "('LOW', 'Lou', '')", "('ALP', 'Ann', '')", "('ZED', 'Zia', '')"};
        for (const char* c : contacts)
            db->execute(std::string("insert into CONTACTS (FILE_CODE, C_FIRST, DONOTEMAIL) values ") + c);
        pool = std::make_unique<sql::ClientConnectionPool>(std::make_shared<sql::LocalTransport>(
            std::make_shared<sql::QueryService>(sql::fixedFolder(hotel(code).sqlFolder))));
    }
    TopAccounts gather(TopAccountsRequest r) { return GatherTopAccounts(r, *pool, hotel(code).database); }
    // Reads one field of every row as text, in table order.
    static std::vector<std::string> column(ds::MemTable& t, const char* field) {
        std::vector<std::string> out;
        const int i = t.fieldIndex(field);
        for (const auto& row : t.rows()) out.push_back(row[size_t(i)].toString());
        return out;
    }

    std::string code;
    std::unique_ptr<sql::ClientConnectionPool> pool;
};

TEST_F(TopAccountsGrid, AccountsAtTheMinimumWithAllTheirContactsNumberedThenSortedByFileCode) {
    // LOW's 49 rooms fall short while ZED's 30+20 and ALP's 50 are kept, with accounts in
    // first-appearance order. ROWNO is assigned before the sort, so ZED's contacts get 1–3 and
    // ALP's 4–5, and ALP's rows then come first with 4 and 5. LOW's contact is dropped.
    auto found = gather({});
    EXPECT_EQ(column(*found.accounts, "FILE_CODE"), (std::vector<std::string>{"ZED", "ALP", "GONE"}));
    EXPECT_EQ(column(*found.accounts, "ACCT_NAME"), (std::vector<std::string>{"Zed Corp", "Alpha Inc", "Unknown Account"}));
    EXPECT_EQ(column(*found.accounts, "ROOMS"), (std::vector<std::string>{"50", "50", "60"}));
    EXPECT_EQ(column(*found.accounts, "RMREV"), (std::vector<std::string>{"5000", "5000", "6000"}));
    EXPECT_EQ(column(*found.contacts, "FILE_CODE"), (std::vector<std::string>{"ALP", "ALP", "ZED", "ZED", "ZED"}));
    EXPECT_EQ(column(*found.contacts, "C_FIRST"), (std::vector<std::string>{"Al", "Ann", "Zoe", "Zack", "Zia"}));
    EXPECT_EQ(column(*found.contacts, "ROWNO"), (std::vector<std::string>{"4", "5", "1", "2", "3"}));
    EXPECT_EQ(column(*found.contacts, "DONOTEMAIL")[2], "Y");
}

TEST_F(TopAccountsGrid, DatesBasisAndMinimum) {
    struct Case {
        TopAccountsRequest request;
        std::vector<std::string> accounts;
    };
    const core::Date jan3 = core::Date::fromYmd(2024, 1, 3), jan31 = core::Date::fromYmd(2024, 1, 31);
    // Case traces: from Jan 3 with minimum 50 gives ALP 50, ZED 20, LOW 49 and GONE 60. Net sums
    // wash_rms, giving ZED 10+20, ALP 60 and LOW 70. Gross sums rooms, giving ZED 40+25=65 and ALP
    // 70. " 50 " is trimmed to 50.
    const Case cases[] = {
        {{jan3, jan31, "20", RoomBasis::Actual, ""}, {"ALP", "ZED", "LOW"}},  // ZED counts 20 from Jan 4 only
        {{jan3, {}, "50", RoomBasis::Actual, ""}, {"ALP", "GONE"}},
        {{{}, jan3, "", RoomBasis::Actual, ""}, {"ZED", "ALP"}},
        {{{}, {}, "60", RoomBasis::Net, ""}, {"ALP", "LOW"}},
        {{{}, {}, "65", RoomBasis::Gross, ""}, {"ZED", "ALP"}},
        {{{}, {}, " 50 ", RoomBasis::Actual, "H'X"}, {}},  // a quote in the hotel code stays inside its literal
    };
    for (const auto& c : cases)
        EXPECT_EQ(column(*gather(c.request).accounts, "FILE_CODE"), c.accounts) << topAccountsStatement(c.request);
    // "5O" does not parse as a whole number, so the request is rejected before any query runs.
    EXPECT_THROW(gather({{}, {}, "5O", RoomBasis::Actual, ""}), std::invalid_argument);
}

TEST_F(TopAccountsGrid, TheTabsGridShowsTheContactsInItsColumns) {
    std::vector<std::string> headers, firstRow;
    screen.user = [&](ReportForm& f) {
        f.edit("RzEdit1")->setText("55");
        TopAccts(static_cast<TReports2&>(f), *pool, hotel(code).database);
        QAbstractItemModel* m = f.grid("cxGridDBTableView2")->model();
        for (int c = 0; c < 4; ++c) headers.push_back(m->headerData(c, Qt::Horizontal).toString().toStdString());
        // The model is empty here, so these four entries are empty texts; the final check skips
        // them with begin() + 4.
        for (int c = 0; c < 4; ++c) firstRow.push_back(m->index(0, c).data().toString().toStdString());
        EXPECT_EQ(m->rowCount(), 0);  // only GONE has 55 or more, and it has no contacts
        f.edit("RzEdit1")->setText("50");
        TopAccts(static_cast<TReports2&>(f), *pool, hotel(code).database);
        m = f.grid("cxGridDBTableView2")->model();
        EXPECT_EQ(m->rowCount(), 5);
        // After the FILE_CODE sort, row 2 is Zoe: ROWNO 1, TAG false, DONOTEMAIL 'Y' shown as
        // True, and ACCT_NAME empty because no contact row sets it.
        for (int c = 0; c < 4; ++c) firstRow.push_back(m->index(2, c).data().toString().toStdString());
        f.pressCancel();
    };
    OpenReport2Form("7");
    EXPECT_EQ(headers, (std::vector<std::string>{"Row #", "Tag", "Do Not Email", "Account Name"}));
    EXPECT_EQ(std::vector<std::string>(firstRow.begin() + 4, firstRow.end()),
              (std::vector<std::string>{"1", "False", "True", ""}));
}

TEST(TopAccountsStatement, OneSidedRangesAndTheHotelCode) {
    const core::Date d = core::Date::fromYmd(2024, 3, 1);
    // An empty range and code give an empty where clause, which leaves the double space. A blank
    // code is trimmed to empty and adds no clause.
    EXPECT_EQ(topAccountsStatement({}), "Select * From DailyRm  Order By \"Trans_DATE\", EVENT_NO");
    EXPECT_EQ(topAccountsStatement({d, {}, "", RoomBasis::Actual, "B1"}),
              "Select * From DailyRm Where (\"trans_date\" >= DATE '2024-03-01') AND (loccode = 'B1') Order By "
              "\"Trans_DATE\", EVENT_NO");
    EXPECT_EQ(topAccountsStatement({{}, {}, "", RoomBasis::Actual, "  "}),
              "Select * From DailyRm  Order By \"Trans_DATE\", EVENT_NO");
}

}  // namespace
}  // namespace reports::tools
