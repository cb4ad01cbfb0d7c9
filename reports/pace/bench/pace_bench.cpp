// The pace reports over a large data folder: the whole report (gathering every
// hotel, writing the sheet, saving the workbook) beside a plain sqlite3_step
// loop over the same SELECTs on the same table files.
//
//   pace_bench [folder] [--report 2|5|4|6] [--forms sql|xbase] [--hotels N] [--rows N]
//
//   --report 2   RoomPace2 with a new-business range; every hotel through SQL
//                (ADS hotels have SQL twins); compared with the plain loop
//   --report 5   RoomPace5 with a new-business range; --forms sql compares with
//                the plain loop, --forms xbase is timed alone
//   --report 4   RoomPace4 (xBase folders only), timed alone
//   --report 6   RoomPace6 with a new-business range (SQL form only); compared
//                with the plain loop
//
//   pace_bench --set SETFOLDER [--table]   reports 2, 5 and 6 on a benchmark set made already
//                (all_reports_bench), each best of three; --table prints the lines of its table
//
// The data folder (default: under the system's temporary folder) is generated on
// the first run and kept for the next; the workbook is saved in its "out" folder.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "reports/frame/catalogue.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/screen.h"
#include "reports/pace/month_to_date_pace.h"
#include "reports/pace/room_pace.h"
#include "reports/pace/room_pace6.h"
#include "reports/pace/twelve_month_pace.h"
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
using namespace reports::pace;

const core::Date kToday = core::Date::fromYmd(2024, 6, 30);
constexpr int kYear = 2024;

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "pace_bench: " << message << "\n";
    std::exit(2);
}

void generate(const fs::path& folder, int hotels, int rows, sample::FormsMode forms, bool twins) {
    sample::SetOptions o;
    o.seed = 31;
    o.hotels = hotels;
    o.scale = sample::Scale::fromRows(rows);
    o.today = kToday;
    o.forms = forms;
    o.sqlTwins = twins;
    bench::prepareDataSet(folder, o,
                          std::to_string(hotels) + " hotels with " + std::to_string(rows) + " rows per table");
}

struct Sent {
    std::string code, statement;
};

const core::Date kNewFrom = core::Date::fromYmd(kYear, 1, 1), kNewTo = core::Date::fromYmd(kYear, 6, 30);

RoomPaceOptions roomPaceOptions() {
    RoomPaceOptions o;
    o.monthText = "01";
    o.startPeriod = 1;
    o.year = kYear;
    o.newFrom = kNewFrom;
    o.newTo = kNewTo;
    return o;
}

TwelveMonthOptions twelveMonthOptions() {
    TwelveMonthOptions o;
    o.beginMonthText = o.paceMonthText = "06";
    o.beginMonth = o.paceMonth = 6;
    o.year = o.paceYear = kYear;
    o.lastYearActuals = true;
    o.newFrom = kNewFrom;
    o.newTo = kNewTo;
    return o;
}

RoomPace6Options roomPace6Options() {
    RoomPace6Options o;
    o.beginMonthText = "06";
    o.beginMonth = 6;
    o.year = kYear;
    o.newFrom = kNewFrom;
    o.newTo = kNewTo;
    return o;
}

// The statements a report sent, each hotel's after the connection's probe, through the plain loop.
bench::PlainLoop replay(const UnitState& unit, const std::vector<Sent>& sent) {
    bench::PlainLoop loop;
    std::string hotel;
    for (const Sent& s : sent) {
        const fs::path db = (*unit.findHotel(s.code))[kHotelAliasPath];
        if (s.code != hotel) loop.run(db, "Select * From Hotels2 Order by LOCCODE");
        hotel = s.code;
        loop.run(db, s.statement);
    }
    return loop;
}

// Reports 2, 5 and 6 on a benchmark set, measured for the table.
int runOnSet(const fs::path& set, bool table) {
    UnitState& unit = reportsUnit();
    unit.SqlPrefix = kReportsSqlPrefix;
    bench::selectAllHotels(unit, set);
    HeadlessScreen screen;
    ScreenOverride installed(screen);
    core::FixedClock clock(kToday);
    const fs::path out = set.parent_path() / "out";
    fs::create_directories(out);
    std::vector<Sent> sent;
    const SendLog log = [&](const std::string& code, const std::string& st) { sent.push_back({code, st}); };
    const RoomPaceOptions pace2 = roomPaceOptions();
    const TwelveMonthOptions pace5 = twelveMonthOptions();
    const RoomPace6Options pace6 = roomPace6Options();
    std::optional<PaceRun> run;
    auto loop = [&] { return replay(unit, sent).rows; };
    auto write = [&](const PaceSheet& sheet) {
        return [&, sheet](wb::Application& app) {
            ExcelOutput output(app);
            writePaceSheet(output.sheet(), sheet, run->hotels, &run->company);
        };
    };
    constexpr RoomPaceKind kind = RoomPaceKind::WithNewBusiness;
    const bench::ReportWays reports[] = {
        {"RoomPace2 (with new business)", [&] { sent.clear(), run = gatherRoomPace(unit, pace2, kind, {}, log); }, {},
         loop, [&](wb::Application& app) { write(roomPaceSheet(pace2, kind, *run))(app); }},
        {"RoomPace5 (twelve months)", [&] { sent.clear(), run = gatherTwelveMonthPace(unit, pace5, {}, log); }, {},
         loop, write(twelveMonthSheet(pace5))},
        {"RoomPace6 (24 months)", [&] { sent.clear(), run = gatherRoomPace6(unit, pace6, {}, log); }, {}, loop,
         write(roomPace6Sheet(pace6))},
    };
    for (const bench::ReportWays& ways : reports) {
        const bench::TableRow row = bench::measure(ways, screen, out);
        if (table) bench::printTableRow(row);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder = fs::temp_directory_path() / "pace-bench";
    int hotels = 50, rows = 5000, report = 2;
    std::string forms = "sql";
    fs::path set;
    bool table = false;
    bench::Arguments args("pace_bench");
    args.option("--hotels", hotels).option("--rows", rows).option("--report", report).option("--forms", forms).folder(folder);
    args.option("--set", set).flag("--table", table);
    args.parse(argc, argv);
    if (!set.empty()) return runOnSet(set, table);
    if (report != 2 && report != 4 && report != 5 && report != 6) fail("--report takes 2, 4, 5 or 6");
    args.requireOneOf("--forms", forms, {"sql", "xbase"});
    if (report == 2) forms = "sql";
    if (report == 4) forms = "xbase";
    if (report == 6) forms = "sql";
    const bool twins = report == 2;
    const std::string name = (twins ? "twins" : forms) + "-" + std::to_string(hotels) + "x" + std::to_string(rows);
    const fs::path data = folder / name;
    generate(data, hotels, rows,
                 twins ? sample::FormsMode::Mixed : forms == "sql" ? sample::FormsMode::Sql : sample::FormsMode::Xbase,
                 twins);

    UnitState& unit = reportsUnit();
    unit.SqlPrefix = kReportsSqlPrefix;
    bench::selectAllHotels(unit, data);
    const fs::path scratch = folder / "out";
    fs::create_directories(scratch);
    HeadlessScreen screen;
    ScreenOverride installed(screen);
    wb::Application app;
    core::FixedClock clock(kToday);

    std::vector<Sent> sent;
    const SendLog log = [&](const std::string& code, const std::string& st) { sent.push_back({code, st}); };
    const auto start = Clock::now();
    PaceRun run(PaceShape::calendar12());
    PaceSheet sheet;
    if (report == 2) {
        const RoomPaceOptions o = roomPaceOptions();
        run = gatherRoomPace(unit, o, RoomPaceKind::WithNewBusiness, {}, log);
        sheet = roomPaceSheet(o, RoomPaceKind::WithNewBusiness, run);
    } else if (report == 5) {
        const TwelveMonthOptions o = twelveMonthOptions();
        run = gatherTwelveMonthPace(unit, o, {}, log);
        sheet = twelveMonthSheet(o);
    } else if (report == 6) {
        const RoomPace6Options o = roomPace6Options();
        run = gatherRoomPace6(unit, o, {}, log);
        sheet = roomPace6Sheet(o);
    } else {
        MonthToDateOptions o;
        o.beginMonthText = "06";
        o.beginMonth = 6;
        o.year = kYear;
        o.cutoff = core::Date::fromYmd(kYear, 6, 15);
        o.newFrom = kNewFrom;
        o.newTo = kNewTo;
        run = gatherMonthToDatePace(unit, o);
        sheet = monthToDateSheet(o);
    }
    const double gathered = secondsSince(start);
    const auto sheetStart = Clock::now();
    ExcelOutput out(app);
    writePaceSheet(out.sheet(), sheet, run.hotels, &run.company);
    const double written = secondsSince(sheetStart);
    const auto saveStart = Clock::now();
    const fs::path book = scratch / ("RoomPace" + std::to_string(report) + "-" + forms + ".xlsx");
    out.workbook().saveAs(book);
    const double saved = secondsSince(saveStart);
    const double total = secondsSince(start);
    if (!screen.errors().empty()) fail("the report failed: " + screen.errors().front());

    std::printf("RoomPace%d, %zu hotels (%s form), %lld rooms on the books\n", report, run.hotels.size(),
                forms.c_str(), static_cast<long long>(run.company.onBooks.totalRooms()));
    std::printf("report (gather + sheet + save)  %8.3f s  (gather %.3f s, sheet %.3f s, save %.3f s)\n", total,
                gathered, written, saved);
    std::printf("workbook                        %s\n", book.string().c_str());
    if (forms == "sql") {
        const bench::PlainLoop loop = replay(unit, sent);
        const double plain = loop.seconds;
        std::printf("plain sqlite3_step loop         %8.3f s  (the same %zu SELECTs on the same files, %lld rows)\n",
                    plain, sent.size(), static_cast<long long>(loop.rows));
        std::printf("ratio                           %8.2fx\n", total / plain);
    }
    return 0;
}
