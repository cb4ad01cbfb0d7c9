#include "reports/accounts/tests/accounts_fixture.h"

#include <unistd.h>

#include "platform/core/text.h"
#include "session/my_globals.h"
#include "tools/sample-data/sql_writer.h"
#include "tools/sample-data/xbase_writer.h"

namespace reports::accounts::testing {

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

std::string shown(const wb::Range& cell) {
    const core::Value v = cell.value();
    if (v.isNumber() && cell.numberFormat() == "mm/dd/yy")
        return core::shortDate(core::Date::fromSerial(static_cast<int32_t>(v.toInt())));
    return v.toString();
}

}  // namespace

core::Date day(int y, int m, int d) { return core::Date::fromYmd(y, m, d); }

void AccountsFixture::SetUp() {
    static int made = 0;
    root = fs::temp_directory_path() / ("acc" + std::to_string(::getpid()) + "_" + std::to_string(++made));
    fs::remove_all(root);
    fs::create_directories(root);
    MyGlobals::ResetAll();
    for (UnitState* u : {&reportsUnit(), &reports2Unit()}) u->reset();
    reportsUnit().SqlPrefix = kReportsSqlPrefix;
    reports2Unit().SqlPrefix = kReports2SqlPrefix;
    installed_ = std::make_unique<ScreenOverride>(screen);
}

void AccountsFixture::TearDown() {
    installed_.reset();
    for (UnitState* u : {&reportsUnit(), &reports2Unit()}) u->reset();
    fs::remove_all(root);
}

void AccountsFixture::addDatabase(const std::string& database, const std::vector<std::string>& codes,
                                  const std::vector<std::string>& names, schema::Dialect d,
                                  const TableRows& tables) {
    auto writeAll = [&](sample::TableSink& sink) {
        std::vector<Row> hotels2;
        for (size_t i = 0; i < codes.size(); ++i) hotels2.push_back({{"LOCCODE", codes[i]}, {"LOCNAME", names[i]}});
        writeTable(sink, "HOTELS2", hotels2);
        for (const auto& [table, rows] : tables) writeTable(sink, table, rows);
        // The tables the account reports read, empty where the test gives none.
        for (const char* table : {"MASTPER", "ACCOUNT", "CONTACTS", "SALES", "SALECALL", "TRACES", "LOCINFO"}) {
            bool given = false;
            for (const auto& [name, rows] : tables) given |= std::string(name) == table;
            if (!given) writeTable(sink, table, {});
        }
        sink.finish();
    };
    if (d == schema::Dialect::Sql) {
        sample::SqlDatabaseWriter sink(sqlFolder(database),
                                       sample::stagingFolderUnder("/dev/shm", root.filename().string() + database));
        writeAll(sink);
    } else {
        sample::XbaseFolderWriter sink(xbaseFolder(database));
        writeAll(sink);
    }
    fs::create_directories(xbaseFolder(database));
    for (size_t i = 0; i < codes.size(); ++i) {
        THotelEntry e;
        e[kHotelCode] = codes[i];
        e[kHotelName] = names[i];
        e[kHotelDataPath] = xbaseFolder(database).string() + "/";
        e[kHotelDialect] = std::string(schema::dialectText(d));
        e[kHotelAliasPath] = d == schema::Dialect::Sql ? sqlFolder(database).string() + "/" : std::string();
        e[kHotelConnectionType] = "Local";
        e[kHotelIp] = "127.0.0.1";
        e[kHotelPort] = "3000";
        e[kHotelTransport] = "STANDARD";
        e[kHotelDatabase] = database;
        reportsUnit().HotelList.push_back(e);
        reports2Unit().HotelList.push_back(e);
    }
}

wb::Worksheet& AccountsFixture::lastSheet() {
    if (screen.workbooks.empty()) throw std::logic_error("no workbook was handed over");
    return screen.workbooks.back()->activeSheet();
}

std::string AccountsFixture::text(int row, int column) { return shown(lastSheet().cells(row, column)); }
std::string AccountsFixture::text(const char* cell) { return shown(lastSheet().range(cell)); }
double AccountsFixture::number(int row, int column) { return lastSheet().cells(row, column).value().toDouble(); }

std::string AccountsFixture::rowTexts(int row, int first, int last) {
    std::string joined;
    for (int c = first; c <= last; ++c) joined += (c > first ? "|" : "") + text(row, c);
    return joined;
}

}  // namespace reports::accounts::testing
