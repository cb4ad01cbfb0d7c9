// The new account report, the account statistics rebuild and the key account
// summary over a large data folder, each timed whole beside a plain SQLite loop
// that steps through the same SELECTs on the same table files, reading every
// column by its type.
//
//   accounts_bench [folder] [--hotels N] [--rows N]
//   accounts_bench --set SETFOLDER [--table]   a benchmark set made already (all_reports_bench),
//                                      each report best of three; --table prints the lines of its table
//
// The data folder (default: a folder under the system's temporary folder) is
// generated on the first run and kept for the next; every hotel is an SQL
// hotel with N SALES rows (the last two share a database). The rebuild writes:
// its first run posts the statistics, the second finds them current.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "reports/accounts/key_accounts.h"
#include "reports/accounts/key_accounts_sheet.h"
#include "reports/accounts/new_accounts.h"
#include "reports/accounts/rebuild_stats.h"
#include "reports/frame/catalogue.h"
#include "reports/frame/screen.h"
#include "tools/bench-support/arguments.h"
#include "tools/bench-support/bench_data.h"
#include "tools/bench-support/plain_loop.h"
#include "tools/bench-support/report_ways.h"
#include "tools/bench-support/timing.h"
#include "tools/sample-data/sample_set.h"

namespace {

using bench::Clock;
using bench::secondsSince;
namespace fs = std::filesystem;
using namespace reports;
using namespace reports::accounts;

const core::Date kToday = core::Date::fromYmd(2024, 6, 30);

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "accounts_bench: " << message << "\n";
    std::exit(2);
}

// Every hotel's statements through the plain loop.
bench::PlainLoop loopOver(const UnitState& unit,
                          const std::function<std::vector<std::string>(const THotelEntry&)>& statements) {
    bench::PlainLoop loop;
    for (const THotelEntry& e : unit.HotelList)
        for (const std::string& s : statements(e)) loop.run(e[kHotelAliasPath], s);
    if (loop.rows == 0) std::printf("(no rows)\n");
    return loop;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder = fs::temp_directory_path() / "accounts-bench";
    int hotels = 50, rows = 100'000;
    fs::path set;
    bool table = false;
    bench::Arguments args("accounts_bench");
    args.option("--hotels", hotels).option("--rows", rows).folder(folder);
    args.option("--set", set).flag("--table", table);
    args.parse(argc, argv);
    const fs::path data = set.empty() ? folder / ("sql-" + std::to_string(hotels) + "x" + std::to_string(rows)) : set;
    if (set.empty()) {
        sample::SetOptions o;
        o.seed = 19;
        o.hotels = hotels;
        o.scale = sample::Scale::fromRows(2000);
        o.scale.tracking = rows;
        o.scale.accounts = 400;
        o.today = kToday;
        o.forms = sample::FormsMode::Sql;
        bench::prepareDataSet(data, o,
                              std::to_string(hotels) + " hotels with " + std::to_string(rows) + " SALES rows each");
    }
    core::FixedClock clock(kToday);
    UnitState& unit = reportsUnit();
    unit.SqlPrefix = kReportsSqlPrefix;
    bench::selectAllHotels(unit, data);
    UnitState& unit2 = reports2Unit();
    unit2.SqlPrefix = kReports2SqlPrefix;
    unit2.HotelList = unit.HotelList;
    unit2.SelectedLocCodes = unit.SelectedLocCodes;

    HeadlessScreen screen;
    ScreenOverride installed(screen);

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
        std::function<void()> gather;
        std::function<void(wb::Application&)> run;
        std::function<std::vector<std::string>(const THotelEntry&)> statements;
    } reports[] = {
        {"NewBusiness (all tracking)", [&] { gatherNewAccounts(unit, news); },
         [&](wb::Application& app) { runNewBusiness(unit, news, app); },
         [&](const THotelEntry&) {
             return std::vector<std::string>{"Select * From Mastper", newAccountsStatement(p, news),
                                             newContactsStatement(p, news), trackingStatement(p, news)};
         }},
        {"RebuildStats (first run)", {}, [&](wb::Application&) { DoRebuildStats(unit, kToday); },
         [&](const THotelEntry&) {
             return std::vector<std::string>{"Select * From LOCINFO", probe, rebuildAccountStatement(p),
                                             rebuildCallStatement(p), rebuildTraceStatement(p, kToday),
                                             rebuildSalesStatement(p)};
         }},
        {"RebuildStats (rerun)", {}, [&](wb::Application&) { DoRebuildStats(unit, kToday); }, {}},
        {"KeyAccts (key and national)", [&] { gatherKeyAccounts(unit2, keys); },
         [&](wb::Application& app) { writeKeyAccountWorkbook(gatherKeyAccounts(unit2, keys), keys, app); },
         [&](const THotelEntry&) {
             return std::vector<std::string>{
                 probe, keySalesStatement(p2, "Date", keys.from, keys.to, keys, ""),
                 keySalesStatement(p2, "date", lastYear(keys.from), lastYear(keys.to), keys, ""),
                 p2 + " select corp_no, acct_name, keyacct, memo from account where keyacct = 'Y'",
                 p2 + " select corp_no, acct_name, keyacct, memo from account where nationalacct = 'Y'"};
         }},
    };
    if (!set.empty()) {
        // The rebuild runs in every round: its best is a run that finds the statistics current.
        const fs::path out = set.parent_path() / "out";
        fs::create_directories(out);
        for (const Report& r : reports) {
            if (!r.statements) continue;
            const std::string name = r.gather ? r.name : "RebuildStats";
            const bench::ReportWays ways{name, r.gather, r.run, [&] { return loopOver(unit, r.statements).rows; }};
            const bench::TableRow row = bench::measure(ways, screen, out);
            if (table) bench::printTableRow(row);
        }
        return 0;
    }
    wb::Application app;
    std::printf("%zu hotels (SQL form), %d SALES rows each\n", unit.SelectedLocCodes.size(), rows);
    std::printf("%-30s %10s %14s %8s\n", "report", "report s", "sqlite loop s", "ratio");
    double loop = 0;
    for (const Report& r : reports) {
        const auto start = Clock::now();
        r.run(app);
        const double report = secondsSince(start);
        for (const auto& e : screen.events)
            if (e.kind == HeadlessScreen::Event::Error) fail(std::string(r.name) + " failed: " + e.text);
        if (r.statements) loop = loopOver(unit, r.statements).seconds;
        std::printf("%-30s %10.3f %14.3f %7.2fx\n", r.name, report, loop, report / loop);
    }
    return 0;
}
