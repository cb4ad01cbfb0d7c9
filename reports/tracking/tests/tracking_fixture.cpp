#include "reports/tracking/tests/tracking_fixture.h"

#include <unistd.h>

#include "reports/frame/excel/excel_output.h"
#include "session/my_globals.h"
#include "tools/sample-data/sql_writer.h"
#include "tools/sample-data/xbase_writer.h"

namespace reports::tracking::testing {

core::Date day(int y, int m, int d) { return core::Date::fromYmd(y, m, d); }

namespace {

void writeTable(sample::TableSink& sink, const char* table, const std::vector<Row>& rows) {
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

void writeTables(sample::TableSink& sink, const DatabaseTables& t) {
    std::vector<Row> hotels2;
    for (const std::string& code : t.hotels) hotels2.push_back({{"LOCCODE", code}, {"LOCNAME", "Hotel " + code}});
    writeTable(sink, "HOTELS2", hotels2);
    writeTable(sink, "LOCINFO", {{{"LOC_TYPE", t.locType}}});
    writeTable(sink, "MASTPER", t.people);
    writeTable(sink, "ACCOUNT", t.accounts);
    if (t.withSales) writeTable(sink, "SALES", t.sales);
    writeTable(sink, "DAILYRM", t.nights);
    sink.finish();
}

}  // namespace

void TrackingFixture::SetUp() {
    // Short: folders of the hotel list must fit its DATAPATH column.
    static int made = 0;
    root = fs::temp_directory_path() / ("trk" + std::to_string(::getpid()) + "_" + std::to_string(++made));
    fs::remove_all(root);
    fs::create_directories(root);
    MyGlobals::ResetAll();
    unit.reset();
    unit.SqlPrefix = kReportsSqlPrefix;
    options.from = day(2024, 3, 1);
    options.to = day(2024, 3, 31);
    installed_ = std::make_unique<ScreenOverride>(screen);
}

void TrackingFixture::TearDown() {
    installed_.reset();
    unit.reset();
    fs::remove_all(root);
}

void TrackingFixture::addDatabase(const std::string& name, schema::Dialect d, const DatabaseTables& tables) {
    if (d == schema::Dialect::Sql) {
        sample::SqlDatabaseWriter sink(root / "db" / name);
        writeTables(sink, tables);
    } else {
        sample::XbaseFolderWriter sink(root / "x" / name);
        writeTables(sink, tables);
    }
}

void TrackingFixture::listHotel(const std::string& code, const std::string& name, const std::string& region,
                                schema::Dialect d, const std::string& database) {
    const fs::path xbase = root / "x" / database;
    fs::create_directories(xbase);
    THotelEntry e;
    e[kHotelCode] = code;
    e[kHotelName] = name;
    e[kHotelDataPath] = xbase.string() + "/";
    e[kHotelRegion] = region;
    e[kHotelDialect] = std::string(schema::dialectText(d));
    e[kHotelAliasPath] = d == schema::Dialect::Sql ? (root / "db" / database).string() + "/" : std::string();
    e[kHotelConnectionType] = "Local";
    e[kHotelIp] = "127.0.0.1";
    e[kHotelPort] = "3000";
    e[kHotelTransport] = "STANDARD";
    e[kHotelDatabase] = database;
    unit.HotelList.push_back(e);
}

void TrackingFixture::addHotel(const std::string& code, const std::string& name, schema::Dialect d,
                               DatabaseTables tables, const std::string& region) {
    if (tables.hotels.empty()) tables.hotels = {code};
    addDatabase(code, d, tables);
    listHotel(code, name, region, d, code);
}

void TrackingFixture::writeSheet(const std::function<void(wb::Worksheet&)>& write) {
    ExcelOutput out(app);
    write(out.sheet());
}

wb::Worksheet& TrackingFixture::lastSheet() {
    if (screen.workbooks.empty()) throw std::logic_error("no workbook was handed over");
    return screen.workbooks.back()->activeSheet();
}

}  // namespace reports::tracking::testing
