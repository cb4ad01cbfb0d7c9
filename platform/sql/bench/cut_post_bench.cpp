// A post over twelve tables of millions of changes, timed whole; then the
// same post cut (its process ended) once decided, before any of its commits,
// and once its first group committed, and finished by an ordinary open of the
// database in a new process, timed beside it.
//
//   sqldb_cut_post_bench [CHANGES ...] [--folder FOLDER] [--cases mixed,inserts]
//
// The cases: "mixed" updates every row of FOLIO (half the changes), inserts
// 40 % as new rows of LEDGER (its key assigned by the store) and makes the
// last 10 % in GUESTS (half updates, three tenths inserts, two tenths
// deletes); "inserts" adds 60 % to LEDGER and 40 % to GUESTS. Either changes
// one row of each of nine small tables beside them, so the post takes two
// groups: FOLIO in the first, GUESTS and LEDGER in the second. Every run
// starts from a copy of the same tables (kept in FOLDER for the next run),
// flushed to disk first. Each post, cut post and finisher runs in a process
// of its own: a poster puts its changes into a spool (as a tool does; timed
// apart, its processor time taken from the post's), then posts. Each row
// gives wall-clock and processor seconds (a busy machine stretches the first
// far more) and the seconds it waited for a processor, the process's peak resident size and how far it rose above what
// the process held at its start, and the megabytes it wrote; a finisher's,
// also when it held the post's tables (its record read, their journals rolled
// back). A finished post must leave the tables as the post left them.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sql/database.h"
#include "platform/sql/post_spool.h"
#include "tools/bench-support/resident.h"
#include "tools/bench-support/round_value.h"
#include "tools/bench-support/timing.h"

namespace {

namespace fs = std::filesystem;
using bench::residentBytes;
using bench::secondsSince;

constexpr int kSmallTables = 9;
constexpr const char* kFolio = "FOLIO";
constexpr const char* kLedger = "LEDGER";
constexpr const char* kGuests = "GUESTS";

std::string valueOf(int64_t id, int round) { return bench::roundValue(id, round); }

// A01 .. A08 go before FOLIO in the tables' lock order, Z09 after GUESTS and LEDGER.
std::string smallTable(int i) { return (i < kSmallTables ? "A0" : "Z0") + std::to_string(i); }

using sql::Change;
using sql::Value;

Change update(int64_t id, int round) {
    return {Change::Kind::Update, {"V", "N"}, {Value(valueOf(id, round)), Value(int64_t{round})}, {Value(id)}};
}
Change insertWithId(int64_t id, int round) {
    return {Change::Kind::Insert, {"ID", "V", "N"}, {Value(id), Value(valueOf(id, round)), Value(int64_t{round})}, {}};
}
Change insertAssigned(int64_t id, int round) {
    return {Change::Kind::Insert, {"V", "N"}, {Value(valueOf(id, round)), Value(int64_t{round})}, {}};
}

struct Shares {
    int64_t folioRows, guestRows;  // rows of the tables every run starts from
};
Shares sharesOf(int64_t changes) { return {changes / 2, changes / 10}; }

// The post of `changes` changes of the case, into `spool`.
void fill(sql::PostSpool& spool, const std::string& kind, int64_t changes, int round) {
    const Shares s = sharesOf(changes);
    if (kind == "mixed") {
        spool.beginTable(kFolio, {"ID"});
        for (int64_t id = 1; id <= s.folioRows; ++id) spool.add(update(id, round));
        spool.beginTable(kLedger, {"ID"});
        for (int64_t i = 1; i <= changes * 4 / 10; ++i) spool.add(insertAssigned(i, round));
        spool.beginTable(kGuests, {"ID"});
        const int64_t guests = changes - s.folioRows - changes * 4 / 10;
        for (int64_t i = 0; i < guests; ++i) {
            const int64_t id = i % s.guestRows + 1;
            switch (i % 10) {
                case 0: case 1: case 2: case 3: case 4: spool.add(update(id, round)); break;
                case 5: case 6: case 7: spool.add(insertWithId(s.guestRows + i + 1, round)); break;
                default: spool.add({Change::Kind::Delete, {}, {}, {Value(id)}});
            }
        }
    } else {
        spool.beginTable(kLedger, {"ID"});
        for (int64_t i = 1; i <= changes * 6 / 10; ++i) spool.add(insertAssigned(i, round));
        spool.beginTable(kGuests, {"ID"});
        for (int64_t i = 1; i <= changes - changes * 6 / 10; ++i) spool.add(insertWithId(s.guestRows + i, round));
    }
    for (int t = 1; t <= kSmallTables; ++t) {
        spool.beginTable(smallTable(t), {"ID"});
        spool.add(update(1, round));
    }
}

const std::vector<ds::FieldDef> kFields = {
    {"ID", ds::FieldType::Integer}, {"V", ds::FieldType::String, 100}, {"N", ds::FieldType::Integer}};

void fillTable(sql::Database& db, const char* table, int64_t rows, bool keyed) {
    db.createTable(table, keyed ? kFields
                                : std::vector<ds::FieldDef>{{"ID", ds::FieldType::AutoInc}, kFields[1], kFields[2]});
    if (keyed) db.createIndex(table, std::string(table) + "_ID", {"ID"}, true);
    auto ins = db.inserter(table, {"ID", "V", "N"});
    for (int64_t id = 1; id <= rows; ++id) ins.add({Value(id), Value(valueOf(id, 0)), Value(int64_t{0})});
    ins.commit();
}

// The tables every run of `changes` starts from, made once into `folder`.
void makeTemplate(const fs::path& folder, int64_t changes) {
    const fs::path stamp = folder / "made-for";
    int64_t made = 0;
    if (std::ifstream(stamp) >> made && made == changes) return;
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto start = bench::Clock::now();
    {
        sql::Database db(folder);
        const Shares s = sharesOf(changes);
        fillTable(db, kFolio, s.folioRows, true);
        fillTable(db, kGuests, s.guestRows, true);
        fillTable(db, kLedger, 0, false);
        for (int t = 1; t <= kSmallTables; ++t) fillTable(db, smallTable(t).c_str(), 1, true);
    }
    std::ofstream(stamp) << changes;
    std::printf("Made the tables for %lld changes in %.1f s\n", static_cast<long long>(changes), secondsSince(start));
}

// A fresh copy of the template's tables, on disk before anything is timed.
void copyTables(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(from))
        if (e.path().extension() == ".va1") fs::copy_file(e.path(), to / e.path().filename());
    ::sync();
}

// Seconds this process has waited for a processor while ready to run.
double secondsQueued() {
    std::ifstream in("/proc/self/schedstat");
    double running = 0, waiting = 0;
    in >> running >> waiting;
    return waiting * 1e-9;
}

// What a child process tells its parent.
struct Report {
    double fill = 0, work = 0, statement = 0;  // wall seconds
    double fillCpu = 0;                          // processor seconds of the fill
    double held = 0;  // a finisher's: once it holds the post's tables (its record read, their journals rolled back)
    int64_t before = 0, peak = 0;              // resident bytes at its start, and at its peak
    double queued = 0;                         // seconds it waited for a processor, ready to run
};

struct Child {
    Report report;
    double cpu = 0;       // processor seconds of the whole child
    double written = 0;   // megabytes it wrote (to the page cache: files, journals, the spool's scratch file)
    int exitCode = -1;
};

// Runs `body` in a child process, which fills in its report; `exitCode` 9
// where the child ended itself at a stage of its post.
Child inChild(const std::function<void(Report&, const std::function<void()>& send)>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) std::exit(1);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        Report r;
        bench::resetPeak();
        r.before = residentBytes("VmRSS");
        r.queued = secondsQueued();  // counted from here, or from where the body sets it again
        const auto send = [&] {
            r.peak = residentBytes("VmHWM");
            r.queued = secondsQueued() - r.queued;
            (void)!::write(pipeFds[1], &r, sizeof r);
        };
        try {
            body(r, send);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "sqldb_cut_post_bench: %s\n", e.what());
            ::_exit(1);
        }
        send();
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    Child c;
    if (::read(pipeFds[0], &c.report, sizeof c.report) != static_cast<ssize_t>(sizeof c.report)) c.report = {};
    ::close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    c.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    c.written = static_cast<double>(usage.ru_oublock) * 512 / 1e6;
    c.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return c;
}

// The post made whole, or cut at `stage` (the child then reports the time up to it).
Child post(const fs::path& folder, const std::string& kind, int64_t changes, const std::string& stage) {
    return inChild([&](Report& r, const std::function<void()>& send) {
        auto start = bench::Clock::now();
        const double cpuStart = bench::processorSeconds();
        sql::PostSpool spool;
        fill(spool, kind, changes, 1);
        r.fill = secondsSince(start);
        r.fillCpu = bench::processorSeconds() - cpuStart;
        r.queued = secondsQueued();
        start = bench::Clock::now();
        if (!stage.empty())
            sql::Database::setCommitStageHook([&](const std::string& s) {
                if (s != stage) return;
                r.work = secondsSince(start);
                send();
                ::_exit(9);
            });
        sql::Database(folder).applyPosts(spool);
        r.work = secondsSince(start);
    });
}

// An ordinary open of the database, then a first statement.
Child finish(const fs::path& folder) {
    return inChild([&](Report& r, const std::function<void()>&) {
        auto start = bench::Clock::now();
        sql::Database::setCommitStageHook([&](const std::string& stage) {
            if (stage == "finishing") r.held = secondsSince(start);
        });
        sql::Database db(folder);
        r.work = secondsSince(start);
        start = bench::Clock::now();
        db.query("select count(*) from LEDGER");
        r.statement = secondsSince(start);
    });
}

// What the post leaves in the tables, to tell a finished post from the post made whole.
std::string contents(const fs::path& folder) {
    sql::Database db(folder);
    std::string out;
    for (const char* table : {kFolio, kLedger, kGuests, "A01", "Z09"}) {
        const auto rows = db.query(std::string("select count(*), sum(N), sum(length(V)), max(ID), min(V), max(V) from ") +
                                   table)
                              .rows;
        for (int c = 0; c < 6; ++c) out += rows.value(0, c).toString() + ",";
        out += ";";
    }
    return out;
}

std::string loadNow() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

double mb(int64_t bytes) { return static_cast<double>(bytes) / 1e6; }

void printRow(int64_t changes, const std::string& kind, const char* step, double wall, const Child& c) {
    std::printf("%10lld %-8s %-34s %8.1f %8.1f %8.1f %9.1f (%6.1f) %10.0f\n", static_cast<long long>(changes),
                kind.c_str(), step, wall, c.cpu - c.report.fillCpu, c.report.queued, mb(c.report.peak),
                mb(c.report.peak - c.report.before), c.written);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each row as it comes, also into a file
    std::vector<int64_t> sizes;
    std::vector<std::string> kinds;
    fs::path root = fs::temp_directory_path() / "sqldb-cut-post-bench";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--folder" && i + 1 < argc) {
            root = argv[++i];
        } else if (arg == "--cases" && i + 1 < argc) {
            std::stringstream list(argv[++i]);
            for (std::string k; std::getline(list, k, ',');) kinds.push_back(k);
        } else if (std::atoll(arg.c_str()) > 0) {
            sizes.push_back(std::atoll(arg.c_str()));
        } else {
            std::fprintf(stderr, "usage: sqldb_cut_post_bench [CHANGES ...] [--folder FOLDER] [--cases mixed,inserts]\n");
            return 2;
        }
    }
    if (sizes.empty()) sizes = {10'000'000};
    if (kinds.empty()) kinds = {"mixed", "inserts"};
    for (const auto& k : kinds)
        if (k != "mixed" && k != "inserts") {
            std::fprintf(stderr, "sqldb_cut_post_bench: no case \"%s\"\n", k.c_str());
            return 2;
        }
    const fs::path work = root / "work";
    const auto tablesFor = [&](int64_t changes) { return root / ("tables-" + std::to_string(changes)); };
    for (const int64_t changes : sizes) makeTemplate(tablesFor(changes), changes);
    std::printf("load at the start: %s\n", loadNow().c_str());
    std::printf("%10s %-8s %-34s %8s %8s %8s %18s %10s\n", "changes", "case", "step", "wall s", "cpu s", "queued s",
                "peak MB (growth)", "written MB");
    for (const int64_t changes : sizes) {
        const fs::path tables = tablesFor(changes);
        for (const auto& kind : kinds) {
            copyTables(tables, work);
            const Child whole = post(work, kind, changes, "");
            if (whole.exitCode != 0) {
                std::fprintf(stderr, "sqldb_cut_post_bench: the post failed\n");
                return 1;
            }
            std::printf("%10lld %-8s %-34s %8.1f %8.1f\n", static_cast<long long>(changes), kind.c_str(), "fill the spool",
                        whole.report.fill, whole.report.fillCpu);
            printRow(changes, kind, "post", whole.report.work, whole);
            const std::string posted = contents(work);
            for (const char* stage : {"decided", "committed 1"}) {
                copyTables(tables, work);
                const Child cut = post(work, kind, changes, stage);
                if (cut.exitCode != 9) {
                    std::fprintf(stderr, "sqldb_cut_post_bench: the post was not cut at \"%s\"\n", stage);
                    return 1;
                }
                printRow(changes, kind, (std::string("  post up to ") + stage).c_str(), cut.report.work, cut);
                const Child finished = finish(work);
                if (finished.exitCode != 0) {
                    std::fprintf(stderr, "sqldb_cut_post_bench: the open that finishes the post failed\n");
                    return 1;
                }
                printRow(changes, kind, "  finished by an open", finished.report.work, finished);
                std::printf("%10s %-8s %-34s %8.1f\n", "", "", "    until it holds the tables",
                            finished.report.held);
                std::printf("%10s %-8s %-34s %8.2f %8s %18s   %.2fx the post\n", "", "", "  then its first statement",
                            finished.report.statement, "", "", finished.report.work / whole.report.work);
                if (contents(work) != posted) {
                    std::fprintf(stderr, "sqldb_cut_post_bench: the finished post left other rows than the post\n");
                    return 1;
                }
            }
            std::printf("load now: %s\n", loadNow().c_str());
        }
    }
    fs::remove_all(work);
    return 0;
}
