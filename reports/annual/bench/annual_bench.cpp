// The annual group report and the consumption report over a large data folder:
// the whole report (gathering every hotel, writing the sheet, saving the
// workbook) beside a plain SQLite loop that runs the same SELECTs on the same
// table files and reads every column of every row by its type.
//
//   annual_bench [folder] [--hotels N] [--nights N] [--forms sql|xbase]
//                [--report annual|consumption] [--year YYYY] [--separate] [--by-name]
//   annual_bench --data DATAFOLDER      an existing data folder (the demo's, say)
//
// The data folder (default: a folder under the system's temporary folder) is
// generated on the first run and kept. The year defaults to the one holding
// most DAILYRM rows (the SQL form; the generator's current year for xBase). The
// xBase form is timed without a comparison.

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/sql/statement_text.h"
#include "platform/xbase/table.h"
#include "reports/annual/annual_gathering.h"
#include "reports/annual/annual_report.h"
#include "reports/annual/annual_sheet.h"
#include "reports/annual/consumption_report.h"
#include "reports/frame/catalogue.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/screen.h"
#include "tools/sample-data/sample_set.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using namespace reports;
using namespace reports::annual;

const core::Date kToday = core::Date::fromYmd(2024, 6, 30);

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "annual_bench: " << message << "\n";
    std::exit(2);
}

// A statement on one table file.
struct Select {
    fs::path file;
    std::string text;
};

// Rows read; every column read by its type.
int64_t stepThrough(const Select& s, std::map<int, int64_t>* rowsByYear = nullptr) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(s.file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) fail("cannot open " + s.file.string());
    const sql::RequestText request = sql::parseRequestText(s.text);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, request.statements.at(0).sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        fail(std::string(sqlite3_errmsg(db)) + " in " + s.text);
    int64_t rows = 0, sink = 0;
    const int columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER: sink += sqlite3_column_int64(st, c); break;
                case SQLITE_FLOAT: sink += static_cast<int64_t>(sqlite3_column_double(st, c)); break;
                case SQLITE_TEXT: sink += sqlite3_column_bytes(st, c) + (sqlite3_column_text(st, c) ? 1 : 0); break;
                case SQLITE_BLOB: sink += sqlite3_column_bytes(st, c); break;
                default: break;
            }
        }
        if (rowsByYear) {
            const unsigned char* day = sqlite3_column_text(st, 0);
            if (day) ++(*rowsByYear)[std::atoi(reinterpret_cast<const char*>(day))];
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return sink == -1 ? -1 : rows;
}

fs::path tableFile(const THotelEntry& e, const char* table) {
    return fs::path(e[kHotelAliasPath]) / (std::string(table) + ".va1");
}

// The statements of one hotel, as the report sends them.
std::vector<Select> statementsOf(const UnitState& unit, const THotelEntry& e, const std::string& report, int year) {
    std::vector<Select> out = {{tableFile(e, "HOTELS2"), "Select * From Hotels2 Order by LOCCODE"}};
    const bool multi = stepThrough(out.front()) >= 2;
    if (report == "annual") {
        BlockScope scope{calendarMonths(year), "", multi, e.code()};
        out.push_back({tableFile(e, "DAILYRM"), roomBlockStatement(unit.SqlPrefix, scope)});
        out.push_back({tableFile(e, "SGBUD"), budgetStatement(unit.SqlPrefix, yearText(year), scope)});
        return out;
    }
    const Periods months = calendarMonths(year);
    ConsumptionScope scope{{months.start[1], months.end[kPeriods]}, StatusRestriction::None, multi, e.code()};
    out.push_back({tableFile(e, "ACCTCAL"), "Select * From ACCTCAL"});
    out.push_back({tableFile(e, "DAILYRM"), blockStatement(unit.SqlPrefix, scope)});
    out.push_back({tableFile(e, "MASTPER"), "Select * From Mastper"});
    out.push_back({tableFile(e, "CGOALS"), goalStatement(yearText(year), scope)});
    return out;
}

double plainLoop(const UnitState& unit, const std::string& report, int year, int64_t& rows) {
    const auto start = Clock::now();
    rows = 0;
    for (const THotelEntry& e : unit.HotelList)
        for (const Select& s : statementsOf(unit, e, report, year)) rows += stepThrough(s);
    return secondsSince(start);
}

// The year of most DAILYRM rows.
int busiestYear(const UnitState& unit) {
    std::map<int, int64_t> byYear;
    for (const THotelEntry& e : unit.HotelList)
        if (!e[kHotelAliasPath].empty()) stepThrough({tableFile(e, "DAILYRM"), "select trans_date From DailyRm"}, &byYear);
    int best = kToday.year() - 1;
    for (const auto& [year, rows] : byYear)
        if (rows > byYear[best]) best = year;
    return best;
}

void selectAll(UnitState& unit, const fs::path& folder) {
    xbase::Table hotels(folder.string(), "HOTELS.DBF");
    hotels.open();
    unit.HotelList = readHotelsDbf(hotels).entries;
    for (const THotelEntry& e : unit.HotelList) unit.SelectedLocCodes.push_back(e.code());
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder = fs::temp_directory_path() / "annual-bench";
    int hotels = 50, nights = 10'000, year = 0;
    std::string forms = "sql", report = "annual";
    fs::path given;
    bool separate = false, byName = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) fail(a + " needs a value");
            return argv[++i];
        };
        if (a == "--hotels") hotels = std::atoi(next().c_str());
        else if (a == "--nights") nights = std::atoi(next().c_str());
        else if (a == "--forms") forms = next();
        else if (a == "--report") report = next();
        else if (a == "--year") year = std::atoi(next().c_str());
        else if (a == "--data") given = next();
        else if (a == "--separate") separate = true;
        else if (a == "--by-name") byName = true;
        else if (a.rfind("--", 0) == 0) fail("unknown option " + a);
        else folder = a;
    }
    if (forms != "sql" && forms != "xbase") fail("--forms takes sql or xbase");
    if (report != "annual" && report != "consumption") fail("--report takes annual or consumption");
    if (!given.empty()) folder = given.parent_path();
    const fs::path data =
        given.empty() ? folder / (forms + "-" + std::to_string(hotels) + "x" + std::to_string(nights)) : given;
    if (!fs::exists(data)) {
        sample::SetOptions o;
        o.seed = 17;
        o.hotels = hotels;
        o.scale = sample::Scale::fromRows(200);
        o.scale.roomNights = nights;
        o.today = kToday;
        o.forms = forms == "sql" ? sample::FormsMode::Sql : sample::FormsMode::Xbase;
        std::cout << "Generating " << hotels << " hotels with " << nights << " room nights each in " << data << " ...\n";
        const sample::SampleSet set = sample::generateSet(data, o);
        std::cout << "Generated " << set.rows << " rows in " << set.seconds << " s\n";
    }

    // A generated folder is dated by its generator; a given one runs on today's date.
    std::optional<core::FixedClock> clock;
    if (given.empty()) clock.emplace(kToday);
    const int thisYear = core::today().year();
    UnitState& unit = reportsUnit();
    unit.SqlPrefix = kReportsSqlPrefix;
    selectAll(unit, data);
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
