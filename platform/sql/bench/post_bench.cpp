// Times posts over 1, 2 and 12 tables (each table changed by one update and
// one insert), one after another on a fresh folder, and a small statement over
// two tables, each through a Database kept open.
//
//   sqldb_post_bench [posts] [folder]
//   sqldb_post_bench --cut CHANGES [folder]
//
// Best and median of three rounds per way, wall-clock and processor time of
// the process, as a busy machine disturbs single figures (the first far more).
// With --cut: one post of CHANGES inserts over twelve tables, kept in a spool,
// timed whole; then the same post on fresh tables killed once decided, before
// any of its commits, and the time an ordinary open (a statement's wait of
// 10 s) takes to finish it, every change made again.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/sql/database.h"
#include "platform/sql/post_spool.h"
#include "tools/bench-support/timing.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::processorSeconds;
using bench::secondsSince;

// Best and median of three rounds of `work` (`times` runs each), wall and processor seconds per run.
void timeRounds(const char* what, int times, const std::function<void(int)>& work) {
    std::vector<double> wall, cpu;
    for (int r = 0; r < 3; ++r) {
        const auto start = Clock::now();
        const double cpuStart = processorSeconds();
        for (int i = 0; i < times; ++i) work(i);
        wall.push_back(secondsSince(start) / times);
        cpu.push_back((processorSeconds() - cpuStart) / times);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("  %-24s wall %8.1f / %8.1f us, processor %8.1f / %8.1f us\n", what, wall[0] * 1e6, wall[1] * 1e6,
                cpu[0] * 1e6, cpu[1] * 1e6);
}

std::string tableName(int i) { return "T" + std::to_string(i); }

std::vector<sql::TablePost> changeTables(int count, int round) {
    std::vector<sql::TablePost> posts;
    for (int i = 1; i <= count; ++i)
        posts.push_back({tableName(i),
                         {"ID"},
                         {{sql::Change::Kind::Update, {"V"}, {sql::Value("r" + std::to_string(round))}, {sql::Value(int64_t{1})}},
                          {sql::Change::Kind::Insert, {"V"}, {sql::Value("new")}, {}}}});
    return posts;
}

void makeTables(const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    sql::Database db(folder);
    for (int i = 1; i <= 12; ++i) {
        db.createTable(tableName(i), {{"ID", ds::FieldType::AutoInc}, {"V", ds::FieldType::String, 10}});
        auto ins = db.inserter(tableName(i), {"V"});
        ins.add({"before"});
        ins.commit();
    }
}

// `changes` inserts spread over the twelve tables, in a spool.
void postSpooled(const fs::path& folder, long changes) {
    sql::PostSpool spool;
    for (int t = 1; t <= 12; ++t) {
        spool.beginTable(tableName(t), {"ID"});
        for (long i = changes * (t - 1) / 12; i < changes * t / 12; ++i)
            spool.add({sql::Change::Kind::Insert, {"V"}, {sql::Value("new")}, {}});
    }
    sql::Database(folder).applyPosts(spool);
}

int cutPost(long changes, const fs::path& folder) {
    makeTables(folder);
    Clock::time_point start = Clock::now();
    postSpooled(folder, changes);
    const double whole = secondsSince(start);
    makeTables(folder);
    const pid_t pid = ::fork();
    if (pid == 0) {
        sql::Database::setCommitStageHook([](const std::string& stage) {
            if (stage == "decided") ::_exit(9);
        });
        postSpooled(folder, changes);
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 9) {
        std::fprintf(stderr, "sqldb_post_bench: the post was not cut once decided\n");
        return 1;
    }
    start = Clock::now();
    const double cpuStart = processorSeconds();
    sql::Database opened(folder);
    std::printf("post of %ld changes over 12 tables: %.1f s whole; cut once decided, before any commit, finished by "
                "an ordinary open in %.1f s (processor %.1f s)\n",
                changes, whole, secondsSince(start), processorSeconds() - cpuStart);
    fs::remove_all(folder);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--cut")
        return cutPost(std::atol(argv[2]),
                       argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path() / "sqldb_post_bench");
    const int posts = argc > 1 ? std::atoi(argv[1]) : 200;
    const fs::path folder = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "sqldb_post_bench";
    makeTables(folder);
    sql::Database db(folder);
    std::printf("%d posts each (statements: ten times as many), per run, best / median of 3 rounds:\n", posts);
    for (const int tables : {1, 2, 12}) {
        const std::string what = "post over " + std::to_string(tables) + " tables";
        timeRounds(what.c_str(), posts, [&](int i) { db.applyPosts(changeTables(tables, i)); });
    }
    timeRounds("statement over 2 tables", posts * 10,
               [&](int) { db.query("select a.V, b.V from T1 a, T2 b where a.ID = 1 and b.ID = 1"); });
    fs::remove_all(folder);
    return 0;
}
