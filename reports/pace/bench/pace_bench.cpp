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
// The data folder (default: under the system's temporary folder) is generated on
// the first run and kept for the next; the workbook is saved in its "out" folder.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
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

}  // namespace

int main(int argc, char** argv) {
    fs::path folder = fs::temp_directory_path() / "pace-bench";
    int hotels = 50, rows = 5000, report = 2;
    std::string forms = "sql";
    bench::Arguments args("pace_bench");
    args.option("--hotels", hotels).option("--rows", rows).option("--report", report).option("--forms", forms).folder(folder);
    args.parse(argc, argv);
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
    const core::Date newFrom = core::Date::fromYmd(kYear, 1, 1), newTo = core::Date::fromYmd(kYear, 6, 30);
    const auto start = Clock::now();
    PaceRun run(PaceShape::calendar12());
    PaceSheet sheet;
    if (report == 2) {
        RoomPaceOptions o;
        o.monthText = "01";
        o.startPeriod = 1;
        o.year = kYear;
        o.newFrom = newFrom;
        o.newTo = newTo;
        run = gatherRoomPace(unit, o, RoomPaceKind::WithNewBusiness, {}, log);
        sheet = roomPaceSheet(o, RoomPaceKind::WithNewBusiness, run);
    } else if (report == 5) {
        TwelveMonthOptions o;
        o.beginMonthText = o.paceMonthText = "06";
        o.beginMonth = o.paceMonth = 6;
        o.year = o.paceYear = kYear;
        o.lastYearActuals = true;
        o.newFrom = newFrom;
        o.newTo = newTo;
        run = gatherTwelveMonthPace(unit, o, {}, log);
        sheet = twelveMonthSheet(o);
    } else if (report == 6) {
        RoomPace6Options o;
        o.beginMonthText = "06";
        o.beginMonth = 6;
        o.year = kYear;
        o.newFrom = newFrom;
        o.newTo = newTo;
        run = gatherRoomPace6(unit, o, {}, log);
        sheet = roomPace6Sheet(o);
    } else {
        MonthToDateOptions o;
        o.beginMonthText = "06";
        o.beginMonth = 6;
        o.year = kYear;
        o.cutoff = core::Date::fromYmd(kYear, 6, 15);
        o.newFrom = newFrom;
        o.newTo = newTo;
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
        bench::PlainLoop loop;
        std::string hotel;
        for (const Sent& s : sent) {
            const fs::path db = (*unit.findHotel(s.code))[kHotelAliasPath];
            if (s.code != hotel) loop.run(db, "Select * From Hotels2 Order by LOCCODE");  // the connection's probe
            hotel = s.code;
            loop.run(db, s.statement);
        }
        const double plain = loop.seconds;
        std::printf("plain sqlite3_step loop         %8.3f s  (the same %zu SELECTs on the same files, %lld rows)\n",
                    plain, sent.size(), static_cast<long long>(loop.rows));
        std::printf("ratio                           %8.2fx\n", total / plain);
    }
    return 0;
}
