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

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/text.h"
#include "platform/sql/statement_text.h"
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
#include "tools/sample-data/sample_set.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using namespace reports;
using namespace reports::groups;

const core::Date kToday = core::Date::fromYmd(2024, 6, 30);

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "groups_bench: " << message << "\n";
    std::exit(2);
}

void check(int rc, sqlite3* db, const std::string& what) {
    if (rc != SQLITE_OK) fail(std::string(sqlite3_errmsg(db)) + " in " + what);
}

// One request text on one connection, its table files attached as the engine
// attaches them; every row stepped, each column read by its type.
int64_t step(const fs::path& database, const std::string& request) {
    sqlite3* db = nullptr;
    check(sqlite3_open(":memory:", &db), db, "open");
    std::set<std::string> attached;
    int64_t checksum = 0;
    for (const sql::StatementText& st : sql::parseRequestText(request).statements) {
        for (const std::string& table : st.tables) {
            if (table.empty() || table[0] == '#' || !attached.insert(core::toLower(table)).second) continue;
            fs::path file;
            for (const auto& f : fs::directory_iterator(database))
                if (core::equalsNoCase(f.path().filename().string(), table + ".va1")) file = f.path();
            check(sqlite3_exec(db, ("ATTACH '" + file.string() + "' AS " + sql::schemaFor(table)).c_str(), nullptr,
                               nullptr, nullptr),
                  db, "attach " + table);
        }
        sqlite3_stmt* stmt = nullptr;
        check(sqlite3_prepare_v2(db, st.sql.c_str(), -1, &stmt, nullptr), db, st.sql);
        const int columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            for (int c = 0; c < columns; ++c) {
                const int type = sqlite3_column_type(stmt, c);
                if (type == SQLITE_INTEGER) checksum += sqlite3_column_int64(stmt, c);
                else if (type == SQLITE_FLOAT) checksum += static_cast<int64_t>(sqlite3_column_double(stmt, c));
                else if (type == SQLITE_TEXT) checksum += sqlite3_column_bytes(stmt, c) + (sqlite3_column_text(stmt, c) ? 1 : 0);
            }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return checksum;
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
    xbase::Table list(data.string(), "HOTELS.DBF");
    list.open();
    unit.HotelList = readHotelsDbf(list).entries;
    for (const THotelEntry& e : unit.HotelList) unit.SelectedLocCodes.push_back(e.code());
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
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) fail(a + " needs a value");
            return argv[++i];
        };
        if (a == "--hotels") hotels = std::atoi(next().c_str());
        else if (a == "--nights") nights = std::atoi(next().c_str());
        else if (a == "--data") return runOnDataFolder(next());
        else if (a.rfind("--", 0) == 0) fail("unknown option " + a);
        else folder = a;
    }
    const fs::path data = folder / ("set-" + std::to_string(hotels) + "x" + std::to_string(nights));
    if (!fs::exists(data)) {
        sample::SetOptions o;
        o.seed = 23;
        o.hotels = hotels;
        o.scale = sample::Scale::fromRows(2000);
        o.scale.roomNights = nights;
        o.today = kToday;
        o.forms = sample::FormsMode::Xbase;
        o.sqlTwins = true;
        std::cout << "Generating " << hotels << " hotels with " << nights << " room nights each in " << data
                  << " ...\n";
        const sample::SampleSet set = sample::generateSet(data, o);
        std::cout << "Generated " << set.rows << " rows in " << set.seconds << " s\n";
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
    start = Clock::now();
    int64_t checksum = 0;
    for (const THotelEntry& e : unit.HotelList) {
        const std::string condition = groupsCondition(groups, e.code());
        const fs::path db = e[kHotelAliasPath];
        checksum += step(db, groupsStatement(unit.SqlPrefix, groups, condition));
        checksum += step(db, "Select SALES_ID, SFIRST, SLAST From MastPer");
        checksum += step(db, cateringStatement(condition));
    }
    const double loop = secondsSince(start);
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
