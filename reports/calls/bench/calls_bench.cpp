// The sales call statistics over a large data folder: the whole report
// (gathering every hotel, writing the sheet, saving the workbook) beside the
// sqlite3 command-line tool running the same SELECTs on the same table files.
//
//   calls_bench [folder] [--hotels N] [--calls N] [--forms sql|xbase]
//   calls_bench --data DATAFOLDER      an existing data folder (the demo's, say)
//
// The data folder (default: a folder under the system's temporary folder) is
// generated on the first run and kept for the next. The workbook is saved in
// the folder's "out" (the data folder's parent with --data). The SQL form (the default)
// is the one sqlite3 can read; the xBase form is timed without a comparison.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/xbase/table.h"
#include "reports/calls/call_stats_report.h"
#include "reports/calls/call_stats_sheet.h"
#include "reports/frame/catalogue.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/screen.h"
#include "tools/sample-data/sample_set.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using namespace reports;

const core::Date kToday = core::Date::fromYmd(2024, 6, 30);

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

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
    std::cout << "Generating " << hotels << " hotels with " << calls << " calls each in " << folder << " ...\n";
    const sample::SampleSet set = sample::generateSet(folder, o);
    std::cout << "Generated " << set.rows << " rows in " << set.seconds << " s\n";
}

// The hotel list and the call types of the data folder, every hotel and type selected.
void selectAll(UnitState& unit, const fs::path& folder) {
    xbase::Table hotels(folder.string(), "HOTELS.DBF");
    hotels.open();
    unit.HotelList = readHotelsDbf(hotels).entries;
    for (const THotelEntry& e : unit.HotelList) unit.SelectedLocCodes.push_back(e.code());
    xbase::Table codes(folder.string(), "CALLCODE.DBF");
    codes.open();
    for (codes.first(); !codes.eof(); codes.next()) {
        unit.SelectedCallCodes.push_back(codes["SALE_CODE"].asString());
        unit.SelectedCallDescriptions.push_back(codes["SALE_DESC"].asString());
    }
}

// One sqlite3 run over a script that opens each hotel's table files in turn.
double sqliteCli(const UnitState& unit, const fs::path& scratch, DateRange range) {
    const fs::path script = scratch / "selects.sql";
    {
        std::ofstream out(script);
        // The engine's DATE 'yyyy-mm-dd' literals compare the stored texts.
        const std::string calls = "select * From SaleCall Where (\"date\" >= '" + core::isoDate(range.from) +
                                  "') AND (\"date\" <= '" + core::isoDate(range.to) + "');";
        for (const THotelEntry& e : unit.HotelList) {
            const fs::path db = e[kHotelAliasPath];
            auto open = [&](const char* table) {
                out << ".open '" << (db / (std::string(table) + ".va1")).string() << "'\n";
            };
            open("CALLGOAL");
            out << "select * From CallGoal Order By SALES_ID, HOT_CODE;\n";
            open("SALECODE");
            out << "select * From SaleCode;\n";
            open("MASTPER");
            out << "select * From MastPer;\n";
            open("SALECALL");
            out << calls << "\n";
        }
    }
    const std::string cmd = "sqlite3 < '" + script.string() + "' > /dev/null";
    const auto start = Clock::now();
    if (std::system(cmd.c_str()) != 0) fail("the sqlite3 command-line tool failed (apt-get install sqlite3)");
    return secondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder = fs::temp_directory_path() / "calls-bench";
    int hotels = 50, calls = 100'000;
    std::string forms = "sql";
    fs::path given;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) fail(a + " needs a value");
            return argv[++i];
        };
        if (a == "--hotels")
            hotels = std::atoi(next().c_str());
        else if (a == "--calls")
            calls = std::atoi(next().c_str());
        else if (a == "--forms")
            forms = next();
        else if (a == "--data")
            given = next();
        else if (a.rfind("--", 0) == 0)
            fail("unknown option " + a);
        else
            folder = a;
    }
    if (forms != "sql" && forms != "xbase") fail("--forms takes sql or xbase");
    if (!given.empty()) folder = given.parent_path();
    const fs::path data =
        given.empty() ? folder / (forms + "-" + std::to_string(hotels) + "x" + std::to_string(calls)) : given;
    if (given.empty() && !fs::exists(data))
        generate(data, hotels, calls, forms == "sql" ? sample::FormsMode::Sql : sample::FormsMode::Xbase);

    UnitState& unit = reportsUnit();
    unit.SqlPrefix = kReportsSqlPrefix;
    selectAll(unit, data);
    calls::CallStatsOptions options;
    options.from = kToday.addDays(-729);  // every generated call
    options.to = kToday;
    const fs::path scratch = folder / "out";
    fs::create_directories(scratch);

    HeadlessScreen screen;
    ScreenOverride installed(screen);
    wb::Application app;
    // The steps of CallStats5, timed one by one: gathering, the sheet, saving.
    const auto start = Clock::now();
    const calls::CallStatsResult result = calls::gatherCallStats(unit, options, calls::kAllCalls, "CallStats5");
    const double gathered = secondsSince(start);
    const auto sheetStart = Clock::now();
    ExcelOutput out(app);
    calls::writeCallStatsSheet(out.sheet(), result, options, unit);
    const double written = secondsSince(sheetStart);
    const auto saveStart = Clock::now();
    out.workbook().saveAs(scratch / "CallStats5.xlsx");
    const double saved = secondsSince(saveStart);
    const double report = secondsSince(start);
    if (!screen.errors().empty() || !screen.messages().empty())
        fail("the report showed: " + screen.events.front().text);

    int64_t callsRead = 0;
    for (const auto& t : result.personTotals) callsRead += t.AllCalls;
    std::printf("%zu hotels (%s form), %lld calls in the range, %zu rows\n", unit.SelectedLocCodes.size(),
                forms.c_str(), static_cast<long long>(callsRead), result.rows.size());
    std::printf("report (gather + sheet + save)  %8.3f s  (gather %.3f s, sheet %.3f s, save %.3f s)\n", report,
                gathered, written, saved);
    std::printf("workbook                        %s\n", (scratch / "CallStats5.xlsx").string().c_str());
    if (forms == "sql" && given.empty()) {
        const double cli = sqliteCli(unit, scratch, options.range());
        std::printf("sqlite3 command-line tool       %8.3f s  (the same SELECTs on the same files)\n", cli);
        std::printf("ratio                           %8.2fx\n", report / cli);
    }
    return 0;
}
