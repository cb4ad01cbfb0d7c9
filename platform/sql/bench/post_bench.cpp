// Times posts over 1, 2 and 12 tables (each table changed by one update and
// one insert), one after another on a fresh folder, the same change of one
// table through applyChanges, and a small statement over two tables, each
// through a Database kept open.
//
//   sqldb_post_bench [posts] [folder]
//
// Best and median of three rounds per way, wall-clock and processor time of
// the process, as a busy machine disturbs single figures (the first far more).
// A cut post's finishing beside the post's own time: sqldb_cut_post_bench.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/sql/database.h"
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

}  // namespace

int main(int argc, char** argv) {
    const int posts = argc > 1 ? std::atoi(argv[1]) : 200;
    const fs::path folder = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "sqldb_post_bench";
    makeTables(folder);
    sql::Database db(folder);
    std::printf("%d posts each (statements: ten times as many), per run, best / median of 3 rounds:\n", posts);
    for (const int tables : {1, 2, 12}) {
        const std::string what = "post over " + std::to_string(tables) + " tables";
        timeRounds(what.c_str(), posts, [&](int i) { db.applyPosts(changeTables(tables, i)); });
    }
    // The commit of one table file alone, as applyChanges and a text's statements make it.
    timeRounds("applyChanges on 1 table", posts,
               [&](int i) { db.applyChanges("T1", {"ID"}, changeTables(1, i)[0].changes); });
    timeRounds("statement over 2 tables", posts * 10,
               [&](int) { db.query("select a.V, b.V from T1 a, T2 b where a.ID = 1 and b.ID = 1"); });
    fs::remove_all(folder);
    return 0;
}
