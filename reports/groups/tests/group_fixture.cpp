#include "reports/groups/tests/group_fixture.h"

#include <unistd.h>

#include <stdexcept>

#include "platform/workbook/address.h"
#include "platform/workbook/workbook.h"
#include "session/my_globals.h"
#include "tools/sample-data/sql_writer.h"
#include "tools/sample-data/xbase_writer.h"

namespace reports::groups::testing {

namespace {

void write(sample::TableSink& sink, const char* table, const std::vector<Row>& rows) {
    const schema::Table& t = schema::table(table);
    sink.beginTable({&t, std::vector<bool>(t.columns.size(), true)});
    for (const Row& r : rows) {
        std::vector<core::Value> full(t.columns.size());
        for (const auto& [name, value] : r) {
            const schema::Column* c = t.column(name);
            if (!c) throw std::logic_error(std::string(table) + " has no column " + name);
            full[static_cast<size_t>(c - t.columns.data())] = value;
        }
        sink.addRow(full);
    }
    sink.endTable();
}

void writeAll(sample::TableSink& sink, const Tables& tables) {
    for (const auto& [table, rows] : tables) write(sink, table, rows);
    sink.finish();
}

}  // namespace

core::Date day(int y, int m, int d) { return core::Date::fromYmd(y, m, d); }

Row with(Row base, const Row& changes) {
    for (const auto& [k, v] : changes) base[k] = v;
    return base;
}

Row group(const std::string& event, const std::string& loc, const Row& changes) {
    return with({{"EVENT_NO", event},
                 {"LOCCODE", loc},
                 {"FILE_CODE", "F1"},
                 {"ACCT_NAME", "Acme " + event},
                 {"BOOK_NAME", "Meeting " + event},
                 {"EMAIL", "g" + event + "@x.com"},
                 {"SALES_ID", "S1"},
                 {"STATUS", "D"},
                 {"CANCEL", "N"},
                 {"SEGMENT", "CORP"},
                 {"ORIGIN", "WEB"},
                 {"BOOK_DATE", day(2024, 2, 10)},
                 {"ARR_DATE", day(2024, 5, 1)},
                 {"DEP_DATE", day(2024, 5, 3)},
                 {"WASH_RMS", 10},
                 {"NET_RM_REV", 1000.0},
                 {"RM_BLOCK", 12},
                 {"EST_RM_REV", 1200.0},
                 {"PICK_UP", 0},
                 {"ACT_RM_REV", 0.0}},
                changes);
}

Row person(const std::string& sid, const std::string& first, const std::string& last) {
    return {{"SALES_ID", sid}, {"SFIRST", first}, {"SLAST", last}};
}

void GroupsFixture::SetUp() {
    static int made = 0;
    root = fs::temp_directory_path() / ("groups" + std::to_string(::getpid()) + "_" + std::to_string(++made));
    fs::remove_all(root);
    fs::create_directories(root);
    MyGlobals::ResetAll();
    unit.reset();
    unit.SqlPrefix = kReportsSqlPrefix;
    installed_ = std::make_unique<ScreenOverride>(screen);
}

void GroupsFixture::TearDown() {
    installed_.reset();
    unit.reset();
    fs::remove_all(root);
}

void GroupsFixture::writeSql(const std::string& database, const std::vector<std::string>& codes,
                             const Tables& tables) {
    std::vector<Row> hotels;
    for (const std::string& c : codes) hotels.push_back({{"LOCCODE", c}, {"LOCNAME", "Hotel " + c}});
    Tables all{{"HOTELS2", hotels}};
    all.insert(all.end(), tables.begin(), tables.end());
    sample::SqlDatabaseWriter sink(sqlFolder(database),
                                   sample::stagingFolderUnder("/dev/shm", root.filename().string() + "_" + database));
    writeAll(sink, all);
}

fs::path GroupsFixture::writeXbase(const std::string& folder, const Tables& tables) {
    sample::XbaseFolderWriter sink(xbaseFolder(folder));
    writeAll(sink, tables);
    return xbaseFolder(folder);
}

void GroupsFixture::listHotel(const std::string& code, const std::string& name, schema::Dialect d,
                              const std::string& database, const std::string& folder) {
    const fs::path data = xbaseFolder(folder.empty() ? code : folder);
    fs::create_directories(data);
    THotelEntry e;
    e[kHotelCode] = code;
    e[kHotelName] = name;
    e[kHotelDataPath] = data.string() + "/";
    e[kHotelRegion] = "1";
    e[kHotelDialect] = std::string(schema::dialectText(d));
    // Both dialects' hotels answer the SQL reports from their database on this machine.
    e[kHotelAliasPath] = database.empty() ? std::string() : sqlFolder(database).string() + "/";
    e[kHotelConnectionType] = "Local";
    e[kHotelIp] = "127.0.0.1";
    e[kHotelPort] = "3000";
    e[kHotelTransport] = "STANDARD";
    e[kHotelDatabase] = database;
    unit.HotelList.push_back(e);
}

wb::Worksheet& GroupsFixture::lastSheet() {
    if (screen.workbooks.empty()) throw std::logic_error("no workbook was handed over");
    return screen.workbooks.back()->activeSheet();
}

std::string GroupsFixture::text(int row, int column) { return lastSheet().value(row, column).toString(); }

std::string GroupsFixture::text(const char* cell) {
    const wb::Rect r = wb::parseRange(cell);
    return text(r.top, r.left);
}

double GroupsFixture::number(int row, int column) { return lastSheet().value(row, column).toDouble(); }

}  // namespace reports::groups::testing
