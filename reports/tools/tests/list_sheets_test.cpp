// The table-structure list and the column check: one line per hotel.
#include <gtest/gtest.h>

#include "session/my_globals.h"
#include "platform/workbook/application.h"
#include "reports/frame/openers.h"
#include "reports/frame/report_form.h"
#include "reports/tools/column_check.h"
#include "reports/tools/data_tools.h"
#include "reports/tools/table_structure.h"
#include "reports/tools/tests/tool_fixture.h"

namespace reports::tools {
namespace {

using testing::rowTexts;
using testing::ToolTest;

class ListSheets : public ToolTest {
protected:
    // Each call adds a new workbook to `app` and returns its active sheet, so two calls never
    // write into the same cells.
    wb::Worksheet& sheet() { return app.workbooks().add().activeSheet(); }
    // Flattens a row into the eight columns the sheet shows, in order: hotel name, table, field,
    // position, size, type, code and server IP.
    std::vector<std::string> line(const FieldInfoRow& r) {
        return {r.hotelName, r.table, r.field, r.position, r.size, r.type, r.code, r.serverIp};
    }
    wb::Application app;
};

TEST_F(ListSheets, StructureOfAColumnUnderATablePrefixHotelByHotel) {
    const auto sql = codes(schema::Dialect::Sql);
    const auto ads = codes(schema::Dialect::Xbase);
    // With SALECALL gone, the prefix lookup for the second SQL hotel falls through to SALES, which
    // `rows[2]` checks.
    database(sql[1])->dropTable("SALECALL");
    for (auto& e : unit.HotelList)
        if (e.code() == sql[0]) e[kHotelIp] = "10.1.1.1";
    // Rows come back in selection order: `rows[0]` is `sql[0]`, `rows[1]` is the xBase hotel and
    // `rows[2]` is `sql[1]`.
    select({sql[0], ads[0], sql[1]});

    // "SALE" names SALECALL, SALECODE and SALES: the first catalogue row with the field wins.
    auto rows = GatherTableStructure(run(), "SALE", "SALES_ID");
    ASSERT_EQ(rows.size(), 3u);
    // The expected position is read from the schema catalogue for the SQL dialect rather than
    // fixed in the test.
    const int position = schema::table("SALECALL").position("SALES_ID", schema::Dialect::Sql);
    EXPECT_EQ(line(rows[0]), (std::vector<std::string>{hotel(sql[0]).info.name, "SALE", "SALES_ID",
                                                        std::to_string(position), "3", "VARCHAR", sql[0], "10.1.1.1"}));
    EXPECT_EQ(rows[1].type.rfind(kNotAvailable, 0), 0u) << rows[1].type;  // xBase: no field catalogue
    EXPECT_EQ(rows[1].code, ads[0]);
    EXPECT_EQ(rows[2].hotelName, hotel(sql[1]).info.name);
    EXPECT_EQ(rows[2].type, "VARCHAR");  // from SALES, the next table of the prefix

    // A lowercase prefix names no table, so the field is reported not found and the position cell
    // holds a single space.
    auto lower = GatherTableStructure(run(), "sale", "SALES_ID");
    EXPECT_EQ(lower[0].type, kFieldNotFound);
    EXPECT_EQ(lower[0].position, " ");
    // Index 2 is `sql[1]`, whose SALECALL was dropped; an unknown field there still reads as not
    // found, not as not available.
    EXPECT_EQ(GatherTableStructure(run(), "SALECALL", "NO_SUCH")[2].type, kFieldNotFound);

    // Layout traced: title at row 2, column 3; headers on row 5; row 6 blank; `rows[0]` to
    // `rows[2]` on rows 7 to 9; row 10 empty.
    wb::Worksheet& s = sheet();
    WriteTableStructure(s, "SALE", rows);
    EXPECT_EQ(s.value(2, 3).toString(), "List Field Info - SALE");
    EXPECT_EQ(rowTexts(s, 5, 8), (std::vector<std::string>{"HOTEL NAME", "TABLE NAME", "FIELD NAME", "POSITION",
                                                            "FIELD SIZE", "FIELD TYPE", "", ""}));
    EXPECT_EQ(rowTexts(s, 6, 8), std::vector<std::string>(8, ""));
    EXPECT_EQ(s.value(7, 6).toString(), "VARCHAR");
    EXPECT_EQ(s.value(9, 7).toString(), sql[1]);
    EXPECT_EQ(s.value(10, 1).toString(), "");
    // Rows 1 to 5, title and headers, repeat on every printed page.
    EXPECT_EQ(s.pageSetup().printTitleRows(), "$1:$5");
}

TEST_F(ListSheets, AnUnreachableHotelIsNotAvailableAndTheOthersAreListed) {
    const auto sql = codes(schema::Dialect::Sql);
    for (auto& e : unit.HotelList) {
        // A database path that does not exist for one hotel and a non-numeric port for the other;
        // both still yield a row.
        if (e.code() == sql[0]) e[kHotelAliasPath] = "/no/such/database/";
        if (e.code() == sql[1]) e[kHotelPort] = "x";
    }
    select({sql[0], sql[1]});
    auto rows = GatherTableStructure(run(), "GROUPS", "EVENT_NO");
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& r : rows) EXPECT_EQ(r.type.rfind(kNotAvailable, 0), 0u) << r.type;
    EXPECT_NE(rows[1].type.find("port"), std::string::npos) << rows[1].type;
}

TEST_F(ListSheets, ColumnCheckListsTheVa1HotelsWhoseGroupsHaveBeoComplete) {
    const auto sql = codes(schema::Dialect::Sql);
    std::vector<std::string> with;
    for (const auto& c : sql) {
        bool has = false;
        // The expected list is built by reading GROUPS field definitions directly, independent of
        // the code under test.
        for (const auto& f : database(c)->fieldDefs("GROUPS")) has |= f.name == "BEO_COMPLETE";
        if (has) with.push_back(c);
    }
    ASSERT_EQ(with.size(), 1u) << "the generated set has one database without the column";
    // The xBase hotel is selected but cannot appear in the result, which keeps the SQL order of
    // `with`.
    select({codes(schema::Dialect::Xbase)[0], sql[0], sql[1]});
    EXPECT_EQ(HotelsWithBeoComplete(run()), with);

    wb::Worksheet& s = sheet();
    // Codes are passed reversed to show the writer keeps the given order, one per row from row 4.
    WriteColumnCheck(s, {sql[1], sql[0]});
    EXPECT_EQ(s.value(2, 3).toString(), "List Codes - ");
    EXPECT_EQ(s.value(4, 1).toString(), sql[1]);
    EXPECT_EQ(s.value(5, 1).toString(), sql[0]);
    EXPECT_EQ(s.columnWidth(4), 25);
}

// Through the form: the label says the run is done only once its book is saved.
TEST_F(ListSheets, TheColumnCheckIsFinishedOnlyOnceItsBookIsSaved) {
    registerDataTools();
    select({});
    wb::Application& shared = wb::Application::shared();
    screen.saveWorkbooks = true;
    // The gone folder runs first; `screen.errors()` is checked at one in both passes, so the saved
    // pass adds no error of its own.
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "saved" : "a folder that is gone");
        const std::filesystem::path books = dataFolder() / (saved ? "books" : "gone");
        if (saved) std::filesystem::create_directories(books);
        shared.setOutputFolder(books);
        std::string label;
        screen.user = [&](ReportForm& f) {
            f.checkAll();
            f.pressOk();
            label = f.text("Label65");
        };
        // Opens form "32"; the `screen.user` callback checks every box, presses OK and reads
        // Label65.
        OpenReportForm("32");
        EXPECT_EQ(label == "All Finished...", saved) << label;
        ASSERT_EQ(screen.errors().size(), 1u) << "the gone folder's failure, and no other";
        EXPECT_NE(screen.errors()[0].find("Cannot save the workbook"), std::string::npos) << screen.errors()[0];
    }
    // Clears the output folder on the process-wide shared application after both passes.
    shared.setOutputFolder({});
}

}  // namespace
}  // namespace reports::tools
