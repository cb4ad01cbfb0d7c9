// The sales call statistics over a large data folder: the whole report
// (gathering every hotel, writing the sheet, saving the workbook) beside a
// plain sqlite3_step loop running the same SELECTs on the same table files,
// each column read by its type. The gathering and the loop take turns, three
// rounds, and each one's best time counts, so a busy machine disturbs the
// ratio less.
//
//   calls_bench [folder] [--hotels N] [--calls N] [--forms sql|xbase]
//   calls_bench --data DATAFOLDER      an existing data folder (the demo's, say)
//   calls_bench --set SETFOLDER [--table]   a benchmark set made already (all_reports_bench);
//                                      --table prints the lines of its table
//
// The data folder (default: a folder under the system's temporary folder) is
// generated on the first run and kept for the next. The workbook is saved in
// the folder's "out" (the data folder's parent with --data). The SQL form (the default)
// is the one the loop can read; the xBase form is timed without a comparison.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "reports/calls/call_stats_report.h"
#include "reports/calls/call_stats_sheet.h"
#include "reports/calls/read_hotel_calls.h"
#include "reports/frame/catalogue.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/screen.h"
#include "tools/bench-support/arguments.h"
#include "tools/bench-support/bench_data.h"
#include "tools/bench-support/plain_loop.h"
#include "tools/bench-support/report_ways.h"
#include "tools/bench-support/timing.h"

namespace {

using bench::Clock;
using bench::secondsSince;
namespace fs = std::filesystem;
using namespace reports;

const core::Date kToday = core::Date::fromYmd(2024, 6, 30);

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "calls_bench: " << message << "\n";
    std::exit(2);
}

void generate(const fs::path& folder, int hotels, int calls, sample::FormsMode forms) {
    sample::SetOptions o;
    o.seed = 13;
    o.hotels = hotels;
    o.scale = sample::Scale::fromRows(200);
    o.scale.calls = calls;
    o.today = kToday;
    o.forms = forms;
    bench::prepareDataSet(folder, o, std::to_string(hotels) + " hotels with " + std::to_string(calls) + " calls each");
}

// The statements CallStats5 sends to each hotel through the plain loop; returns its seconds.
double plainLoop(const UnitState& unit, DateRange range, int64_t& rows) {
    bench::PlainLoop loop;
    const std::string& p = unit.SqlPrefix;
    loop.runHotels(unit, [&](const std::string&, bool) {
        return std::vector<std::string>{calls::callGoalStatement(p), calls::saleCodeStatement(p),
                                        calls::mastPerStatement(p), calls::saleCallStatement(p, range)};
    });
    rows = loop.rows;
    return loop.seconds;
}

// CallStats5 on a benchmark set, measured for the table.
int runOnSet(const fs::path& set, bool table) {
    UnitState& unit = reportsUnit();
    unit.SqlPrefix = kReportsSqlPrefix;
    bench::selectAllHotels(unit, set, true);
    calls::CallStatsOptions options;
    options.from = kToday.addDays(-729);
    options.to = kToday;
    HeadlessScreen screen;
    ScreenOverride installed(screen);
    const fs::path out = set.parent_path() / "out";
    fs::create_directories(out);
    calls::CallStatsResult result;
    const bench::ReportWays ways{
        "CallStats5 (two years)",
        [&] { result = calls::gatherCallStats(unit, options, calls::kAllCalls, "CallStats5"); },
        {},
        [&] {
            int64_t rows = 0;
            plainLoop(unit, options.range(), rows);
            return rows;
        },
        [&](wb::Application& app) {
            ExcelOutput sheet(app);
            calls::writeCallStatsSheet(sheet.sheet(), result, options, unit);
        }};
    const bench::TableRow row = bench::measure(ways, screen, out);
    if (table) bench::printTableRow(row);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder = fs::temp_directory_path() / "calls-bench";
    int hotels = 50, calls = 100'000;
    std::string forms = "sql";
    fs::path given, set;
    bool table = false;
    bench::Arguments args("calls_bench");
    args.option("--hotels", hotels).option("--calls", calls).option("--forms", forms).option("--data", given).folder(folder);
    args.option("--set", set).flag("--table", table);
    args.parse(argc, argv);
    if (!set.empty()) return runOnSet(set, table);
    args.requireOneOf("--forms", forms, {"sql", "xbase"});
    if (!given.empty()) folder = given.parent_path();
    const fs::path data =
        given.empty() ? folder / (forms + "-" + std::to_string(hotels) + "x" + std::to_string(calls)) : given;
    if (given.empty()) generate(data, hotels, calls, forms == "sql" ? sample::FormsMode::Sql : sample::FormsMode::Xbase);

    UnitState& unit = reportsUnit();
    unit.SqlPrefix = kReportsSqlPrefix;
    bench::selectAllHotels(unit, data, true);
    calls::CallStatsOptions options;
    options.from = kToday.addDays(-729);  // every generated call
    options.to = kToday;
    const fs::path scratch = folder / "out";
    fs::create_directories(scratch);

    HeadlessScreen screen;
    ScreenOverride installed(screen);
    wb::Application app;
    const bool compared = forms == "sql" && given.empty();
    // The steps of CallStats5, timed one by one: gathering, the sheet, saving.
    double gathered = 1e300, loop = 1e300;
    int64_t loopRows = 0;
    calls::CallStatsResult result;
    for (int round = 0; round < (compared ? 3 : 1); ++round) {
        const auto start = Clock::now();
        result = calls::gatherCallStats(unit, options, calls::kAllCalls, "CallStats5");
        gathered = std::min(gathered, secondsSince(start));
        if (compared) loop = std::min(loop, plainLoop(unit, options.range(), loopRows));
    }
    const auto sheetStart = Clock::now();
    ExcelOutput out(app);
    calls::writeCallStatsSheet(out.sheet(), result, options, unit);
    const double written = secondsSince(sheetStart);
    const auto saveStart = Clock::now();
    out.workbook().saveAs(scratch / "CallStats5.xlsx");
    const double saved = secondsSince(saveStart);
    const double report = gathered + written + saved;
    if (!screen.errors().empty() || !screen.messages().empty())
        fail("the report showed: " + screen.events.front().text);

    int64_t callsRead = 0;
    for (const auto& t : result.personTotals) callsRead += t.AllCalls;
    std::printf("%zu hotels (%s form), %lld calls in the range, %zu rows\n", unit.SelectedLocCodes.size(),
                forms.c_str(), static_cast<long long>(callsRead), result.rows.size());
    std::printf("report (gather + sheet + save)  %8.3f s  (gather %.3f s, sheet %.3f s, save %.3f s)\n", report,
                gathered, written, saved);
    std::printf("workbook                        %s\n", (scratch / "CallStats5.xlsx").string().c_str());
    if (compared) {
        std::printf("plain sqlite3_step loop         %8.3f s  (the same SELECTs on the same files, %lld rows)\n", loop,
                    static_cast<long long>(loopRows));
        std::printf("gather / loop                   %8.2fx\n", gathered / loop);
        std::printf("report / loop                   %8.2fx\n", report / loop);
    }
    return 0;
}
