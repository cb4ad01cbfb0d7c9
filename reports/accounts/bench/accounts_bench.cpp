// The new account report, the account statistics rebuild and the key account
// summary over a large data folder, each timed whole beside a plain SQLite loop
// that steps through the same SELECTs on the same table files, reading every
// column by its type.
//
//   accounts_bench [folder] [--hotels N] [--rows N]
//
// The data folder (default: a folder under the system's temporary folder) is
// generated on the first run and kept for the next; every hotel is an SQL
// hotel with N SALES rows (the last two share a database). The rebuild writes:
// its first run posts the statistics, the second finds them current.

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/text.h"
#include "platform/sql/statement_text.h"
#include "platform/xbase/table.h"
#include "reports/accounts/key_accounts.h"
#include "reports/accounts/key_accounts_sheet.h"
#include "reports/accounts/new_accounts.h"
#include "reports/accounts/rebuild_stats.h"
#include "reports/frame/catalogue.h"
#include "reports/frame/screen.h"
#include "tools/sample-data/sample_set.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using namespace reports;
using namespace reports::accounts;

const core::Date kToday = core::Date::fromYmd(2024, 6, 30);

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "accounts_bench: " << message << "\n";
    std::exit(2);
}

// Steps every row of a statement on its table's file, each column read by its type.
int64_t step(const fs::path& database, const std::string& statement) {
    int64_t checksum = 0;
    for (const sql::StatementText& st : sql::parseRequestText(statement).statements) {
        fs::path file;
        for (const auto& f : fs::directory_iterator(database))
            if (core::equalsNoCase(f.path().filename().string(), st.tables.at(0) + ".va1")) file = f.path();
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            fail("cannot open " + file.string());
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, st.sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            fail(std::string(sqlite3_errmsg(db)) + " in " + st.sql);
        const int columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            for (int c = 0; c < columns; ++c) {
                const int type = sqlite3_column_type(stmt, c);
                if (type == SQLITE_INTEGER) checksum += sqlite3_column_int64(stmt, c);
                else if (type == SQLITE_FLOAT) checksum += static_cast<int64_t>(sqlite3_column_double(stmt, c));
                else if (type == SQLITE_TEXT) checksum += sqlite3_column_bytes(stmt, c) + (sqlite3_column_text(stmt, c) ? 1 : 0);
            }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    return checksum;
}

// Every hotel's statements through the plain loop.
double loopOver(const UnitState& unit, const std::function<std::vector<std::string>(const THotelEntry&)>& statements) {
    const auto start = Clock::now();
    int64_t checksum = 0;
    for (const THotelEntry& e : unit.HotelList)
        for (const std::string& s : statements(e)) checksum += step(e[kHotelAliasPath], s);
    if (checksum == 0) std::printf("(no rows)\n");
    return secondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder = fs::temp_directory_path() / "accounts-bench";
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
    if (!fs::exists(data)) {
        sample::SetOptions o;
        o.seed = 19;
        o.hotels = hotels;
        o.scale = sample::Scale::fromRows(2000);
        o.scale.tracking = rows;
        o.scale.accounts = 400;
        o.today = kToday;
        o.forms = sample::FormsMode::Sql;
        std::cout << "Generating " << hotels << " hotels with " << rows << " SALES rows each in " << data << " ...\n";
        const sample::SampleSet set = sample::generateSet(data, o);
        std::cout << "Generated " << set.rows << " rows in " << set.seconds << " s\n";
    }
    core::FixedClock clock(kToday);
    UnitState& unit = reportsUnit();
    unit.SqlPrefix = kReportsSqlPrefix;
    xbase::Table list(data.string(), "HOTELS.DBF");
    list.open();
    unit.HotelList = readHotelsDbf(list).entries;
    for (const THotelEntry& e : unit.HotelList) unit.SelectedLocCodes.push_back(e.code());
    UnitState& unit2 = reports2Unit();
    unit2.SqlPrefix = kReports2SqlPrefix;
    unit2.HotelList = unit.HotelList;
    unit2.SelectedLocCodes = unit.SelectedLocCodes;

    HeadlessScreen screen;
    ScreenOverride installed(screen);
    wb::Application app;

    NewAccountOptions news;
    news.accountFrom = news.trackingFrom = kToday.addDays(-3 * 365);  // every generated row
    news.accountTo = news.trackingTo = kToday.addDays(365);
    KeyAccountOptions keys;
    keys.from = kToday.addDays(-365);
    keys.to = kToday;
    const std::string p = unit.SqlPrefix, p2 = unit2.SqlPrefix;
    const char* probe = "Select * From Hotels2 Order by LOCCODE";

    struct Report {
        const char* name;
        std::function<void()> run;
        std::function<std::vector<std::string>(const THotelEntry&)> statements;
    } reports[] = {
        {"NewBusiness (all tracking)", [&] { runNewBusiness(unit, news, app); },
         [&](const THotelEntry&) {
             return std::vector<std::string>{"Select * From Mastper", newAccountsStatement(p, news),
                                             newContactsStatement(p, news), trackingStatement(p, news)};
         }},
        {"RebuildStats (first run)", [&] { DoRebuildStats(unit, kToday); },
         [&](const THotelEntry&) {
             return std::vector<std::string>{"Select * From LOCINFO", probe, rebuildAccountStatement(p),
                                             rebuildCallStatement(p), rebuildTraceStatement(p, kToday),
                                             rebuildSalesStatement(p)};
         }},
        {"RebuildStats (rerun)", [&] { DoRebuildStats(unit, kToday); }, {}},
        {"KeyAccts (key and national)",
         [&] { writeKeyAccountWorkbook(gatherKeyAccounts(unit2, keys), keys, app); },
         [&](const THotelEntry&) {
             return std::vector<std::string>{
                 probe, keySalesStatement(p2, "Date", keys.from, keys.to, keys, ""),
                 keySalesStatement(p2, "date", lastYear(keys.from), lastYear(keys.to), keys, ""),
                 p2 + " select corp_no, acct_name, keyacct, memo from account where keyacct = 'Y'",
                 p2 + " select corp_no, acct_name, keyacct, memo from account where nationalacct = 'Y'"};
         }},
    };
    std::printf("%zu hotels (SQL form), %d SALES rows each\n", unit.SelectedLocCodes.size(), rows);
    std::printf("%-30s %10s %14s %8s\n", "report", "report s", "sqlite loop s", "ratio");
    double loop = 0;
    for (const Report& r : reports) {
        const auto start = Clock::now();
        r.run();
        const double report = secondsSince(start);
        for (const auto& e : screen.events)
            if (e.kind == HeadlessScreen::Event::Error) fail(std::string(r.name) + " failed: " + e.text);
        if (r.statements) loop = loopOver(unit, r.statements);
        std::printf("%-30s %10.3f %14.3f %7.2fx\n", r.name, report, loop, report / loop);
    }
    return 0;
}
