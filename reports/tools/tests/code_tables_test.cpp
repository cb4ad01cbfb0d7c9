/*
 * Tests of the code-table list. GatherCodeTable runs against fixture hotels whose databases or
 * xBase files are first changed, and WriteCodeTable's sheet is read back cell by cell. The cases
 * cover a users sheet that must show no password and no service log-in, rows going hotel by hotel
 * with an xBase hotel read from its own file, a hotel that cannot be read, and call goals joined
 * to their sales people.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/workbook/application.h"
#include "platform/xbase/table.h"
#include "reports/tools/code_tables.h"
#include "reports/tools/table_structure.h"
#include "reports/tools/tests/tool_fixture.h"

namespace reports::tools {
namespace {

using testing::rowTexts;
using testing::ToolTest;

class CodeTables : public ToolTest {
protected:
    wb::Worksheet& write(const std::string& table, const std::vector<CodeRow>& rows) {
        // Each call writes to the active sheet of a newly added workbook, so no earlier sheet's
        // cells are mixed in.
        wb::Worksheet& s = app.workbooks().add().activeSheet();
        WriteCodeTable(s, table, rows);
        return s;
    }
    // Every cell text of the sheet's first 60 rows and 12 columns.
    static std::string allTexts(wb::Worksheet& s) {
        std::string out;
        for (int r = 1; r <= 60; ++r)
            for (int c = 1; c <= 12; ++c) out += s.value(r, c).toString() + "|";
        return out;
    }
    std::string name(const std::string& code) { return hotel(code).info.name; }

    wb::Application app;
};

TEST_F(CodeTables, TheUsersSheetNeverShowsAPassword) {
    const std::string code = codes(schema::Dialect::Sql).front();
    auto db = database(code);
    // Every password is made distinct and contains its row's SID, so a search of all cell texts
    // finds any one that leaks onto the sheet.
    db->execute("update USERS set PASSWORD = 'pw-' || SID || '-secret'");
    // The USER log-in's password begins with a blank; the test expects its row to read Password
    // Needs Changing and every other row Password OK.
    db->execute("update USERS set PASSWORD = ' ' || upper(FIRSTNAME) where USERLOGON = 'USER'");
    // The ADMIN row gets the service user's first name and the name Hidden, so the test can check
    // that the row is left out and that Hidden appears nowhere.
    db->execute("update USERS set FIRSTNAME = '" + std::string(kServiceUserFirstName) +
                "', NAME = 'Hidden' where USERLOGON = 'ADMIN'");
    // One user's log entry is dated far enough back that exactly one row reads 90+ days.
    db->execute("update USERLOG set INDATE = DATE '2023-12-15' where USERNAME = (select NAME from USERS where AUTOID = 3)");
    select({code});

    auto rows = GatherCodeTable(run(), "USERS");
    const auto users = this->rows(code, "USERS");
    ASSERT_EQ(rows.size(), users.size() - 1);  // the service log-in is left out
    wb::Worksheet& s = write("USERS", rows);
    const std::string texts = allTexts(s);
    for (const auto& u : users) EXPECT_EQ(texts.find(u.at("PASSWORD")), std::string::npos) << u.at("PASSWORD");
    EXPECT_EQ(texts.find("Hidden"), std::string::npos);
    EXPECT_EQ(rowTexts(s, 5, 10), (std::vector<std::string>{"HOTEL NAME", "", "USER NAME", "USER ID", "Password Status",
                                                             "Last Changed", "Last Login", "ORV Version", "Sales ID",
                                                             "PP User Name"}));
    EXPECT_EQ(s.value(2, 3).toString(), "");
    EXPECT_EQ(s.value(2, 4).toString(), "ORV - User List");

    std::map<std::string, std::vector<std::string>> byLogon;
    // Rows are keyed by their fourth column, the log-on, read from row 7 for as many rows as were
    // gathered.
    for (int r = 7; r < 7 + static_cast<int>(rows.size()); ++r) byLogon[s.value(r, 4).toString()] = rowTexts(s, r, 10);
    EXPECT_EQ(byLogon.at("USER")[4], "Password Needs Changing");
    int ok = 0, old = 0;
    for (const auto& [logon, cells] : byLogon) {
        EXPECT_EQ(cells[0], name(code));
        ok += cells[4] == "Password OK";
        old += cells[6] == "90+ days";
    }
    EXPECT_EQ(ok, static_cast<int>(rows.size()) - 1);
    EXPECT_EQ(old, 1);
}

TEST_F(CodeTables, RowsGoHotelByHotelAndAnXbaseHotelIsReadFromItsOwnFile) {
    const auto sql = codes(schema::Dialect::Sql);
    const auto ads = codes(schema::Dialect::Xbase);
    // The first SQL hotel keeps two SALECODE rows and the second keeps none, so the second must
    // add nothing to the sheet.
    database(sql[0])->execute("delete from SALECODE where AUTOID > 2");
    database(sql[1])->execute("delete from SALECODE");
    {
        // The xBase hotel's own file, changed so that it differs from its SQL twin.
        xbase::Table t(hotel(ads[0]).folder.string(), "SALECODE.DBF");
        t.open();
        for (t.first(); !t.eof();) t.remove();
        for (const char* c : {"ZZ", "AA"}) {
            t.append();
            t["SALE_CODE"].setValue(c);
            t["SALE_DESC"].setValue(std::string("from dbf ") + c);
            t["POINTS"].setValue(2.5);
            t.post();
        }
    }
    // The second xBase hotel loses its file, so it must still get a row, one of blanks.
    std::filesystem::remove(hotel(ads[1]).folder / "salecode.dbf");
    select({sql[0], sql[1], ads[0], ads[1]});

    wb::Worksheet& s = write("SALECODE", GatherCodeTable(run(), "SALECODE"));
    EXPECT_EQ(s.value(2, 3).toString(), "List Codes - SALECODE");
    EXPECT_EQ(s.value(7, 1).toString(), name(sql[0]));
    EXPECT_EQ(s.value(8, 1).toString(), name(sql[0]));
    EXPECT_EQ(s.value(9, 1).toString(), "");  // the empty hotel adds no row and no blank row
    // The DBF rows were appended ZZ before AA yet are listed AA first, and POINTS stays a number
    // on the sheet.
    EXPECT_EQ(rowTexts(s, 10, 5), (std::vector<std::string>{name(ads[0]), "", "AA", "from dbf AA", "2.5"}));
    EXPECT_EQ(s.value(11, 3).toString(), "ZZ");
    EXPECT_TRUE(s.value(11, 5).isNumber());
    // The hotel without its file gets its name and single blanks in columns C to H, and nothing
    // follows it.
    EXPECT_EQ(rowTexts(s, 13, 8), (std::vector<std::string>{name(ads[1]), "", " ", " ", " ", " ", " ", " "}));
    EXPECT_EQ(s.value(14, 1).toString(), "");
    EXPECT_EQ(s.value(4, 5).toString(), "POINT");
    EXPECT_EQ(s.value(5, 6).toString(), "WKLY REP");
}

TEST_F(CodeTables, AHotelThatCannotBeReadSaysSoAndTheListGoesOn) {
    const auto sql = codes(schema::Dialect::Sql);
    for (auto& e : unit.HotelList)
        if (e.code() == sql[0]) e[kHotelAliasPath] = "/no/such/database/";
    database(sql[1])->execute("delete from ORIGIN");
    select({sql[0], sql[1]});
    auto rows = GatherCodeTable(run(), "ORIGIN");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].toString(), name(sql[0]));
    // The unreadable hotel keeps its row: Not Available, then a reason that is not empty.
    EXPECT_EQ(rows[0][1].toString(), kNotAvailable);
    EXPECT_FALSE(rows[0][2].toString().empty());
    EXPECT_EQ(rows[1][1].toString(), "");
    // Unlike the emptied SALECODE above, an emptied ORIGIN gives a No Records row.
    EXPECT_EQ(rows[1][2].toString(), "No Records");
    EXPECT_EQ(rows[1][3].toString(), " ");
}

TEST_F(CodeTables, CallGoalsCarryTheirSalesPersonAndUnknownNamesReadNothing) {
    const std::string code = codes(schema::Dialect::Sql).front();
    // A sales ID with no MASTPER row must read Unknown Sales Person, with a blank in the next
    // column.
    database(code)->execute("update CALLGOAL set SALES_ID = 'QQQ' where AUTOID = 1");
    select({code});
    auto rows = GatherCodeTable(run(), "CALLGOAL");
    ASSERT_EQ(rows.size(), this->rows(code, "CALLGOAL").size());
    EXPECT_EQ(rows[0][5].toString(), "Unknown Sales Person");
    EXPECT_EQ(rows[0][6].toString(), " ");
    std::map<std::string, std::string> people;
    for (const auto& p : this->rows(code, "MASTPER")) people[p.at("SALES_ID")] = p.at("SFIRST") + " " + p.at("SLAST");
    // Other call goals show the sales person's first and last names joined by one space.
    EXPECT_EQ(rows[1][5].toString(), people.at(rows[1][4].toString()));

    EXPECT_TRUE(GatherCodeTable(run(), "CUSTFLDS").empty());
    EXPECT_TRUE(isListedCodeTable("FUNCTYPE"));
    // isListedCodeTable matches table names case-sensitively.
    EXPECT_FALSE(isListedCodeTable("functype"));
}

}  // namespace
}  // namespace reports::tools
