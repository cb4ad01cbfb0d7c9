// The five tracking reports over a large data folder, each timed whole
// (gathering every hotel and writing its sheet) beside a plain SQLite loop
// that steps through the same SELECTs on the same table files, reading every
// column by its type.
//
//   tracking_bench [folder] [--hotels N] [--rows N]
//
// The data folder (default: a folder under the system's temporary folder) is
// generated on the first run and kept for the next; every hotel is an SQL
// hotel with N SALES rows (the last two share a database).

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "platform/dataset/memtable.h"
#include "platform/sql/statement_text.h"
#include "platform/xbase/table.h"
#include "reports/frame/catalogue.h"
#include "reports/frame/screen.h"
#include "reports/tracking/account_rates.h"
#include "reports/tracking/all_properties.h"
#include "reports/tracking/by_hotel.h"
#include "reports/tracking/by_sales_person.h"
#include "reports/tracking/statements.h"
#include "reports/tracking/top_accounts.h"
#include "tools/sample-data/sample_set.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using namespace reports;
using namespace reports::tracking;

const core::Date kToday = core::Date::fromYmd(2024, 6, 30);

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "tracking_bench: " << message << "\n";
    std::exit(2);
}

void generate(const fs::path& folder, int hotels, int rows) {
    sample::SetOptions o;
    o.seed = 17;
    o.hotels = hotels;
    o.scale = sample::Scale::fromRows(2000);
    o.scale.tracking = rows;
    o.scale.accounts = 400;
    o.today = kToday;
    o.forms = sample::FormsMode::Sql;
    std::cout << "Generating " << hotels << " hotels with " << rows << " SALES rows each in " << folder << " ...\n";
    const sample::SampleSet set = sample::generateSet(folder, o);
    std::cout << "Generated " << set.rows << " rows in " << set.seconds << " s\n";
}

void selectAll(UnitState& unit, const fs::path& folder) {
    xbase::Table hotels(folder.string(), "HOTELS.DBF");
    hotels.open();
    unit.HotelList = readHotelsDbf(hotels).entries;
    for (const THotelEntry& e : unit.HotelList) unit.SelectedLocCodes.push_back(e.code());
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

// The statements a report sends to one hotel's database after the HOTELS2 probe,
// given the hotel's code and whether its database holds several hotels.
using HotelStatements = std::function<std::vector<std::string>(const std::string& code, bool multi)>;

double loopOver(UnitState& unit, const HotelStatements& statementsOf) {
    SqliteLoop loop;
    const auto start = Clock::now();
    std::map<std::string, int> hotelsPerDatabase;
    for (const THotelEntry& e : unit.HotelList) ++hotelsPerDatabase[e[kHotelAliasPath]];
    for (const THotelEntry& e : unit.HotelList) {
        const fs::path db = e[kHotelAliasPath];
        loop.run(db, "Select * From Hotels2 Order by LOCCODE");
        for (const std::string& s : statementsOf(e.code(), hotelsPerDatabase[db.string()] > 1)) loop.run(db, s);
    }
    return secondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder = fs::temp_directory_path() / "tracking-bench";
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

    UnitState& unit = reportsUnit();
    unit.SqlPrefix = kReportsSqlPrefix;
    selectAll(unit, data);
    TrackingOptions o;
    o.from = kToday.addDays(-729);  // every generated row
    o.to = kToday;
    o.groupActuals = true;
    o.excludeGeneric = true;

    HeadlessScreen screen;
    ScreenOverride installed(screen);
    wb::Application app;
    ds::MemTable rankTable;
    const std::string prefix = unit.SqlPrefix;
    const std::string sales = salesSqlCondition(o), nights = groupNightsCondition(o);
    struct Report {
        const char* name;
        std::function<void()> run;
        HotelStatements statements;
    } reports[] = {
        {"TrackingRep (with group actuals)", [&] { runTrackingRep(unit, o, app); },
         [&](const std::string& code, bool multi) {
             return std::vector<std::string>{hotelSalesStatement(prefix, hotelCondition(sales, multi, code)),
                                             groupNightsStatement(prefix, hotelCondition(nights, multi, code))};
         }},
        {"TrackingRep2 (by sales person)", [&] { runTrackingRep2(unit, o, app); },
         [&](const std::string& code, bool multi) {
             const std::string where = hotelCondition(sales, multi, code);
             return std::vector<std::string>{kMastPerStatement, keyedSalesStatement(prefix, where)};
         }},
        {"TrackingRep3 (top accounts)", [&] { runTrackingRep3(unit, o, kAllAccounts, rankTable, app); },
         [&](const std::string& code, bool multi) {
             const std::string where = hotelCondition(sales, multi, code);
             return std::vector<std::string>{kLocInfoStatement, prefix + kTopAccountsStatement,
                                             keyedSalesStatement(prefix, where)};
         }},
        {"TrackingRep4 (all properties)", [&] { runTrackingRep4(unit, o, app); },
         [&](const std::string& code, bool multi) {
             const std::string where = hotelCondition(sales, multi, code);
             return std::vector<std::string>{kLocInfoStatement, prefix + kAllPropertiesStatement,
                                             keyedSalesStatement(prefix, where)};
         }},
        {"TrackingRep5 (with rates)", [&] { runTrackingRep5(unit, o, app); },
         [&](const std::string& code, bool multi) {
             const std::string where = hotelCondition(sales, multi, code);
             return std::vector<std::string>{kLocInfoStatement, prefix + rateAccountsStatement(o),
                                             rateSalesStatement(prefix, where)};
         }},
    };
    std::printf("%zu hotels (SQL form), %d SALES rows each, every row in the range\n", unit.SelectedLocCodes.size(),
                rows);
    std::printf("%-34s %10s %12s %8s\n", "report", "report s", "sqlite loop s", "ratio");
    for (const Report& r : reports) {
        const auto start = Clock::now();
        r.run();
        const double report = secondsSince(start);
        if (!screen.errors().empty() || !screen.messages().empty())
            fail(std::string(r.name) + " showed: " + screen.events.front().text);
        const double loop = loopOver(unit, r.statements);
        std::printf("%-34s %10.3f %12.3f %7.2fx\n", r.name, report, loop, report / loop);
    }
    return 0;
}
