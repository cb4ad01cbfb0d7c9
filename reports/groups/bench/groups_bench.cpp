// The new groups report and the room allotment variance report (with the
// calendar rebuild) over a large generated data folder, each timed whole
// beside a plain loop over the same data: sqlite3_step through the same
// SELECTs on the same table files for the new groups, a plain platform/xbase
// scan of the same DAILYRM and AUTH_TOT files for the variance report.
//
//   groups_bench [folder] [--hotels N] [--nights N]
//   groups_bench --data DATAFOLDER     the reports on an existing data folder (the
//                                      demo's, say); the workbooks land in DATAFOLDER/../out
//
// The data folder (default: under the system's temporary folder) is generated
// on the first run and kept: every hotel keeps xBase tables and an SQL twin.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/workbook/workbook.h"
#include "platform/xbase/table.h"
#include "reports/frame/catalogue.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/screen.h"
#include "reports/groups/allotment_variance.h"
#include "reports/groups/lost_business.h"
#include "reports/groups/new_groups_report.h"
#include "reports/groups/new_groups_sheet.h"
#include "reports/groups/new_groups_statements.h"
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
using namespace reports::groups;

const core::Date kToday = core::Date::fromYmd(2024, 6, 30);

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "groups_bench: " << message << "\n";
    std::exit(2);
}

// Every field of every record of a table, read by its type.
int64_t scan(const std::string& folder, const char* table) {
    xbase::Table t(folder, table);
    t.setReadOnly(true);
    t.open();
    int64_t checksum = 0;
    const int fields = t.fieldCount();
    for (t.first(); !t.eof(); t.next())
        for (int i = 0; i < fields; ++i) {
            const core::Value v = t.value(i);
            if (v.isNumber()) checksum += v.toInt();
            else if (v.isString()) checksum += static_cast<int64_t>(v.toString().size());
            else if (v.isDate()) checksum += v.toDate().days();
        }
    return checksum;
}

// The first report form's unit with every hotel of the data folder's list ticked.
UnitState& everyHotelOf(const fs::path& data) {
    UnitState& unit = reportsUnit();
    unit.SqlPrefix = kReportsSqlPrefix;
    bench::selectAllHotels(unit, data);
    return unit;
}

// The reports a user runs from the menus, on every hotel of an existing data
// folder, each workbook saved for a look.
int runOnDataFolder(const fs::path& data) {
    UnitState& unit = everyHotelOf(data);
    const fs::path out = data.parent_path() / "out";
    fs::create_directories(out);
    HeadlessScreen screen;
    ScreenOverride installed(screen);
    wb::Application app;

    const core::Date today = core::today();
    NewGroupsOptions grouped;
    grouped.bookedFrom = today.addDays(-365);
    grouped.bookedTo = today;
    NewGroupsOptions accounts = grouped;
    accounts.order = GroupOrder::AccountOnly;
    accounts.netRooms = false;
    accounts.contactInfo = true;
    LostBusinessOptions lost;
    lost.from = today.addDays(-365);
    lost.to = today;
    const std::pair<const char*, std::function<void()>> runs[] = {
        {"new-groups.xlsx", [&] { runNewGroups(unit, grouped, app); }},
        {"new-groups-by-account.xlsx", [&] { runNewGroups(unit, accounts, app); }},
        {"lost-business.xlsx", [&] { runLostBusiness(unit, lost, app); }},
    };
    for (const auto& [file, run] : runs) {
        const size_t before = screen.workbooks.size();
        run();
        for (const std::string& m : screen.messages()) std::printf("notice: %s\n", m.c_str());
        for (const std::string& e : screen.errors()) fail(std::string(file) + ": " + e);
        if (screen.workbooks.size() != before + 1) fail(std::string(file) + ": no workbook");
        screen.workbooks.back()->saveAs(out / file);
        std::printf("%s written\n", (out / file).c_str());
        screen.clear();
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder = fs::temp_directory_path() / "groups-bench";
    int hotels = 50, nights = 20'000;
    fs::path given;
    bench::Arguments args("groups_bench");
    args.option("--hotels", hotels).option("--nights", nights).option("--data", given).folder(folder);
    args.parse(argc, argv);
    if (!given.empty()) return runOnDataFolder(given);
    const fs::path data = folder / ("set-" + std::to_string(hotels) + "x" + std::to_string(nights));
    {
        sample::SetOptions o;
        o.seed = 23;
        o.hotels = hotels;
        o.scale = sample::Scale::fromRows(2000);
        o.scale.roomNights = nights;
        o.today = kToday;
        o.forms = sample::FormsMode::Xbase;
        o.sqlTwins = true;
        bench::prepareDataSet(data, o,
                              std::to_string(hotels) + " hotels with " + std::to_string(nights) + " room nights each");
    }
    UnitState& unit = everyHotelOf(data);

    HeadlessScreen screen;
    ScreenOverride installed(screen);
    wb::Application app;
    auto failed = [&](const char* report) {
        for (const auto& e : screen.events)
            if (e.kind == HeadlessScreen::Event::Error) fail(std::string(report) + " failed: " + e.text);
    };
    std::printf("%zu hotels, %d room nights each\n", unit.SelectedLocCodes.size(), nights);
    std::printf("%-44s %10s %10s %8s\n", "report", "report s", "loop s", "ratio");

    // New groups: definites booked or turned definite over a year.
    NewGroupsOptions groups;
    groups.bookedFrom = kToday.addDays(-365);
    groups.bookedTo = kToday;
    auto start = Clock::now();
    const auto rows = gatherNewGroups(unit, groups);
    const double gather = secondsSince(start);
    start = Clock::now();
    {
        ExcelOutput out(app);
        writeNewGroupsSheet(out.sheet(), rows, groups);
    }
    const double sheet = secondsSince(start);
    failed("NewGroups");
    bench::PlainLoop plain;
    for (const THotelEntry& e : unit.HotelList) {
        const std::string condition = groupsCondition(groups, e.code());
        const fs::path db = e[kHotelAliasPath];
        plain.run(db, groupsStatement(unit.SqlPrefix, groups, condition));
        plain.run(db, "Select SALES_ID, SFIRST, SLAST From MastPer");
        plain.run(db, cateringStatement(condition));
    }
    const double loop = plain.seconds;
    int64_t checksum = plain.checksum;
    std::printf("%-44s %10.3f %10.3f %7.2fx   (%zu rows)\n", "NewGroups gathering (a year booked)", gather, loop,
                gather / loop, rows.size());
    std::printf("%-44s %10.3f %10.3f %7.2fx   (sheet %.3f s)\n", "NewGroups with its sheet", gather + sheet, loop,
                (gather + sheet) / loop, sheet);

    // Variance with the rebuild: the calendar of every hotel, a year of dates.
    VarianceOptions variance;
    variance.from = kToday;
    variance.to = kToday.addDays(364);
    start = Clock::now();
    runCheckAllotment(unit, variance, app);
    const double report = secondsSince(start);
    failed("CheckAllotment");
    start = Clock::now();
    for (const THotelEntry& e : unit.HotelList) {
        const std::string dir = e.dataPath();
        checksum += scan(dir, "system.dbf") + scan(dir, "DAILYRM.DBF") + scan(dir, "AUTH_TOT.DBF");
    }
    const double xbaseLoop = secondsSince(start);
    std::printf("%-44s %10.3f %10.3f %7.2fx\n", "CheckAllotment (rebuild, a year of dates)", report, xbaseLoop,
                report / xbaseLoop);
    if (checksum == 0) std::printf("(no rows)\n");
    return 0;
}
