// The annual group report and the consumption report over a large data folder:
// the whole report (gathering every hotel, writing the sheet, saving the
// workbook) beside a plain SQLite loop that runs the same SELECTs on the same
// table files and reads every column of every row by its type.
//
//   annual_bench [folder] [--hotels N] [--nights N] [--forms sql|xbase]
//                [--report annual|consumption] [--year YYYY] [--separate] [--by-name]
//   annual_bench --data DATAFOLDER      an existing data folder (the demo's, say)
//   annual_bench --set SETFOLDER [--table]   both reports on a benchmark set made already
//                                       (all_reports_bench), each best of three; --table prints
//                                       the lines of its table
//
// The data folder (default: a folder under the system's temporary folder) is
// generated on the first run and kept. The year defaults to the one holding
// most DAILYRM rows (the SQL form; the generator's current year for xBase). The
// xBase form is timed without a comparison.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/sql/database.h"
#include "reports/annual/annual_gathering.h"
#include "reports/annual/annual_report.h"
#include "reports/annual/annual_sheet.h"
#include "reports/annual/consumption_report.h"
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
using namespace reports::annual;

const core::Date kToday = core::Date::fromYmd(2024, 6, 30);

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "annual_bench: " << message << "\n";
    std::exit(2);
}

// The statements of one hotel after the connection's probe, as the report sends them.
std::vector<std::string> statementsOf(const std::string& prefix, const std::string& code, bool multi,
                                      const std::string& report, int year) {
    if (report == "annual") {
        BlockScope scope{calendarMonths(year), "", multi, code};
        return {roomBlockStatement(prefix, scope), budgetStatement(prefix, yearText(year), scope)};
    }
    const Periods months = calendarMonths(year);
    ConsumptionScope scope{{months.start[1], months.end[kPeriods]}, StatusRestriction::None, multi, code};
    return {"Select * From ACCTCAL", blockStatement(prefix, scope), "Select * From Mastper",
            goalStatement(yearText(year), scope)};
}

double plainLoop(const UnitState& unit, const std::string& report, int year, int64_t& rows) {
    bench::PlainLoop loop;
    loop.runHotels(unit, [&](const std::string& code, bool multi) {
        return statementsOf(unit.SqlPrefix, code, multi, report, year);
    });
    rows = loop.rows;
    return loop.seconds;
}

// The year of most DAILYRM rows.
int busiestYear(const UnitState& unit) {
    std::map<int, int64_t> byYear;
    for (const THotelEntry& e : unit.HotelList) {
        if (e[kHotelAliasPath].empty()) continue;
        const char* perYear = "select substr(trans_date, 1, 4) as Y, count(*) as N From DailyRm group by Y";
        const sql::RecordSet years = sql::Database(e[kHotelAliasPath]).query(perYear);
        for (size_t i = 0; i < years.rows.size(); ++i)
            byYear[static_cast<int>(years.rows.value(i, 0).toInt())] += years.rows.value(i, 1).toInt();
    }
    int best = kToday.year() - 1;
    for (const auto& [year, rows] : byYear)
        if (rows > byYear[best]) best = year;
    return best;
}

// The annual and consumption reports on a benchmark set, measured for the table.
int runOnSet(const fs::path& set, bool table) {
    core::FixedClock clock(kToday);
    UnitState& unit = reportsUnit();
    unit.SqlPrefix = kReportsSqlPrefix;
    bench::selectAllHotels(unit, set);
    const int year = busiestYear(unit);
    HeadlessScreen screen;
    ScreenOverride installed(screen);
    const fs::path out = set.parent_path() / "out";
    fs::create_directories(out);
    AnnualOptions annual;
    annual.year = year;
    ConsumptionOptions consumption;
    consumption.year = year;
    auto loopRows = [&](const char* report) {
        int64_t rows = 0;
        plainLoop(unit, report, year, rows);
        return rows;
    };
    std::optional<AnnualData> annualData;
    std::optional<ConsumptionTable> consumptionTable;
    const bench::ReportWays reports[] = {
        {"AnnualRep (busiest year)", [&] { annualData = gatherAnnual(unit, annual); }, {},
         [&] { return loopRows("annual"); },
         [&](wb::Application& app) {
             ExcelOutput sheet(app);
             writeAnnualSheet(sheet.sheet(), *annualData, annual);
         }},
        {"ConsumptionvsGoals (busiest year)", [&] { consumptionTable = gatherConsumption(unit, consumption); }, {},
         [&] { return loopRows("consumption"); },
         [&](wb::Application& app) {
             ExcelOutput sheet(app);
             writeConsumptionSheet(sheet.sheet(), *consumptionTable, consumption);
         }},
    };
    for (const bench::ReportWays& ways : reports) {
        const bench::TableRow row = bench::measure(ways, screen, out);
        if (table) bench::printTableRow(row);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder = fs::temp_directory_path() / "annual-bench";
    int hotels = 50, nights = 10'000, year = 0;
    std::string forms = "sql", report = "annual";
    fs::path given;
    bool separate = false, byName = false, table = false;
    fs::path set;
    bench::Arguments args("annual_bench");
    args.option("--hotels", hotels).option("--nights", nights).option("--forms", forms).option("--report", report).option("--year", year).option("--data", given).flag("--separate", separate).flag("--by-name", byName).folder(folder);
    args.option("--set", set).flag("--table", table);
    args.parse(argc, argv);
    if (!set.empty()) return runOnSet(set, table);
    args.requireOneOf("--forms", forms, {"sql", "xbase"});
    args.requireOneOf("--report", report, {"annual", "consumption"});
    if (!given.empty()) folder = given.parent_path();
    const fs::path data =
        given.empty() ? folder / (forms + "-" + std::to_string(hotels) + "x" + std::to_string(nights)) : given;
    if (given.empty()) {
        sample::SetOptions o;
        o.seed = 17;
        o.hotels = hotels;
        o.scale = sample::Scale::fromRows(200);
        o.scale.roomNights = nights;
        o.today = kToday;
        o.forms = forms == "sql" ? sample::FormsMode::Sql : sample::FormsMode::Xbase;
        bench::prepareDataSet(data, o,
                              std::to_string(hotels) + " hotels with " + std::to_string(nights) + " room nights each");
    }

    // A generated folder is dated by its generator; a given one runs on today's date.
    std::optional<core::FixedClock> clock;
    if (given.empty()) clock.emplace(kToday);
    const int thisYear = core::today().year();
    UnitState& unit = reportsUnit();
    unit.SqlPrefix = kReportsSqlPrefix;
    bench::selectAllHotels(unit, data);
    if (year == 0) year = forms == "sql" && given.empty() ? busiestYear(unit) : thisYear;
    const fs::path scratch = folder / "out";
    fs::create_directories(scratch);

    HeadlessScreen screen;
    ScreenOverride installed(screen);
    wb::Application app;
    const auto start = Clock::now();
    double gathered = 0, written = 0;
    size_t rowCount = 0;
    ExcelOutput out(app);
    if (report == "annual") {
        AnnualOptions o;
        o.year = year;
        o.separateLayout = separate;
        o.sortByName = byName;
        const AnnualData d = gatherAnnual(unit, o);
        gathered = secondsSince(start);
        writeAnnualSheet(out.sheet(), d, o);
        rowCount = d.rows.size();
    } else {
        ConsumptionOptions o;
        o.year = year;
        const ConsumptionTable t = gatherConsumption(unit, o);
        gathered = secondsSince(start);
        writeConsumptionSheet(out.sheet(), t, o);
        rowCount = t.rows().size();
    }
    written = secondsSince(start) - gathered;
    const auto saveStart = Clock::now();
    const fs::path book = scratch / (report + (separate ? "-separate" : "") + (byName ? "-by-name" : "") + ".xlsx");
    out.workbook().saveAs(book);
    const double saved = secondsSince(saveStart);
    const double total = secondsSince(start);
    if (!screen.errors().empty() || !screen.messages().empty()) fail("the report showed: " + screen.events.front().text);

    std::printf("%s report, %zu hotels (%s form), year %d, %zu rows\n", report.c_str(), unit.SelectedLocCodes.size(),
                forms.c_str(), year, rowCount);
    std::printf("report (gather + sheet + save)  %8.3f s  (gather %.3f s, sheet %.3f s, save %.3f s)\n", total,
                gathered, written, saved);
    std::printf("workbook                        %s\n", book.string().c_str());
    if (forms == "sql" && given.empty()) {
        int64_t rows = 0;
        const double loop = plainLoop(unit, report, year, rows);
        std::printf("plain SQLite loop               %8.3f s  (%lld rows, the same SELECTs on the same files)\n", loop,
                    static_cast<long long>(rows));
        std::printf("ratio (gather / loop)           %8.2fx\n", gathered / loop);
        std::printf("ratio (report / loop)           %8.2fx\n", total / loop);
    }
    return 0;
}
