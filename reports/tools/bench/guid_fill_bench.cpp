// The GUID key fill over one grown SQL hotel beside a plain loop of the same
// updates through the engine: for every table the fill names, the keys of the
// rows without a GUID read, then one prepared UPDATE per row, one transaction
// per table. Each way runs in a child process of its own on a fresh copy of
// the hotel's database, so its peak resident size is its own.
//
//   guid_fill_bench [folder] [--rows N] [--rounds R]
//
// The hotel (default folder under the system's temporary folder) is generated
// on the first run with N calls, room nights and tracking rows and kept; the
// SGUIDs of its four biggest tables are emptied, so the fill writes every row
// of them. The ways take turns for R rounds (3); each way's best time counts,
// and its largest peak.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/sql/database.h"
#include "reports/frame/screen.h"
#include "reports/tools/guid_fill.h"
#include "session/my_globals.h"
#include "tools/bench-support/arguments.h"
#include "tools/bench-support/resident.h"
#include "tools/bench-support/bench_data.h"
#include "tools/bench-support/timing.h"
#include "tools/sample-data/sample_set.h"

namespace {

namespace fs = std::filesystem;
using namespace reports;

const core::Date kToday = core::Date::fromYmd(2024, 6, 30);

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "guid_fill_bench: " << message << "\n";
    std::exit(2);
}

// What a child measured: the way's seconds, its peak resident size and how
// far that rose over the child's size before the way began.
struct Run {
    double seconds = 0;
    double peakMb = 0;
    double growthMb = 0;
};

double statusMb(const char* name) { return static_cast<double>(bench::residentBytes(name)) / (1024 * 1024); }

// Runs `way` in a child process; its figures come back through a pipe.
Run inChild(const std::function<void()>& way) {
    int ends[2];
    if (::pipe(ends) != 0) fail("no pipe");
    std::cout.flush();
    std::fflush(nullptr);  // else the child writes what waits here again
    const pid_t pid = ::fork();
    if (pid < 0) fail("no child process");
    if (pid == 0) {
        ::close(ends[0]);
        bench::resetPeak();  // the peak starts at the size now
        const double start = statusMb("VmRSS");
        const auto t = bench::Clock::now();
        try {
            way();
        } catch (const std::exception& e) {
            std::cerr << "guid_fill_bench: " << e.what() << "\n";
            ::_exit(3);
        }
        std::cout.flush();
        std::fflush(nullptr);
        Run r{bench::secondsSince(t), statusMb("VmHWM"), 0};
        r.growthMb = r.peakMb - start;
        const ssize_t written = ::write(ends[1], &r, sizeof r);
        ::_exit(written == static_cast<ssize_t>(sizeof r) ? 0 : 4);
    }
    ::close(ends[1]);
    Run r;
    const ssize_t got = ::read(ends[0], &r, sizeof r);
    ::close(ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (got != static_cast<ssize_t>(sizeof r) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("a way's child process failed (status " + std::to_string(status) + ")");
    return r;
}

void exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown";
        sqlite3_free(error);
        fail(sql + ": " + message);
    }
}

// The table file of `table` in a database folder, any letter case.
fs::path tableFile(const fs::path& database, const std::string& table) {
    for (const auto& e : fs::directory_iterator(database)) {
        std::string stem = e.path().stem().string();
        std::transform(stem.begin(), stem.end(), stem.begin(), ::toupper);
        if (stem == table && e.path().extension() == ".va1") return e.path();
    }
    return {};
}

// Every table the fill names, once, in its order, with whether only positive keys get a GUID.
std::vector<std::pair<std::string, bool>> filledTables() {
    std::vector<std::pair<std::string, bool>> out;
    auto add = [&](const std::string& t, bool positive) {
        if (std::none_of(out.begin(), out.end(), [&](const auto& o) { return o.first == t; })) out.push_back({t, positive});
    };
    for (const auto& t : tools::guidFirstPass()) add(t.table, false);
    for (const auto& t : tools::guidSecondPass()) add(t, true);
    return out;
}

// The same updates through the engine: keys read, one prepared UPDATE a row.
void plainLoop(const fs::path& database) {
    for (const auto& [table, positive] : filledTables()) {
        const fs::path file = tableFile(database, table);
        if (file.empty()) continue;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) fail("cannot open " + file.string());
        exec(db, "BEGIN IMMEDIATE");
        std::vector<int64_t> keys;
        sqlite3_stmt* read = nullptr;
        const std::string where = std::string(" WHERE (SGUID IS NULL OR SGUID = '')") + (positive ? " AND AUTOID > 0" : "");
        if (sqlite3_prepare_v2(db, ("SELECT AUTOID FROM " + table + where).c_str(), -1, &read, nullptr) != SQLITE_OK)
            fail(sqlite3_errmsg(db));
        while (sqlite3_step(read) == SQLITE_ROW) keys.push_back(sqlite3_column_int64(read, 0));
        sqlite3_finalize(read);
        sqlite3_stmt* update = nullptr;
        if (sqlite3_prepare_v2(db, ("UPDATE " + table + " SET SGUID = ?1 WHERE AUTOID = ?2").c_str(), -1, &update,
                               nullptr) != SQLITE_OK)
            fail(sqlite3_errmsg(db));
        for (int64_t key : keys) {
            const std::string guid = MyGlobals::NewGuidString();
            sqlite3_bind_text(update, 1, guid.c_str(), static_cast<int>(guid.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(update, 2, key);
            if (sqlite3_step(update) != SQLITE_DONE) fail(sqlite3_errmsg(db));
            sqlite3_reset(update);
        }
        sqlite3_finalize(update);
        exec(db, "COMMIT");
        sqlite3_close(db);
    }
}

uintmax_t folderBytes(const fs::path& folder) {
    uintmax_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) n += e.file_size();
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder = fs::temp_directory_path() / "guid-fill-bench";
    int rows = 250'000, rounds = 3;
    bench::Arguments args("guid_fill_bench");
    args.option("--rows", rows).option("--rounds", rounds).folder(folder);
    args.parse(argc, argv);
    const fs::path data = folder / ("hotel-" + std::to_string(rows));
    const fs::path pristine = folder / ("databases-" + std::to_string(rows));
    if (!fs::exists(pristine)) {
        fs::remove_all(data);
        inChild([&] {
            sample::SetOptions o;
            o.seed = 23;
            o.hotels = 1;
            o.scale = sample::Scale::fromRows(rows);
            o.today = kToday;
            o.forms = sample::FormsMode::Sql;
            bench::prepareDataSet(data, o, "one SQL hotel with " + std::to_string(rows) + " rows");
            // The four biggest tables lose their GUIDs: the fill writes every row of them.
            const fs::path database = data / "databases";
            for (const auto& d : fs::directory_iterator(database)) {
                std::vector<std::pair<uintmax_t, std::string>> sizes;
                for (const auto& [table, positive] : filledTables())
                    if (const fs::path f = tableFile(d.path(), table); !f.empty()) sizes.push_back({fs::file_size(f), table});
                std::sort(sizes.rbegin(), sizes.rend());
                sql::Database db(d.path());
                for (size_t i = 0; i < sizes.size() && i < 4; ++i) {
                    db.execute("update " + sizes[i].second + " set SGUID = ''");
                    std::cout << "  " << sizes[i].second << ": "
                              << db.query("select count(*) from " + sizes[i].second).rows.value(0, 0).toString()
                              << " rows, " << (fs::file_size(tableFile(d.path(), sizes[i].second)) >> 20) << " MB\n";
                }
            }
            fs::copy(database, pristine, fs::copy_options::recursive);
        });
    }
    const fs::path databases = data / "databases";
    const auto restore = [&] {
        fs::remove_all(databases);
        fs::copy(pristine, databases, fs::copy_options::recursive);
    };
    restore();
    std::printf("database %.0f MB\n", static_cast<double>(folderBytes(databases)) / (1 << 20));

    struct Way {
        const char* name;
        std::function<void()> run;
        Run best{1e30, 0, 0};
    } ways[] = {
        {"GUID fill (one post, in process)",
         [&] {
             core::FixedClock clock(kToday);
             HeadlessScreen screen;
             ScreenOverride installed(screen);
             UnitState unit(13);
             bench::selectAllHotels(unit, data);
             HotelSession session;
             tools::FillGuidKeys(tools::ToolRun{unit, session, {}});
         }},
        {"plain loop (prepared UPDATE, one transaction a table)",
         [&] {
             for (const auto& d : fs::directory_iterator(databases)) plainLoop(d.path());
         }},
    };
    for (int round = 0; round < rounds; ++round) {
        for (Way& w : ways) {
            restore();
            const Run r = inChild(w.run);
            std::printf("round %d  %-55s %7.2f s  peak %7.1f MB  (+%.1f MB)\n", round + 1, w.name, r.seconds, r.peakMb,
                        r.growthMb);
            std::fflush(stdout);
            w.best.seconds = std::min(w.best.seconds, r.seconds);
            w.best.peakMb = std::max(w.best.peakMb, r.peakMb);
            w.best.growthMb = std::max(w.best.growthMb, r.growthMb);
        }
    }
    std::printf("\n| way | best time | fill / loop | peak resident | its growth during the way |\n|---|---:|---:|---:|---:|\n");
    for (const Way& w : ways)
        std::printf("| %s | %.2f s | %.2fx | %.0f MB | %.0f MB |\n", w.name, w.best.seconds,
                    w.best.seconds / ways[1].best.seconds, w.best.peakMb, w.best.growthMb);
    return 0;
}
