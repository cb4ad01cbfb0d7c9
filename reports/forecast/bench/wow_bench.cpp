// The sales activity workbook over a large data folder, key accounts ticked,
// timed whole (gathering every hotel and writing its seven sheets) beside a
// plain SQLite loop that steps through the same SELECTs on the same table
// files, reading every column by its type.
//
//   wow_bench [folder] [--hotels N] [--rows N]
//
// The data folder (default: a folder under the system's temporary folder) is
// generated on the first run and kept for the next; every hotel is an SQL
// hotel with N calls, room nights and SALES rows.

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "platform/sql/statement_text.h"
#include "platform/xbase/table.h"
#include "reports/forecast/dero_wow.h"
#include "reports/forecast/wow_statements.h"
#include "reports/frame/catalogue.h"
#include "reports/frame/screen.h"
#include "tools/sample-data/sample_set.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using namespace reports;
using namespace reports::forecast;

const core::Date kToday = core::Date::fromYmd(2024, 6, 30);

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "wow_bench: " << message << "\n";
    std::exit(2);
}

void generate(const fs::path& folder, int hotels, int rows) {
    sample::SetOptions o;
    o.seed = 23;
    o.hotels = hotels;
    o.scale = sample::Scale::fromRows(rows);
    o.scale.accounts = 400;
    o.today = kToday;
    o.forms = sample::FormsMode::Sql;
    std::cout << "Generating " << hotels << " hotels with " << rows << " rows per table in " << folder << " ...\n";
    const sample::SampleSet set = sample::generateSet(folder, o);
    std::cout << "Generated " << set.rows << " rows in " << set.seconds << " s\n";
}

// The plain loop: each statement on its table's file, every row stepped, every
// column read by its type.
class SqliteLoop {
public:
    void run(const fs::path& database, const std::string& statement) {
        const sql::RequestText request = sql::parseRequestText(statement);
        for (const sql::StatementText& st : request.statements) {
            sqlite3* db = nullptr;
            const fs::path file = tableFile(database, st.tables.at(0));
            if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
                fail("cannot open " + file.string());
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, st.sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
                fail(std::string(sqlite3_errmsg(db)) + " in " + st.sql);
            const int columns = sqlite3_column_count(stmt);
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                ++rows;
                for (int c = 0; c < columns; ++c) {
                    switch (sqlite3_column_type(stmt, c)) {
                        case SQLITE_INTEGER: checksum += sqlite3_column_int64(stmt, c); break;
                        case SQLITE_FLOAT: checksum += static_cast<int64_t>(sqlite3_column_double(stmt, c)); break;
                        case SQLITE_TEXT:
                            checksum += sqlite3_column_bytes(stmt, c) + (sqlite3_column_text(stmt, c) ? 1 : 0);
                            break;
                        default: break;
                    }
                }
            }
            sqlite3_finalize(stmt);
            sqlite3_close(db);
        }
    }
    int64_t rows = 0, checksum = 0;

private:
    static fs::path tableFile(const fs::path& database, const std::string& table) {
        const std::string wanted = core::toUpper(table) + ".VA1";
        for (const auto& f : fs::directory_iterator(database))
            if (core::toUpper(f.path().filename().string()) == wanted) return f.path();
        fail("no table " + table + " in " + database.string());
    }
};

// The statements the report sends to each hotel, after the HOTELS2 probe.
std::vector<std::string> statementsOf(const std::string& prefix, const WowOptions& o, const std::string& hotel) {
    const WowPeriods p = wowPeriods(o);
    return {callsStatement(prefix, p, o.callCodes),
            accountsStatement(prefix),
            salesStatement(prefix, p, hotel),
            inHouseGroupsStatement(prefix, p, hotel),
            bookedGroupsStatement(prefix, p, hotel),
            agreementsStatement(prefix, p, hotel),
            keyAccountsStatement(prefix),
            keySalesStatement(prefix, p, false, o.keyHotel, hotel),
            keySalesStatement(prefix, p, true, o.keyHotel, hotel)};
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder = fs::temp_directory_path() / "wow-bench";
    int hotels = 50, rows = 100'000;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) fail(a + " needs a value");
            return argv[++i];
        };
        if (a == "--hotels") hotels = std::atoi(next().c_str());
        else if (a == "--rows") rows = std::atoi(next().c_str());
        else if (a.rfind("--", 0) == 0) fail("unknown option " + a);
        else folder = a;
    }
    const fs::path data = folder / ("sql-" + std::to_string(hotels) + "x" + std::to_string(rows));
    if (!fs::exists(data)) generate(data, hotels, rows);

    UnitState& unit = reports2Unit();
    unit.SqlPrefix = kReports2SqlPrefix;
    xbase::Table list(data.string(), "HOTELS.DBF");
    list.open();
    unit.HotelList = readHotelsDbf(list).entries;
    for (const THotelEntry& e : unit.HotelList) unit.SelectedLocCodes.push_back(e.code());
    xbase::Table codes(data.string(), "CALLCODE.DBF");
    codes.open();
    WowOptions o;
    for (codes.first(); !codes.eof(); codes.next()) o.callCodes.push_back(core::trimmed(codes["SALE_CODE"].asString()));
    o.from = core::Date::fromYmd(kToday.year(), 1, 1);
    o.to = kToday;
    o.keyAccounts = true;

    HeadlessScreen screen;
    ScreenOverride installed(screen);
    wb::Application app;
    auto start = Clock::now();
    runDeroWow(unit, o, app);
    const double report = secondsSince(start);
    if (!screen.errors().empty()) fail("the report showed: " + screen.errors().front());

    SqliteLoop loop;
    std::map<std::string, int> hotelsPerDatabase;
    for (const THotelEntry& e : unit.HotelList) ++hotelsPerDatabase[e[kHotelAliasPath]];
    start = Clock::now();
    for (const THotelEntry& e : unit.HotelList) {
        const fs::path db = e[kHotelAliasPath];
        loop.run(db, "Select * From Hotels2 Order by LOCCODE");
        const bool multi = hotelsPerDatabase[db.string()] > 1;
        for (const std::string& s : statementsOf(unit.SqlPrefix, o, multi ? e.code() : std::string())) loop.run(db, s);
    }
    const double plain = secondsSince(start);
    std::printf("%zu hotels (SQL form), %d rows per table, %lld rows stepped by the loop\n",
                unit.SelectedLocCodes.size(), rows, static_cast<long long>(loop.rows));
    std::printf("%-34s %10s %12s %8s\n", "report", "report s", "sqlite loop s", "ratio");
    std::printf("%-34s %10.3f %12.3f %7.2fx\n", "DERO_Wow (key accounts)", report, plain, report / plain);
    return 0;
}
