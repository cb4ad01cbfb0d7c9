#include "reports/forecast/tests/forecast_fixture.h"

#include <unistd.h>

#include "session/my_globals.h"
#include "tools/sample-data/sql_writer.h"
#include "tools/sample-data/xbase_writer.h"

namespace reports::forecast::testing {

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

}  // namespace

core::Date day(int y, int m, int d) { return core::Date::fromYmd(y, m, d); }

void ForecastFixture::SetUp() {
    static int made = 0;
    root = fs::temp_directory_path() / ("forecast" + std::to_string(::getpid()) + "_" + std::to_string(++made));
    fs::remove_all(root);
    fs::create_directories(root);
    MyGlobals::ResetAll();
    unit.reset();
    unit.SqlPrefix = kReportsSqlPrefix;
    installed_ = std::make_unique<ScreenOverride>(screen);
}

void ForecastFixture::TearDown() {
    installed_.reset();
    unit.reset();
    fs::remove_all(root);
}

fs::path ForecastFixture::writeDatabase(const std::string& name, schema::Dialect d,
                                        const std::vector<std::string>& codes, const Tables& given) {
    Tables tables = given;
    for (const std::string& code : codes) tables["HOTELS2"].push_back({{"LOCCODE", code}, {"LOCNAME", code}});
    auto writeAll = [&](sample::TableSink& sink) {
        for (const auto& [table, rows] : tables) writeTable(sink, table, rows);
        sink.finish();
    };
    const fs::path folder = root / (d == schema::Dialect::Sql ? "databases" : "hotels") / name;
    if (d == schema::Dialect::Sql) {
        sample::SqlDatabaseWriter sink(folder,
                                       sample::stagingFolderUnder("/dev/shm", root.filename().string() + "_" + name));
        writeAll(sink);
    } else {
        sample::XbaseFolderWriter sink(folder);
        writeAll(sink);
    }
    return folder;
}

void ForecastFixture::listHotel(const std::string& code, const std::string& name, schema::Dialect d,
                                const fs::path& folder, const std::string& region) {
    THotelEntry e;
    e[kHotelCode] = code;
    e[kHotelName] = name;
    e[kHotelRegion] = region;
    e[kHotelDialect] = std::string(schema::dialectText(d));
    const fs::path xbase = d == schema::Dialect::Sql ? root / "hotels" / code : folder;
    fs::create_directories(xbase);
    e[kHotelDataPath] = xbase.string() + "/";
    e[kHotelAliasPath] = d == schema::Dialect::Sql ? folder.string() + "/" : std::string();
    e[kHotelConnectionType] = "Local";
    e[kHotelIp] = "127.0.0.1";
    e[kHotelPort] = "3000";
    e[kHotelTransport] = "STANDARD";
    e[kHotelDatabase] = folder.filename().string();
    unit.HotelList.push_back(e);
}

}  // namespace reports::forecast::testing
