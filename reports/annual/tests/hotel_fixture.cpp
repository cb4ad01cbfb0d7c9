#include "reports/annual/tests/hotel_fixture.h"

#include <unistd.h>

#include "session/my_globals.h"
#include "tools/sample-data/sql_writer.h"
#include "tools/sample-data/xbase_writer.h"

namespace reports::annual::testing {

namespace {

void writeTable(sample::TableSink& sink, const std::string& name, const std::vector<Row>& rows) {
    const schema::Table& t = schema::table(name);
    sink.beginTable({&t, std::vector<bool>(t.columns.size(), true)});
    for (const Row& r : rows) {
        std::vector<core::Value> full(t.columns.size());
        for (const auto& [column, value] : r) {
            const schema::Column* c = t.column(column);
            if (!c) throw std::logic_error(name + " has no column " + column);
            full[static_cast<size_t>(c - t.columns.data())] = value;
        }
        sink.addRow(full);
    }
    sink.endTable();
}

void writeAll(sample::TableSink& sink, const Tables& tables) {
    for (const auto& [name, rows] : tables) writeTable(sink, name, rows);
    sink.finish();
}

}  // namespace

core::Date day(int y, int m, int d) { return core::Date::fromYmd(y, m, d); }

void HotelFixture::SetUp() {
    // Short: folders of the hotel list must fit its DATAPATH column.
    static int made = 0;
    root = fs::temp_directory_path() / ("ann" + std::to_string(::getpid()) + "_" + std::to_string(++made));
    fs::remove_all(root);
    fs::create_directories(root);
    MyGlobals::ResetAll();
    unit.reset();
    unit.SqlPrefix = kReportsSqlPrefix;
    installed_ = std::make_unique<ScreenOverride>(screen);
}

void HotelFixture::TearDown() {
    installed_.reset();
    unit.reset();
    MyGlobals::ResetAll();
    fs::remove_all(root);
}

void HotelFixture::writeDatabase(const std::string& folderName, schema::Dialect d, const Tables& given) {
    Tables tables = given;
    for (const char* name : {"ACCTCAL", "SGBUD", "SALES", "MASTPER", "MASTSEG", "CGOALS", "PGOALS"}) tables[name];
    if (d == schema::Dialect::Sql) {
        sample::SqlDatabaseWriter sink(sqlFolder(folderName),
                                       sample::stagingFolderUnder("/dev/shm", root.filename().string() + folderName));
        writeAll(sink, tables);
    } else {
        sample::XbaseFolderWriter sink(xbaseFolder(folderName));
        writeAll(sink, tables);
    }
}

void HotelFixture::addHotel(const std::string& code, const std::string& name, const std::string& region,
                            schema::Dialect d, Tables tables) {
    if (!tables.count("HOTELS2")) tables["HOTELS2"] = {{{"LOCCODE", code}, {"LOCNAME", name}}};
    writeDatabase(code, d, tables);
    listHotel(code, name, region, d, code);
}

void HotelFixture::listHotel(const std::string& code, const std::string& name, const std::string& region,
                             schema::Dialect d, const std::string& folderName) {
    fs::create_directories(xbaseFolder(folderName));
    THotelEntry e;
    e[kHotelCode] = code;
    e[kHotelName] = name;
    e[kHotelDataPath] = xbaseFolder(folderName).string() + "/";
    e[kHotelRegion] = region;
    e[kHotelSortOrder] = "0";
    e[kHotelDialect] = std::string(schema::dialectText(d));
    e[kHotelAliasPath] = d == schema::Dialect::Sql ? sqlFolder(folderName).string() + "/" : std::string();
    e[kHotelConnectionType] = "Local";
    e[kHotelIp] = "127.0.0.1";
    e[kHotelPort] = "3000";
    e[kHotelTransport] = "STANDARD";
    e[kHotelDatabase] = folderName;
    unit.HotelList.push_back(e);
}

wb::Worksheet& HotelFixture::lastSheet() {
    if (screen.workbooks.empty()) throw std::logic_error("no workbook was handed over");
    return screen.workbooks.back()->activeSheet();
}

}  // namespace reports::annual::testing
