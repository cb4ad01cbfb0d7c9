// Writers beside a reader that waits for tables others hold: how many changes
// each writer makes, and how long each takes, while the reader keeps meeting
// another's commit on one of its tables and waits for it.
//
//   sqldb_waiting_reader_bench [seconds] [folder] [cases, e.g. 1,3]
//
// Three cases, each actor on a thread and a Database of its own, back to back
// for `seconds` (30 unless told):
//   1. a read over T1..T10, beside applyChanges on T1 and a text changing T3;
//   2. the same read, beside posts over T1 and T11 and applyChanges on T7;
//   3. the same, each post rewriting 8,000 rows of T1: past its page cache,
//      so T1 is held from its readers from then until the post commits.
// Per actor: changes (or reads) done, failed, and the median, 99th percentile
// and longest time of one.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sql/database.h"
#include "platform/sql/errors.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string tableName(int i) { return "T" + std::to_string(i); }

// Tables T1..T11 of 200 short rows, T1 of `wideRows` rows of 300 characters
// more: a post that rewrites them passes its page cache, and holds T1 from
// its readers from then until it commits.
void makeTables(const fs::path& folder, int wideRows) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    sql::Database db(folder);
    for (int i = 1; i <= 11; ++i) {
        db.createTable(tableName(i), {{"ID", ds::FieldType::AutoInc}, {"V", ds::FieldType::String, 300}});
        auto ins = db.inserter(tableName(i), {"V"});
        for (int r = 0; r < 200 + (i == 1 ? wideRows : 0); ++r) ins.add({r < 200 ? "before" : std::string(300, 'w')});
        ins.commit();
    }
}

struct Actor {
    const char* name;
    std::function<void(sql::Database&, int round)> act;
};

struct Outcome {
    int done = 0;
    int failed = 0;
    std::string firstFailure;
    std::vector<double> seconds;
};

Outcome actUntil(const fs::path& folder, const Actor& actor, Clock::time_point end) {
    Outcome out;
    sql::Database db(folder);
    for (int round = 0; Clock::now() < end; ++round) {
        const auto start = Clock::now();
        try {
            actor.act(db, round);
            ++out.done;
        } catch (const sql::SqlError& e) {
            if (out.failed++ == 0) out.firstFailure = e.what();
        }
        out.seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    return out;
}

double percentile(std::vector<double>& values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())))];
}

void run(const char* title, const fs::path& folder, int wideRows, const std::vector<Actor>& actors,
         std::chrono::seconds length) {
    makeTables(folder, wideRows);
    const auto end = Clock::now() + length;
    std::vector<Outcome> outcomes(actors.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < actors.size(); ++i)
        threads.emplace_back([&, i] { outcomes[i] = actUntil(folder, actors[i], end); });
    for (auto& t : threads) t.join();
    std::printf("%s, %lld s:\n", title, static_cast<long long>(length.count()));
    for (size_t i = 0; i < actors.size(); ++i) {
        Outcome& out = outcomes[i];
        std::printf("  %-28s %7d done %5d failed  median %7.4f s  99%% %7.4f s  longest %7.4f s\n", actors[i].name,
                    out.done, out.failed, percentile(out.seconds, 0.5), percentile(out.seconds, 0.99),
                    percentile(out.seconds, 1.0));
        if (out.failed > 0) std::printf("    first failure: %s\n", out.firstFailure.substr(0, 200).c_str());
    }
}

sql::Change setRow(int row, int round) {
    return {sql::Change::Kind::Update, {"V"}, {sql::Value("r" + std::to_string(round))}, {sql::Value(int64_t{row})}};
}

}  // namespace

int main(int argc, char** argv) {
    const std::chrono::seconds length(argc > 1 ? std::atoi(argv[1]) : 30);
    const fs::path folder = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "sqldb_waiting_reader_bench";
    const std::string cases = argc > 3 ? argv[3] : "1,2,3";
    const auto chosen = [&](char c) { return cases.find(c) != std::string::npos; };
    std::string readText = "select count(*) from T1";
    for (int i = 2; i <= 10; ++i) readText += " union all select count(*) from " + tableName(i);
    const Actor reader{"the read over T1..T10", [&](sql::Database& db, int) { db.query(readText); }};
    if (chosen('1'))
    run("1. a read over T1..T10 beside writers of T1 and T3", folder, 0,
        {reader,
         {"applyChanges on T1", [](sql::Database& db, int round) { db.applyChanges("T1", {"ID"}, {setRow(1, round)}); }},
         {"a text changing T3",
          [](sql::Database& db, int round) {
              db.execute("update T3 set V = 'r" + std::to_string(round) + "' where ID = 2");
          }}},
        length);
    if (chosen('2'))
    run("2. a read over T1..T10 beside posts over T1 and T11 and a writer of T7", folder, 0,
        {reader,
         {"posts over T1 and T11",
          [](sql::Database& db, int round) {
              db.applyPosts({{"T1", {"ID"}, {setRow(3, round)}}, {"T11", {"ID"}, {setRow(3, round)}}});
          }},
         {"applyChanges on T7", [](sql::Database& db, int round) { db.applyChanges("T7", {"ID"}, {setRow(4, round)}); }}},
        length);
    // Each post rewrites 8,000 rows of T1 (2.4 MB), past its page cache.
    if (chosen('3'))
    run("3. the same beside posts rewriting 8,000 rows of T1 and one of T11", folder, 8000,
        {reader,
         {"posts over T1 and T11",
          [](sql::Database& db, int round) {
              std::vector<sql::Change> rows;
              for (int row = 201; row <= 8200; ++row)
                  rows.push_back({sql::Change::Kind::Update, {"V"}, {sql::Value(std::string(300, 'a' + round % 26))},
                                  {sql::Value(int64_t{row})}});
              db.applyPosts({{"T1", {"ID"}, rows}, {"T11", {"ID"}, {setRow(3, round)}}});
          }},
         {"applyChanges on T7", [](sql::Database& db, int round) { db.applyChanges("T7", {"ID"}, {setRow(4, round)}); }}},
        length);
    fs::remove_all(folder);
    return 0;
}
