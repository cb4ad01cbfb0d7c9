// The query server's resident size under a mix of every kind of request at
// once, against the bound it holds requests to (its default, 512 MB):
// four clients posting 20 MB memos, one posting a 60 MB post of updates,
// one posting keyed inserts (10,000 a post), four fast readers (a 2 MB memo,
// again and again) and two slow ones (the last three 20 MB memos posted, a
// row a second). `--large`: three clients posting 100 MB memos, keyed posts
// of 5,000 inserts and the same readers, no updates, for 60 s.
//
//   sqldb_memory_mix_bench [SECONDS] [--large] [--folder FOLDER]
//
// The server runs in a child process; its VmRSS is sampled ten times a second
// and its VmHWM read at the end: past the bound and 64 MiB beside it, the
// bench exits 1. Each kind of client counts its answers: whole, refused in
// words, and failures without an answer (a reset).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sql/client_query.h"
#include "platform/sql/database.h"
#include "platform/sql/post_spool.h"
#include "platform/sql/tcp_transport.h"
#include "tools/bench-support/resident.h"
#include "tools/bench-support/server_process.h"
#include "tools/bench-support/timing.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::residentBytes;

constexpr const char* kDatabase = "MIX";
// What the server may hold beside its bound at its peak: its threads' stacks,
// the engine's page caches, the blocks under 8 MB its allocator keeps.
constexpr int64_t kBeside = int64_t{64} << 20;
constexpr int64_t kUpdateRows = 500'000;  // about 60 MB of changes as the wire carries them
constexpr int kSlowRows = 10;

std::string valueOf(size_t length, int seed) {
    std::string v(length, ' ');
    for (size_t i = 0; i < length; ++i) v[i] = static_cast<char>('a' + (i + static_cast<size_t>(seed)) % 26);
    return v;
}

void writeTables(const fs::path& folder) {
    fs::create_directories(folder);
    sql::Database db(folder);
    for (const char* t : {"MEMOS", "SLOW", "KEYED", "UPD"})
        if (db.tableExists(t)) db.dropTable(t);
    db.createTable("MEMOS", {{"ID", ds::FieldType::AutoInc}, {"V", ds::FieldType::Memo}});
    {
        // The slow readers find their memos from the start.
        auto memos = db.inserter("MEMOS");
        for (int i = 0; i < 3; ++i) memos.add({core::Value(), core::Value(valueOf(20'000'000, i))});
        memos.commit();
    }
    db.createTable("KEYED", {{"ID", ds::FieldType::AutoInc}, {"V", ds::FieldType::String, 40}});
    db.createTable("SLOW", {{"ID", ds::FieldType::Integer}, {"V", ds::FieldType::Memo}});
    {
        auto ins = db.inserter("SLOW");
        for (int i = 1; i <= kSlowRows; ++i) ins.add({core::Value(int64_t{i}), core::Value(valueOf(2'000'000, i))});
        ins.commit();
    }
    db.createTable("UPD", {{"ID", ds::FieldType::Integer}, {"V", ds::FieldType::String, 100}});
    db.createIndex("UPD", "BYID", {"ID"}, true);
    auto ins = db.inserter("UPD");
    for (int64_t id = 1; id <= kUpdateRows; ++id) ins.add({core::Value(id), core::Value(valueOf(100, 0))});
    ins.commit();
}

// Who posts what, beside the readers.
struct Mix {
    int seconds;
    int memoPosters;
    size_t memoBytes;
    bool updates;  // one client posting 60 MB of updates
    int keyedInserts;
};
constexpr Mix kMemos{45, 4, 20'000'000, true, 10'000};
constexpr Mix kLarge{60, 3, 100'000'000, false, 5'000};

struct Counts {
    int whole = 0, refused = 0, failed = 0;
    std::string lastFailure;
};

class Tally {
public:
    void whole(const std::string& kind) { at(kind, [](Counts& c) { ++c.whole; }); }
    void failed(const std::string& kind, const std::exception& e) {
        // Refused in words: the server said why; anything else came without an answer.
        const std::string what = e.what();
        const bool said = what.find("busy") != std::string::npos || what.find("refused") != std::string::npos ||
                          what.find("not free") != std::string::npos || what.find("already holds") != std::string::npos;
        at(kind, [&](Counts& c) {
            if (said) ++c.refused;
            else {
                ++c.failed;
                c.lastFailure = what;
            }
        });
    }
    void print() const {
        for (const auto& [kind, c] : counts_) {
            std::printf("%-14s %5d whole %5d refused in words %5d without an answer\n", kind.c_str(), c.whole,
                        c.refused, c.failed);
            if (!c.lastFailure.empty()) std::printf("               last: %s\n", c.lastFailure.c_str());
        }
    }

private:
    template <class F>
    void at(const std::string& kind, F f) {
        std::lock_guard lock(mutex_);
        f(counts_[kind]);
    }
    std::mutex mutex_;
    std::map<std::string, Counts> counts_;
};

std::unique_ptr<sql::ClientConnectionPool> poolFor(uint16_t port) {
    sql::TcpSettings s;
    s.port = port;
    return std::make_unique<sql::ClientConnectionPool>(std::make_shared<sql::TcpTransport>(s));
}

void read(sql::ClientConnectionPool& pool, const char* statement, std::chrono::milliseconds perRow) {
    sql::ClientQuery q(&pool);
    q.setRequestDatabase(kDatabase);
    q.setQuery(statement);
    q.open();
    for (; !q.eof(); q.next()) std::this_thread::sleep_for(perRow);
}

}  // namespace

int main(int argc, char** argv) {
    Mix mix = kMemos;
    int seconds = 0;
    fs::path root = fs::temp_directory_path() / "sqldb-memory-mix-bench";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--folder" && i + 1 < argc) root = argv[++i];
        else if (arg == "--large") mix = kLarge;
        else if (std::atoi(arg.c_str()) > 0) seconds = std::atoi(arg.c_str());
        else {
            std::fprintf(stderr, "usage: sqldb_memory_mix_bench [SECONDS] [--large] [--folder FOLDER]\n");
            return 2;
        }
    }
    if (seconds == 0) seconds = mix.seconds;
    // The server starts before the tables are made, so it holds nothing of what making them took here.
    fs::create_directories(root);
    sql::QueryServerOptions options;
    options.root = root;
    const bench::ServerProcess server = bench::startServerProcess(options);
    writeTables(root / kDatabase);
    std::printf("server bound %.0f MB, %d s; resident at its start %.0f MB\n",
                static_cast<double>(options.maxHeldRequestBytes) / 1e6, seconds,
                static_cast<double>(residentBytes("VmRSS", server.pid)) / 1e6);

    const auto until = Clock::now() + std::chrono::seconds(seconds);
    std::atomic<bool> over{false};
    Tally tally;
    std::vector<std::thread> clients;
    const auto client = [&](const std::string& kind, auto once) {
        clients.emplace_back([&, kind, once] {
            auto pool = poolFor(server.port);
            for (int round = 0; !over; ++round) {
                try {
                    once(*pool, round);
                    tally.whole(kind);
                } catch (const std::exception& e) {
                    tally.failed(kind, e);
                }
            }
        });
    };
    for (int c = 0; c < mix.memoPosters; ++c)
        client("memo post", [c, &mix](sql::ClientConnectionPool& pool, int round) {
            sql::PostSpool spool;
            spool.beginTable("MEMOS", {"ID"});
            spool.add({sql::Change::Kind::Insert, {"V"}, {core::Value(valueOf(mix.memoBytes, c + round))}, {}});
            sql::postTables(&pool, kDatabase, spool);
        });
    if (mix.updates)
        client("update post", [](sql::ClientConnectionPool& pool, int round) {
            sql::PostSpool spool;
            spool.beginTable("UPD", {"ID"});
            for (int64_t id = 1; id <= kUpdateRows; ++id)
                spool.add({sql::Change::Kind::Update, {"V"}, {core::Value(valueOf(100, round))}, {core::Value(id)}});
            sql::postTables(&pool, kDatabase, spool);
        });
    client("keyed inserts", [&mix](sql::ClientConnectionPool& pool, int round) {
        sql::PostSpool spool;
        spool.beginTable("KEYED", {"ID"});
        for (int i = 0; i < mix.keyedInserts; ++i)
            spool.add({sql::Change::Kind::Insert, {"V"}, {core::Value(valueOf(40, round + i))}, {}});
        sql::postTables(&pool, kDatabase, spool, [](const sql::InsertedKey&) {});
    });
    for (int c = 0; c < 4; ++c)
        client("fast read", [](sql::ClientConnectionPool& pool, int) {
            read(pool, "select ID, V from SLOW where ID = 1", std::chrono::milliseconds(0));
        });
    for (int c = 0; c < 2; ++c)
        client("slow read", [](sql::ClientConnectionPool& pool, int) {
            read(pool, "select ID, V from MEMOS order by ID desc limit 3", std::chrono::milliseconds(1000));
        });

    int64_t peak = 0;
    while (Clock::now() < until) {
        peak = std::max(peak, residentBytes("VmRSS", server.pid));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    over = true;
    for (auto& t : clients) t.join();
    const int64_t after = residentBytes("VmRSS", server.pid);
    const int64_t highest = residentBytes("VmHWM", server.pid);
    std::printf("server resident: peak sampled %.0f MB, VmHWM %.0f MB, after the mix %.0f MB\n",
                static_cast<double>(peak) / 1e6, static_cast<double>(highest) / 1e6, static_cast<double>(after) / 1e6);
    const int64_t most = static_cast<int64_t>(options.maxHeldRequestBytes) + kBeside;
    std::printf("%s the bound and the %.0f MB beside it (%.0f MB)\n", highest <= most ? "within" : "PAST",
                static_cast<double>(kBeside) / 1e6, static_cast<double>(most) / 1e6);
    tally.print();
    return highest <= most ? 0 : 1;
}
