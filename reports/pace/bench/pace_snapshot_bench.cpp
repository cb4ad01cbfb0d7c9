// The pace snapshot tool over a large data folder (SQL form): every hotel's
// PACERMS, PACERMS2 and PACEFB rows taken and posted, beside a plain SQLite
// loop that steps through the same SELECTs on the same table files.
//
//   pace_snapshot_bench [folder] [--hotels N] [--nights N]
//
// The data folder (default: a folder under the system's temporary folder) is
// generated on the first run and kept for the next. Each way runs three times
// and the best time counts; this month's snapshot rows are deleted between
// runs of the tool, so every run writes them afresh. The yardstick for the
// posts inserts as many rows with a prepared statement, one transaction per
// database over its three table files.

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/core/text.h"
#include "platform/sql/database.h"
#include "reports/frame/catalogue.h"
#include "reports/frame/screen.h"
#include "reports/pace/check_pace.h"
#include "reports/pace/pace_snapshot_figures.h"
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

// Every date here comes from this one day. That includes the snapshot month, both daily windows in
// plainLoop and the posted date in plainInserts. The FixedClock that main builds from it sets the
// day the tool itself reads, so the tool and the plain ways ask for the same month and the same
// ranges.
const core::Date kToday = core::Date::fromYmd(2024, 6, 14);

// Exit status 2 ends the whole run at once, so no later way is timed and nothing further is
// printed.
[[noreturn]] void fail(const std::string& message) {
    std::cerr << "pace_snapshot_bench: " << message << "\n";
    std::exit(2);
}

// Calls `run` three times and keeps the smallest result; the first call counts as well. For
// example, 1.20, 0.95 and 1.05 seconds give 0.95. Only what the callable measures itself is
// counted, so setup it does before starting its clock is left out.
template <class F>
double bestOfThree(F run) {
    double best = run();
    for (int i = 0; i < 2; ++i) best = std::min(best, run());
    return best;
}

// One database folder as the plain ways see it, filled by databases() before any timing.
struct BenchDatabase {
    std::vector<std::string> codes;  // as HOTELS2 lists them
    bool excludeGroups = false;      // the tool reads GROUPS only then
};

// The databases of the ticked hotels, each once.
std::map<fs::path, BenchDatabase> databases(const UnitState& unit) {
    // Keyed by folder, so hotels that share a database give one entry and each database is read,
    // cleared and posted once.
    std::map<fs::path, BenchDatabase> out;
    for (const THotelEntry& e : unit.HotelList) {
        const fs::path folder = e[kHotelAliasPath];
        if (out.count(folder)) continue;
        sql::Database db(folder);
        const auto rs = db.query("select LOCCODE from HOTELS2 order by LOCCODE");
        // Every LOCCODE row is taken as it comes, in LOCCODE order; plainLoop and plainInserts
        // then work once per entry.
        for (size_t r = 0; r < rs.rows.size(); ++r) out[folder].codes.push_back(rs.rows.row(r)[0].toString());
        // excludeGroups is set only when SYSTEM has an EXCLUDECON column and at least one row, and
        // the first row's value is exactly "Y".
        const auto system = db.query("select * from SYSTEM");
        for (size_t c = 0; c < system.fields.size(); ++c)
            if (core::equalsNoCase(system.fields[c].name, "EXCLUDECON") && system.rows.size() > 0)
                out[folder].excludeGroups = system.rows.row(0)[c].toString() == "Y";
    }
    return out;
}

// Deletes every row of the key's month and year from all three snapshot tables of each database.
// The tool then finds each code without this month's snapshot and reads and posts it all again.
void deleteThisMonth(const std::map<fs::path, BenchDatabase>& dbs, const pace::SnapshotMonth& key) {
    for (const auto& [folder, bench] : dbs) {
        sql::Database db(folder);
        for (const char* t : {"PACERMS", "PACERMS2", "PACEFB"})
            db.execute(std::string("delete from ") + t + " where \"MONTH\" = '" + key.month + "' and \"YEAR\" = '" +
                       key.year + "'");
    }
}

// The tool's SELECTs for every database, written for the engine directly.
double plainLoop(const std::map<fs::path, BenchDatabase>& dbs, const pace::SnapshotMonth& key) {
    // The daily-room read takes the status window, as the tool does when PaceRms2 lacks this
    // month, which is the case after deleteThisMonth. The catering read always takes the rooms
    // window, as readDailyCatering does.
    const pace::SnapshotWindow rooms = pace::statusWindow(kToday);
    const pace::SnapshotWindow fb = pace::roomsWindow(kToday);
    bench::PlainLoop loop;
    for (const auto& [folder, database] : dbs) {
        // The same settings reads that readSettings makes, with Groups read only when the database
        // excludes groups.
        loop.run(folder, "Select * From SYSTEM");
        loop.run(folder, "Select * From Hotels2 Order by LOCCODE");
        if (database.excludeGroups) loop.run(folder, "Select Event_No, Grp_Type From Groups Order By Event_No");
        // For each code, all five statements run: the three snapshot checks and both daily reads.
        // This matches a first tool run, in which every table lacks this month's rows.
        for (const auto& code : database.codes) {
            const std::string where = " Where (loccode = '" + code + "')";
            const std::string month = " AND (\"Month\" = '" + key.month + "') AND (\"Year\" = '" + key.year + "')";
            loop.run(folder, "Select * From PaceRms" + where + month);
            loop.run(folder, "Select * From PaceRms2" + where + month);
            loop.run(folder, "Select * From PaceFB" + where + month);
            loop.run(folder, "Select trans_date, event_no, status, cancel, rooms, est_rm_rev, wash_rms, net_rm_rev "
                             "From DailyRm" + where + " AND (\"trans_date\" >= '" + core::isoDate(rooms.start) +
                                 "') AND (\"trans_date\" <= '" + core::isoDate(rooms.end) + "') Order By Trans_Date");
            loop.run(folder,
                     "Select \"date\", status, cancel, book_type, food_rev, bev_rev, rent_rev, av_rev, other_rev "
                     "From DailyFB" + where + " AND (\"date\" >= '" + core::isoDate(fb.start) +
                         "') AND (\"date\" <= '" + core::isoDate(fb.end) + "') Order By \"Date\"");
        }
    }
    // A total of zero rows means the statements matched nothing in these files, so the time would
    // not stand for the tool's reads.
    if (loop.rows == 0) fail("the plain loop read nothing");
    return loop.seconds;
}

// Runs one or more statements with no row callback. The error text is copied before sqlite3_free
// releases it, and a null error gives an empty message.
void exec(sqlite3* db, const std::string& statement) {
    char* error = nullptr;
    if (sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "";
        sqlite3_free(error);
        fail(message);
    }
}

// The same number of rows the tool posts, each table's columns all written,
// in one transaction over the three table files of each database.
double plainInserts(const std::map<fs::path, BenchDatabase>& dbs, const pace::SnapshotMonth& key) {
    // rowsPerCode is the number of inserts made per hotel code. A database with 3 codes gets 3×2 +
    // 3×12 + 3×6 = 60 rows.
    struct Table {
        const char* name;
        int rowsPerCode;
    };
    const Table tables[] = {{"PACERMS", 2}, {"PACERMS2", 12}, {"PACEFB", 6}};
    // The clock starts before any open, so attaching, preparing and each COMMIT are all timed.
    const auto start = Clock::now();
    // Counts rows across all tables and databases. It also numbers the GUIDs, so no two inserted
    // rows share a first-column value.
    int64_t made = 0;
    for (const auto& [folder, bench] : dbs) {
        sqlite3* db = nullptr;
        // An in-memory main database with the three table files attached lets one BEGIN/COMMIT
        // span them all.
        if (sqlite3_open(":memory:", &db) != SQLITE_OK) fail("cannot open the engine");
        for (const Table& t : tables)
            exec(db, "ATTACH '" + core::findNoCase(folder, std::string(t.name) + ".va1")->string() + "' AS " + t.name);
        exec(db, "BEGIN");
        for (const Table& t : tables) {
            std::vector<std::string> columns;
            sqlite3_stmt* info = nullptr;
            // The statement is prepared only to read the column names in table order; it is never
            // stepped.
            sqlite3_prepare_v2(db, ("SELECT * FROM " + std::string(t.name) + "." + t.name).c_str(), -1, &info, nullptr);
            for (int c = 0; c < sqlite3_column_count(info); ++c) columns.push_back(sqlite3_column_name(info, c));
            sqlite3_finalize(info);
            std::string names, marks;
            // With 8 columns, this writes 7 quoted names and "?, ?, ?, ?, ?, ?, ?", leaving the
            // last column out.
            for (size_t c = 0; c + 1 < columns.size(); ++c) {  // AUTOID last assigns itself
                names += (c ? ", \"" : "\"") + columns[c] + "\"";
                marks += c ? ", ?" : "?";
            }
            sqlite3_stmt* ins = nullptr;
            const std::string text = "INSERT INTO " + std::string(t.name) + "." + t.name + " (" + names +
                                     ") VALUES (" + marks + ")";
            if (sqlite3_prepare_v2(db, text.c_str(), -1, &ins, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
            for (const auto& code : bench.codes)
                for (int r = 0; r < t.rowsPerCode; ++r) {
                    const std::string guid = "{BENCH-" + std::to_string(++made) + "}";
                    // Parameters 1 to 5 take, in this order, the GUID, the code, the month, the
                    // year and the ISO date. The table's first five columns therefore receive
                    // those values in that order.
                    sqlite3_bind_text(ins, 1, guid.c_str(), -1, SQLITE_TRANSIENT);
                    sqlite3_bind_text(ins, 2, code.c_str(), -1, SQLITE_TRANSIENT);
                    sqlite3_bind_text(ins, 3, key.month.c_str(), -1, SQLITE_TRANSIENT);
                    sqlite3_bind_text(ins, 4, key.year.c_str(), -1, SQLITE_TRANSIENT);
                    sqlite3_bind_text(ins, 5, core::isoDate(kToday).c_str(), -1, SQLITE_TRANSIENT);
                    // The remaining parameters, from 6 to the last marked one, get 1.5 × their
                    // position. With 10 columns, parameters 6 to 9 get 9, 10.5, 12 and 13.5.
                    for (int c = 6; c <= static_cast<int>(columns.size()) - 1; ++c) sqlite3_bind_double(ins, c, 1.5 * c);
                    if (sqlite3_step(ins) != SQLITE_DONE) fail(sqlite3_errmsg(db));
                    // Reset readies the statement for the next row; every parameter is bound again
                    // each time.
                    sqlite3_reset(ins);
                }
            sqlite3_finalize(ins);
        }
        // One commit per database, after all three tables' rows are in.
        exec(db, "COMMIT");
        sqlite3_close(db);
    }
    // The total covers every database, with opening and closing included.
    return secondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder = fs::temp_directory_path() / "pace-snapshot-bench";
    int hotels = 50, nights = 4000;
    bench::Arguments args("pace_snapshot_bench");
    args.option("--hotels", hotels).option("--nights", nights).folder(folder);
    args.parse(argc, argv);
    // The folder name carries both sizes, so data sets of different sizes stay side by side and
    // each is made only once.
    const fs::path data = folder / ("sql-" + std::to_string(hotels) + "x" + std::to_string(nights));
    {
        sample::SetOptions o;
        o.seed = 17;
        o.hotels = hotels;
        // Other tables stay at a small scale, while roomNights alone sets how many daily-room rows
        // each hotel has.
        o.scale = sample::Scale::fromRows(200);
        o.scale.roomNights = nights;
        o.today = kToday;
        o.forms = sample::FormsMode::Sql;
        bench::prepareDataSet(data, o,
                              std::to_string(hotels) + " hotels with " + std::to_string(nights) + " room nights each");
    }

    // Set before the unit or any query runs, so every call that reads today sees kToday.
    core::FixedClock clock(kToday);
    UnitState& unit = reportsUnit();
    unit.SqlPrefix = kReportsSqlPrefix;
    bench::selectAllHotels(unit, data);
    HeadlessScreen screen;
    ScreenOverride installed(screen);

    const pace::SnapshotMonth key = pace::snapshotMonth(kToday);
    const auto dbs = databases(unit);
    // The code count and DAILYRM row count feed only the summary line; they are gathered outside
    // any timing.
    size_t codes = 0;
    for (const auto& [f, b] : dbs) codes += b.codes.size();
    int64_t nightRows = 0;
    for (const auto& [f, b] : dbs) nightRows += sql::Database(f).query("select count(*) from DAILYRM").rows.row(0)[0].toInt();

    pace::SnapshotsWritten written;
    // Each run first clears this month's rows, so the tool reads and posts for every code. A fresh
    // session is used each time, and only the tool call is timed. `written` keeps the last run's
    // counts.
    const double tool = bestOfThree([&] {
        deleteThisMonth(dbs, key);
        HotelSession session;
        const auto start = Clock::now();
        written = pace::TakePaceSnapshots({unit, session, {}, {}});
        return secondsSince(start);
    });
    // Nothing is deleted here, so every check finds the rows from the run before. The tool only
    // reads SYSTEM, Hotels2 and the three checks per code, and posts nothing.
    const double again = bestOfThree([&] {
        HotelSession session;
        const auto start = Clock::now();
        pace::TakePaceSnapshots({unit, session, {}, {}});
        return secondsSince(start);
    });
    const double plain = bestOfThree([&] { return plainLoop(dbs, key); });
    // The delete comes before plainInserts starts its clock, so only the inserts are timed.
    const double plainPosts = bestOfThree([&] {
        deleteThisMonth(dbs, key);
        return plainInserts(dbs, key);
    });
    // The final clear leaves the data folder without this month's rows for the next run.
    deleteThisMonth(dbs, key);
    // Any error or message from the tool fails the run, including the note shown when a post was
    // saved with a note.
    if (!screen.errors().empty() || !screen.messages().empty()) fail("the tool showed: " + screen.events.front().text);

    std::printf("%zu hotels, %zu databases, %zu hotel codes, %lld DAILYRM rows\n", unit.SelectedLocCodes.size(),
                dbs.size(), codes, static_cast<long long>(nightRows));
    std::printf("rows written: %d PACERMS, %d PACERMS2, %d PACEFB\n", written.paceRms, written.paceRms2,
                written.paceFb);
    // The first tool run is set against the sum of both plain ways, reads and inserts, since it
    // does both.
    std::printf("tool, first run (reads + posts)   %8.3f s  %5.2fx the plain reads + inserts\n", tool,
                tool / (plain + plainPosts));
    std::printf("tool, second run (nothing to add) %8.3f s\n", again);
    std::printf("plain sqlite3_step loop           %8.3f s  (the same SELECTs on the same files)\n", plain);
    std::printf("plain inserts, one transaction    %8.3f s  (as many rows, per database)\n", plainPosts);
    return 0;
}
