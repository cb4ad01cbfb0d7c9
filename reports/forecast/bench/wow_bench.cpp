// The sales activity workbook over a large data folder, key accounts ticked,
// timed whole (gathering every hotel and writing its seven sheets) beside a
// plain SQLite loop that steps through the same SELECTs on the same table
// files, reading every column by its type.
//
//   wow_bench [folder] [--hotels N] [--rows N]
//   wow_bench --set SETFOLDER [--table]   a benchmark set made already (all_reports_bench);
//                                      --table prints the lines of its table
//
// The data folder (default: a folder under the system's temporary folder) is
// generated on the first run and kept for the next; every hotel is an SQL
// hotel with N calls, room nights and SALES rows.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "reports/forecast/dero_wow.h"
#include "reports/forecast/wow_statements.h"
#include "reports/frame/screen.h"
#include "tools/bench-support/arguments.h"
#include "tools/bench-support/bench_data.h"
#include "tools/bench-support/plain_loop.h"
#include "tools/bench-support/report_ways.h"
#include "tools/bench-support/timing.h"

namespace {

namespace fs = std::filesystem;
using namespace reports;
using namespace reports::forecast;

const core::Date kToday = core::Date::fromYmd(2024, 6, 30);

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "wow_bench: " << message << "\n";
    std::exit(2);
}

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

// This year to the generator's today, every call type, key accounts ticked.
WowOptions thisYear(const UnitState& unit) {
    WowOptions o;
    for (const std::string& code : unit.SelectedCallCodes) o.callCodes.push_back(core::trimmed(code));
    o.from = core::Date::fromYmd(kToday.year(), 1, 1);
    o.to = kToday;
    o.keyAccounts = true;
    return o;
}

int64_t loopRows(const UnitState& unit, const WowOptions& o) {
    bench::PlainLoop loop;
    loop.runHotels(unit, [&](const std::string& code, bool multi) {
        return statementsOf(unit.SqlPrefix, o, multi ? code : std::string());
    });
    return loop.rows;
}

// DERO_Wow on a benchmark set, measured for the table.
int measureOnSet(UnitState& unit, const WowOptions& o, HeadlessScreen& screen, const fs::path& set, bool table) {
    const fs::path out = set.parent_path() / "out";
    fs::create_directories(out);
    const bench::ReportWays ways{"DERO_Wow (key accounts)", [&] { gatherWow(unit, o); },
                                 [&](wb::Application& app) { runDeroWow(unit, o, app); },
                                 [&] { return loopRows(unit, o); }};
    const bench::TableRow row = bench::measure(ways, screen, out);
    if (table) bench::printTableRow(row);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder = fs::temp_directory_path() / "wow-bench";
    int hotels = 50, rows = 100'000;
    fs::path set;
    bool table = false;
    bench::Arguments args("wow_bench");
    args.option("--hotels", hotels).option("--rows", rows).folder(folder);
    args.option("--set", set).flag("--table", table);
    args.parse(argc, argv);
    const fs::path data = set.empty() ? folder / ("sql-" + std::to_string(hotels) + "x" + std::to_string(rows)) : set;
    sample::SetOptions generated;
    generated.seed = 23;
    generated.hotels = hotels;
    generated.scale = sample::Scale::fromRows(rows);
    generated.scale.accounts = 400;
    generated.today = kToday;
    generated.forms = sample::FormsMode::Sql;
    if (set.empty())
        bench::prepareDataSet(data, generated,
                          std::to_string(hotels) + " hotels with " + std::to_string(rows) + " rows per table");

    UnitState& unit = reports2Unit();
    unit.SqlPrefix = kReports2SqlPrefix;
    bench::selectAllHotels(unit, data, true);
    const WowOptions o = thisYear(unit);

    HeadlessScreen screen;
    ScreenOverride installed(screen);
    if (!set.empty()) return measureOnSet(unit, o, screen, set, table);
    wb::Application app;
    const auto start = bench::Clock::now();
    runDeroWow(unit, o, app);
    const double report = bench::secondsSince(start);
    if (!screen.errors().empty()) fail("the report showed: " + screen.errors().front());

    bench::PlainLoop loop;
    try {
        loop.runHotels(unit, [&](const std::string& code, bool multi) {
            return statementsOf(unit.SqlPrefix, o, multi ? code : std::string());
        });
    } catch (const std::exception& e) {
        fail(e.what());
    }
    std::printf("%zu hotels (SQL form), %d rows per table, %lld rows stepped by the loop\n",
                unit.SelectedLocCodes.size(), rows, static_cast<long long>(loop.rows));
    std::printf("%-34s %10s %12s %8s\n", "report", "report s", "sqlite loop s", "ratio");
    std::printf("%-34s %10.3f %12.3f %7.2fx\n", "DERO_Wow (key accounts)", report, loop.seconds,
                report / loop.seconds);
    return 0;
}
