// The new groups report and the room allotment variance report (with the
// calendar rebuild) over a large generated data folder, each timed beside a
// plain loop over the same data: sqlite3_step through the same SELECTs on the
// same table files for the new groups, a plain platform/xbase scan of the same
// DAILYRM and AUTH_TOT files for the variance report. The whole new groups
// report (gathering, sheet, save) is also measured against the loop plus a bare
// libxlsxwriter writer of the same cells, and split into its sheet and its
// save, beside the save's read-back check timed alone. The ways take turns for
// three rounds and each one's best time counts.
//
//   groups_bench [folder] [--hotels N] [--nights N]
//   groups_bench --set SETFOLDER [--nights N] [--table]   a benchmark set made already
//                                      (all_reports_bench) with N room nights a hotel;
//                                      --table prints the lines of its table
//   groups_bench --data DATAFOLDER     the reports on an existing data folder (the
//                                      demo's, say); the workbooks land in DATAFOLDER/../out
//
// The data folder (default: under the system's temporary folder) is generated
// on the first run and kept: every hotel keeps xBase tables and an SQL twin.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/text.h"
#include "platform/workbook/package_check.h"
#include "platform/workbook/workbook.h"
#include "platform/xbase/table.h"
#include "reports/frame/catalogue.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/screen.h"
#include "reports/groups/allotment_variance.h"
#include "reports/groups/bench/bare_writer.h"
#include "reports/groups/lost_business.h"
#include "reports/groups/new_groups_report.h"
#include "reports/groups/new_groups_sheet.h"
#include "reports/groups/new_groups_statements.h"
#include "tools/bench-support/arguments.h"
#include "tools/bench-support/bench_data.h"
#include "tools/bench-support/plain_loop.h"
#include "tools/bench-support/report_table.h"
#include "tools/bench-support/timing.h"
#include "tools/sample-data/sample_set.h"

namespace {

namespace fs = std::filesystem;
using namespace reports;
using namespace reports::groups;

const core::Date kToday = core::Date::fromYmd(2024, 6, 30);

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "groups_bench: " << message << "\n";
    std::exit(2);
}

// Every field of every record of a table, read by its type; returns the records read.
int64_t scan(const std::string& folder, const char* table, int64_t& checksum) {
    xbase::Table t(folder, table);
    t.setReadOnly(true);
    t.open();
    int64_t records = 0;
    const int fields = t.fieldCount();
    for (t.first(); !t.eof(); t.next(), ++records)
        for (int i = 0; i < fields; ++i) {
            const core::Value v = t.value(i);
            if (v.isNumber()) checksum += v.toInt();
            else if (v.isString()) checksum += static_cast<int64_t>(v.toString().size());
            else if (v.isDate()) checksum += v.toDate().days();
        }
    return records;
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

// New groups: definites booked or turned definite over a year. On a set with
// more room nights a shorter range keeps the list near 150,000 groups.
bench::TableRow newGroupsRow(UnitState& unit, HeadlessScreen& screen, const fs::path& out, int bookedDays) {
    NewGroupsOptions groups;
    groups.bookedFrom = kToday.addDays(-bookedDays);
    groups.bookedTo = kToday;
    bench::Best gathering, whole, loop, bare, sheetPart, savePart, readBack;
    size_t listed = 0;
    int64_t rowsRead = 0, bareCells = 0;
    for (int round = 0; round < bench::kRounds; ++round) {
        {
            const bench::Stopwatch clock;
            const NewGroupList list = gatherNewGroups(unit, groups);
            const std::vector<NewGroupRow>& rows = list.rows;
            const bench::Lap gathered = clock.lap();
            bench::Lap sheetDone, saved;
            {
                wb::Application app;  // its workbook goes with it
                ExcelOutput sheet(app);
                writeNewGroupsSheet(sheet.sheet(), rows, groups);
                sheetDone = clock.lap();
                sheet.workbook().saveAs(out / "new-groups.xlsx");
                saved = clock.lap();
            }
            whole.keep(clock.lap());
            screen.clear();
            gathering.keep(gathered);
            sheetPart.keep(sheetDone - gathered);
            savePart.keep(saved - sheetDone);
            const bench::Stopwatch readBackClock;
            if (const auto defect = wb::packageDefect(out / "new-groups.xlsx")) fail("the saved book: " + defect->what);
            readBack.keep(readBackClock.lap());
            listed = rows.size();
            for (const auto& e : screen.events)
                if (e.kind == HeadlessScreen::Event::Error) fail("NewGroups failed: " + e.text);
            const bench::Stopwatch bareClock;
            bareCells = groups_bench::writeBareGroupList(rows, out / "new-groups-bare.xlsx");
            bare.keep(bareClock.lap());
        }
        const bench::Stopwatch clock;
        bench::PlainLoop plain;
        for (const THotelEntry& e : unit.HotelList) {
            const std::string condition = groupsCondition(groups, e.code());
            const fs::path db = e[kHotelAliasPath];
            plain.run(db, groupsStatement(unit.SqlPrefix, groups, condition));
            plain.run(db, "Select SALES_ID, SFIRST, SLAST From MastPer");
            plain.run(db, cateringStatement(condition));
        }
        loop.keep(clock.lap());
        rowsRead = plain.rows;
    }
    std::printf("NewGroups: %zu groups listed, %lld rows read by the loop, %lld cells written by the bare writer\n",
                listed, static_cast<long long>(rowsRead), static_cast<long long>(bareCells));
    std::printf("%-14s %-20s %-18s %s\n", "best of 3", "wall s (processor s)", "/ loop",
                "/ loop + bare writer");
    const bench::Lap yard = loop.lap() + bare.lap();
    auto line = [&](const char* what, const bench::Lap& l) {
        std::printf("%-14s %8.3f (%8.3f)  %5.2fx (%5.2fx)    %5.2fx (%5.2fx)\n", what, l.wall, l.cpu,
                    l.wall / loop.wall, l.cpu / loop.cpu, l.wall / yard.wall, l.cpu / yard.cpu);
    };
    line("gathering", gathering.lap());
    line("whole report", whole.lap());
    line("plain loop", loop.lap());
    line("bare writer", bare.lap());
    // Where the whole report's time goes beside gathering; the save reads its
    // book back on a second thread while the library frees its cells.
    std::printf("of the whole: sheet %.3f s (%.3f), save %.3f s (%.3f); the read-back alone %.3f s (%.3f)\n",
                sheetPart.wall, sheetPart.cpu, savePart.wall, savePart.cpu, readBack.wall, readBack.cpu);
    return {"NewGroups", rowsRead, gathering.lap(), loop.lap(), whole.lap(), yard, "loop + bare writer"};
}

// Whether the first hotel's folder holds its xBase tables.
bool hasXbaseTables(const UnitState& unit) {
    if (unit.HotelList.empty() || unit.HotelList.front().dataPath().empty()) return false;
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(unit.HotelList.front().dataPath(), ec))
        if (core::equalsNoCase(f.path().filename().string(), "DAILYRM.DBF")) return true;
    return false;
}

// Variance with the rebuild: the calendar of every hotel, a year of dates.
bench::TableRow allotmentRow(UnitState& unit, HeadlessScreen& screen) {
    VarianceOptions variance;
    variance.from = kToday;
    variance.to = kToday.addDays(364);
    bench::Best report, loop;
    int64_t records = 0;
    for (int round = 0; round < bench::kRounds; ++round) {
        wb::Application app;
        const bench::Stopwatch clock;
        runCheckAllotment(unit, variance, app);
        report.keep(clock.lap());
        for (const auto& e : screen.events)
            if (e.kind == HeadlessScreen::Event::Error) fail("CheckAllotment failed: " + e.text);
        screen.clear();
        const bench::Stopwatch scanClock;
        records = 0;
        int64_t checksum = 0;
        for (const THotelEntry& e : unit.HotelList) {
            const std::string dir = e.dataPath();
            if (dir.empty()) continue;
            for (const char* table : {"system.dbf", "DAILYRM.DBF", "AUTH_TOT.DBF"}) records += scan(dir, table, checksum);
        }
        if (checksum == 0) std::printf("(nothing read)\n");
        loop.keep(scanClock.lap());
    }
    std::printf("CheckAllotment (rebuild, a year of dates): %.3f s (%.3f), xBase scan %.3f s (%.3f): %.2fx (%.2fx)\n",
                report.wall, report.cpu, loop.wall, loop.cpu, report.wall / loop.wall, report.cpu / loop.cpu);
    return {"CheckAllotment (rebuild, a year)", records, {}, loop.lap(), report.lap(), loop.lap(), "xBase scan"};
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder = fs::temp_directory_path() / "groups-bench";
    int hotels = 50, nights = 20'000;
    fs::path given, set;
    bool table = false;
    bench::Arguments args("groups_bench");
    args.option("--hotels", hotels).option("--nights", nights).option("--data", given).option("--set", set);
    args.flag("--table", table).folder(folder);
    args.parse(argc, argv);
    if (!given.empty()) return runOnDataFolder(given);
    fs::path data = set;
    if (data.empty()) {
        data = folder / ("set-" + std::to_string(hotels) + "x" + std::to_string(nights));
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
    const fs::path out = data.parent_path() / "out";
    fs::create_directories(out);

    HeadlessScreen screen;
    ScreenOverride installed(screen);
    std::printf("%zu hotels\n", unit.SelectedLocCodes.size());
    // A year of bookings at 20,000 room nights a hotel; a set with more nights
    // gets a shorter range, for a list of the same length.
    const bench::TableRow groups = newGroupsRow(unit, screen, out, std::clamp(365 * 20'000 / std::max(nights, 1), 1, 365));
    if (table) bench::printTableRow(groups);
    // The variance report reads xBase folders only; a set of SQL hotels has none.
    if (!hasXbaseTables(unit)) return 0;
    const bench::TableRow variance = allotmentRow(unit, screen);
    if (table) bench::printTableRow(variance);
    return 0;
}
