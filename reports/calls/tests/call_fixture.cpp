#include "reports/calls/tests/call_fixture.h"

#include "tools/sample-data/sql_writer.h"
#include "tools/sample-data/xbase_writer.h"

namespace reports::calls::testing {

core::Date day(int y, int m, int d) { return core::Date::fromYmd(y, m, d); }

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

void writeHotelTables(sample::TableSink& sink, const std::string& code, const HotelTables& tables) {
    writeTable(sink, "HOTELS2", {{{"LOCCODE", code}, {"LOCNAME", "Hotel " + code}}});
    writeTable(sink, "CALLGOAL", tables.goals);
    writeTable(sink, "SALECODE", tables.callTypes);
    writeTable(sink, "MASTPER", tables.people);
    if (tables.withCallTable) writeTable(sink, "SALECALL", tables.calls);
    sink.finish();
}

void CallsFixture::SetUp() {
    // Short: folders of the hotel list must fit its DATAPATH column.
    static int made = 0;
    root = fs::temp_directory_path() / ("calls" + std::to_string(::getpid()) + "_" + std::to_string(++made));
    fs::remove_all(root);
    fs::create_directories(root);
    MyGlobals::ResetAll();
    unit.reset();
    unit.SqlPrefix = kReportsSqlPrefix;
    unit.SelectedCallCodes = {"APP", "TEL"};
    unit.SelectedCallDescriptions = {"Appointment", "Telephone"};
    options.from = day(2024, 1, 1);
    options.to = day(2024, 3, 31);
    installed_ = std::make_unique<ScreenOverride>(screen);
}

void CallsFixture::TearDown() {
    installed_.reset();
    unit.reset();
    fs::remove_all(root);
}

fs::path CallsFixture::stagingFor(const std::string& code) const {
    return sample::stagingFolderUnder("/dev/shm", root.filename().string() + "_" + code);
}

void CallsFixture::addHotel(const std::string& code, const std::string& name, const std::string& region,
                            schema::Dialect d, const HotelTables& tables) {
    if (d == schema::Dialect::Sql) {
        sample::SqlDatabaseWriter sink(sqlFolder(code), stagingFor(code));
        writeHotelTables(sink, code, tables);
    } else {
        sample::XbaseFolderWriter sink(xbaseFolder(code));
        writeHotelTables(sink, code, tables);
    }
    listHotel(code, name, region, d, xbaseFolder(code), sqlFolder(code));
}

void CallsFixture::listHotel(const std::string& code, const std::string& name, const std::string& region,
                             schema::Dialect d, const fs::path& xbase, const fs::path& sql) {
    fs::create_directories(xbase);
    THotelEntry e;
    e[kHotelCode] = code;
    e[kHotelName] = name;
    e[kHotelDataPath] = xbase.string() + "/";
    e[kHotelRegion] = region;
    e[kHotelDialect] = std::string(schema::dialectText(d));
    e[kHotelAliasPath] = d == schema::Dialect::Sql ? sql.string() + "/" : std::string();
    e[kHotelConnectionType] = "Local";
    e[kHotelIp] = "127.0.0.1";
    e[kHotelPort] = "3000";
    e[kHotelTransport] = "STANDARD";
    e[kHotelDatabase] = code;
    unit.HotelList.push_back(e);
}

CallStatsResult CallsFixture::gather(const GatherRules& rules, const std::string& routine,
                                     std::vector<std::string> codes) {
    unit.SelectedLocCodes = std::move(codes);
    return gatherCallStats(unit, options, rules, routine);
}

wb::Worksheet& CallsFixture::lastSheet() {
    if (screen.workbooks.empty()) throw std::logic_error("no workbook was handed over");
    return screen.workbooks.back()->activeSheet();
}

}  // namespace reports::calls::testing
