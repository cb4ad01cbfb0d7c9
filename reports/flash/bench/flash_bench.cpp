// The sales results flash report over a large data folder: the whole report
// (gathering every hotel, writing the sheet, saving the workbook) beside a
// plain SQLite loop that steps through the same SELECTs on the same table
// files, reading every column by its type.
//
//   flash_bench [folder] [--hotels N] [--rows N] [--forms sql|xbase]
//   flash_bench --set SETFOLDER [--table]   FlashRep1 on a benchmark set made already
//                                      (all_reports_bench); --table prints the lines of its table
//
// The data folder (default: a folder under the system's temporary folder) is
// generated on the first run and kept for the next: N calls, room nights and
// tracking rows per hotel. The SQL form runs FlashRep1 (transient and catering
// included); the xBase form runs FlashRep2, timed alone.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "reports/flash/flash_report.h"
#include "reports/flash/flash_sheet.h"
#include "reports/flash/flash_statements.h"
#include "reports/frame/catalogue.h"
#include "reports/frame/excel/excel_output.h"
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
using namespace reports::flash;

const core::Date kToday = core::Date::fromYmd(2024, 6, 30);

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "flash_bench: " << message << "\n";
    std::exit(2);
}

void generate(const fs::path& folder, int hotels, int rows, sample::FormsMode forms) {
    sample::SetOptions o;
    o.seed = 23;
    o.hotels = hotels;
    o.scale = sample::Scale::fromRows(rows);
    o.scale.accounts = 400;
    o.today = kToday;
    o.forms = forms;
    bench::prepareDataSet(folder, o,
                          std::to_string(hotels) + " hotels with " + std::to_string(rows) + " rows per table");
}

// FlashRep1's statements to one hotel's database after the HOTELS2 probe.
std::vector<std::string> hotelStatements(const std::string& prefix, const FlashOptions& o, const FlashPeriod& p,
                                         const std::string& code, bool multi) {
    const HotelRestriction only = multi ? HotelRestriction(code) : std::nullopt;
    const DateRange actuals{p.first, actualsEnd(p, o)};
    return {kSystemStatement,
            callGoalStatement(prefix),
            saleCodeStatement(prefix),
            mastPerStatement(prefix),
            saleCallStatement(prefix, p),
            groupsStatement(prefix, p, o.status, only),
            chgLogStatement(prefix, actuals, only),
            dailyRmStatement(prefix, actuals, only),
            salesStatement(prefix, actuals, only),
            goalStatement(prefix, "CGoals", p, only),
            goalStatement(prefix, "PGoals", p, only),
            newAccountsStatement(prefix, p),
            newContactsStatement(prefix, p),
            accountLookupStatement(prefix)};
}

double sqliteLoop(const UnitState& unit, const FlashOptions& o, const FlashPeriod& p, int64_t& rows) {
    bench::PlainLoop loop;
    loop.runHotels(unit, [&](const std::string& code, bool multi) {
        return hotelStatements(unit.SqlPrefix, o, p, code, multi);
    });
    rows = loop.rows;
    return loop.seconds;
}

// Two years up to the generator's today, every status, transient and catering.
FlashOptions twoYears() {
    FlashOptions o;
    o.beginMonth = "07";
    o.beginYear = 2022;
    o.endMonth = "06";
    o.endYear = 2024;
    o.status = {true, true, true};
    o.transient = true;
    o.catering = true;
    return o;
}

FlashSheetOptions sheetOptions(const FlashOptions& o, bool sqlForm = true) {
    return {o.status, o.catering, sqlForm && o.transient, o.hidePoints, o.removeFormatting, o.callTotalsHeadingOff};
}

// FlashRep1 on a benchmark set, measured for the table.
int measureOnSet(UnitState& unit, const FlashOptions& o, HeadlessScreen& screen, const fs::path& set, bool table) {
    const fs::path out = set.parent_path() / "out";
    fs::create_directories(out);
    FlashResult result;
    const bench::ReportWays ways{"FlashRep1 (two years)", [&] { result = gatherFlashRep1(unit, o); }, {},
                                 [&] {
                                     int64_t rows = 0;
                                     sqliteLoop(unit, o, result.period, rows);
                                     return rows;
                                 },
                                 [&](wb::Application& app) {
                                     ExcelOutput output(app);
                                     writeFlashSheet(output, result.grid, result.period, sheetOptions(o),
                                                     kFlashRep1Style);
                                 }};
    const bench::TableRow row = bench::measure(ways, screen, out);
    if (table) bench::printTableRow(row);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder = fs::temp_directory_path() / "flash-bench";
    int hotels = 50, rows = 100'000;
    std::string forms = "sql";
    fs::path set;
    bool table = false;
    bench::Arguments args("flash_bench");
    args.option("--hotels", hotels).option("--rows", rows).option("--forms", forms).folder(folder);
    args.option("--set", set).flag("--table", table);
    args.parse(argc, argv);
    args.requireOneOf("--forms", forms, {"sql", "xbase"});
    const bool sqlForm = forms == "sql" || !set.empty();
    const fs::path data = set.empty() ? folder / (forms + "-" + std::to_string(hotels) + "x" + std::to_string(rows)) : set;
    if (set.empty()) generate(data, hotels, rows, sqlForm ? sample::FormsMode::Sql : sample::FormsMode::Xbase);

    UnitState& unit = reportsUnit();
    unit.SqlPrefix = kReportsSqlPrefix;
    bench::selectAllHotels(unit, data, true);
    const FlashOptions o = twoYears();

    HeadlessScreen screen;
    ScreenOverride installed(screen);
    if (!set.empty()) return measureOnSet(unit, o, screen, set, table);
    wb::Application app;
    const fs::path out = folder / "out";
    fs::create_directories(out);
    const auto start = Clock::now();
    const FlashResult result = sqlForm ? gatherFlashRep1(unit, o) : gatherFlashRep2(unit, o);
    const double gathered = secondsSince(start);
    const auto sheetStart = Clock::now();
    ExcelOutput output(app);
    writeFlashSheet(output, result.grid, result.period, sheetOptions(o, sqlForm), sqlForm ? kFlashRep1Style : kFlashRep2Style);
    const double written = secondsSince(sheetStart);
    const auto saveStart = Clock::now();
    const fs::path book = out / (sqlForm ? "FlashRep1.xlsx" : "FlashRep2.xlsx");
    output.workbook().saveAs(book);
    const double saved = secondsSince(saveStart);
    const double report = secondsSince(start);
    if (!screen.errors().empty() || !screen.messages().empty())
        fail("the report showed: " + screen.events.front().text);

    std::printf("%zu hotels (%s form), %d rows per table, %zu work-table rows\n", unit.SelectedLocCodes.size(),
                forms.c_str(), rows, result.grid.size());
    std::printf("report (gather + sheet + save)  %8.3f s  (gather %.3f s, sheet %.3f s, save %.3f s)\n", report,
                gathered, written, saved);
    std::printf("workbook                        %s\n", book.string().c_str());
    if (sqlForm) {
        int64_t stepped = 0;
        const double loop = sqliteLoop(unit, o, result.period, stepped);
        std::printf("plain sqlite3_step loop         %8.3f s  (the same SELECTs on the same files, %lld rows)\n", loop,
                    static_cast<long long>(stepped));
        std::printf("ratio (gather / loop)           %8.2fx\n", gathered / loop);
        std::printf("ratio (whole report / loop)     %8.2fx\n", report / loop);
    }
    return 0;
}
