// The five tracking reports over a large data folder, each timed whole
// (gathering every hotel and writing its sheet) beside a plain SQLite loop
// that steps through the same SELECTs on the same table files, reading every
// column by its type.
//
//   tracking_bench [folder] [--hotels N] [--rows N]
//   tracking_bench --set SETFOLDER [--table]   a benchmark set made already (all_reports_bench),
//                                      each report best of three; --table prints the lines of its table
//
// The data folder (default: a folder under the system's temporary folder) is
// generated on the first run and kept for the next; every hotel is an SQL
// hotel with N SALES rows (the last two share a database).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "platform/dataset/memtable.h"
#include "reports/frame/catalogue.h"
#include "reports/frame/screen.h"
#include "reports/tracking/account_rates.h"
#include "reports/tracking/all_properties.h"
#include "reports/tracking/by_hotel.h"
#include "reports/tracking/by_sales_person.h"
#include "reports/tracking/statements.h"
#include "reports/tracking/top_accounts.h"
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
using namespace reports::tracking;

// A fixed day makes the generated data and the report range the same on every run.
const core::Date kToday = core::Date::fromYmd(2024, 6, 30);

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "tracking_bench: " << message << "\n";
    // Exit code 2 marks a report that showed an error or message during a timed run.
    std::exit(2);
}

void generate(const fs::path& folder, int hotels, int rows) {
    sample::SetOptions o;
    // A fixed seed makes each generated set the same for the same hotel and row counts.
    o.seed = 17;
    o.hotels = hotels;
    // Starts from the 2000-row scale, then overrides the SALES row count and the number of
    // accounts.
    o.scale = sample::Scale::fromRows(2000);
    o.scale.tracking = rows;
    o.scale.accounts = 400;
    o.today = kToday;
    o.forms = sample::FormsMode::Sql;
    bench::prepareDataSet(folder, o,
                          std::to_string(hotels) + " hotels with " + std::to_string(rows) + " SALES rows each");
}

using HotelStatements = bench::PlainLoop::HotelStatements;

bench::PlainLoop loopOver(UnitState& unit, const HotelStatements& statementsOf) {
    bench::PlainLoop loop;
    // Runs the given statements for each hotel of the unit; callers then read the seconds or the
    // rows from the loop.
    loop.runHotels(unit, statementsOf);
    return loop;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder = fs::temp_directory_path() / "tracking-bench";
    int hotels = 50, rows = 100'000;
    fs::path set;
    bool table = false;
    bench::Arguments args("tracking_bench");
    args.option("--hotels", hotels).option("--rows", rows).folder(folder);
    args.option("--set", set).flag("--table", table);
    args.parse(argc, argv);
    // The folder name carries both counts, so --hotels 50 --rows 100000 uses "sql-50x100000" and
    // each size keeps its own data; a --set folder is used as given and never generated.
    const fs::path data = set.empty() ? folder / ("sql-" + std::to_string(hotels) + "x" + std::to_string(rows)) : set;
    if (set.empty()) generate(data, hotels, rows);

    UnitState& unit = reportsUnit();
    // Set before the statement texts are built below, because `prefix` copies it.
    unit.SqlPrefix = kReportsSqlPrefix;
    bench::selectAllHotels(unit, data);
    TrackingOptions o;
    o.from = kToday.addDays(-729);  // every generated row
    o.to = kToday;
    o.groupActuals = true;
    o.excludeGeneric = true;

    // Installs a headless screen for the whole run, so messages and errors are recorded rather
    // than shown and can be checked after each report.
    HeadlessScreen screen;
    ScreenOverride installed(screen);
    // Only TrackingRep3 uses it, to take the ranking it writes.
    ds::MemTable rankTable;
    const std::string prefix = unit.SqlPrefix;
    // The two conditions are built once from the options and shared by every report's plain-loop
    // statements.
    const std::string sales = salesSqlCondition(o), nights = groupNightsCondition(o);
    // Each report pairs its gathering, its full run and the per-hotel statements that the plain
    // loop steps through for the same hotel code and multi-property flag.
    struct Report {
        const char* name;
        std::function<void()> gather;
        std::function<void(wb::Application&)> run;
        HotelStatements statements;
    } reports[] = {
        {"TrackingRep (with group actuals)", [&] { gatherByHotel(unit, o); },
         [&](wb::Application& app) { runTrackingRep(unit, o, app); },
         [&](const std::string& code, bool multi) {
             // Both SALES and DAILYRM statements are given, matching groupActuals being on in
             // these options.
             return std::vector<std::string>{hotelSalesStatement(prefix, hotelCondition(sales, multi, code)),
                                             groupNightsStatement(prefix, hotelCondition(nights, multi, code))};
         }},
        {"TrackingRep2 (by sales person)", [&] { gatherBySalesPerson(unit, o); },
         [&](wb::Application& app) { runTrackingRep2(unit, o, app); },
         [&](const std::string& code, bool multi) {
             const std::string where = hotelCondition(sales, multi, code);
             // The plain loop for this report reads kMastPerStatement before this hotel's SALES
             // rows.
             return std::vector<std::string>{kMastPerStatement, keyedSalesStatement(prefix, where)};
         }},
        {"TrackingRep3 (top accounts)", [&] { gatherTopAccounts(unit, o, {}); },
         [&](wb::Application& app) { runTrackingRep3(unit, o, kAllAccounts, rankTable, app); },
         [&](const std::string& code, bool multi) {
             const std::string where = hotelCondition(sales, multi, code);
             // The account statement carries the prefix, while kLocInfoStatement is used without
             // it.
             return std::vector<std::string>{kLocInfoStatement, prefix + kTopAccountsStatement,
                                             keyedSalesStatement(prefix, where)};
         }},
        {"TrackingRep4 (all properties)", [&] { gatherAllProperties(unit, o, {}); },
         [&](wb::Application& app) { runTrackingRep4(unit, o, app); },
         [&](const std::string& code, bool multi) {
             const std::string where = hotelCondition(sales, multi, code);
             return std::vector<std::string>{kLocInfoStatement, prefix + kAllPropertiesStatement,
                                             keyedSalesStatement(prefix, where)};
         }},
        {"TrackingRep5 (with rates)", [&] { gatherAccountRates(unit, o, {}); },
         [&](wb::Application& app) { runTrackingRep5(unit, o, app); },
         [&](const std::string& code, bool multi) {
             const std::string where = hotelCondition(sales, multi, code);
             // Built from the same options as the report, so the loop reads the same account
             // columns.
             return std::vector<std::string>{kLocInfoStatement, prefix + rateAccountsStatement(o),
                                             rateSalesStatement(prefix, where)};
         }},
    };
    if (!set.empty()) {
        // Set mode writes its output into an "out" folder beside the set and returns after
        // measuring, without the timed table below.
        const fs::path out = set.parent_path() / "out";
        fs::create_directories(out);
        for (const Report& r : reports) {
            // The plain-loop way yields the loop's rows rather than its seconds, for measure to
            // use.
            const bench::ReportWays ways{r.name, r.gather, r.run, [&] { return loopOver(unit, r.statements).rows; }};
            const bench::TableRow row = bench::measure(ways, screen, out);
            if (table) bench::printTableRow(row);
        }
        return 0;
    }
    wb::Application app;
    std::printf("%zu hotels (SQL form), %d SALES rows each, every row in the range\n", unit.SelectedLocCodes.size(),
                rows);
    std::printf("%-34s %10s %12s %8s\n", "report", "report s", "sqlite loop s", "ratio");
    for (const Report& r : reports) {
        const auto start = Clock::now();
        r.run(app);
        const double report = secondsSince(start);
        // Any error or message stops the benchmark and shows the text of the first recorded event.
        if (!screen.errors().empty() || !screen.messages().empty())
            fail(std::string(r.name) + " showed: " + screen.events.front().text);
        const double loop = loopOver(unit, r.statements).seconds;
        // Ratio is report time over loop time, so a 3.0 s report against a 1.5 s loop prints
        // 2.00x.
        std::printf("%-34s %10.3f %12.3f %7.2fx\n", r.name, report, loop, report / loop);
    }
    return 0;
}
