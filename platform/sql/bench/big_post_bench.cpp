// Posts of updates to one table, and of inserts into another whose key the
// store assigns, of 20, 100 and 250 MB as the wire carries them, in process
// and through the query server in each stream format, with the peak resident
// size each side adds.
//
//   sqldb_big_post_bench [MB ...] [--folder FOLDER] [--rounds N]
//
// The table (one row per change of the largest post) is written once into
// FOLDER (default: a folder under the system's temporary folder, kept for the
// next run). Each post of updates sets every row it names to a value of its
// round's, so every change writes; each post of inserts adds as many rows to
// a table emptied before it (the tool's spool asks for no inserted keys). The changes go into a spool first (as a tool makes
// them), then the post is sent; the two are timed apart. The query server
// runs in a child process, so what this process holds is the client's alone
// and the server's is measured on its own: each side's peak resident size,
// counted afresh before each post, and how far it rose above what that side
// held before the post. The ways take turns, each way's best time counts.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sql/client_query.h"
#include "platform/sql/database.h"
#include "platform/sql/post_spool.h"
#include "platform/sql/tcp_transport.h"
#include "tools/bench-support/resident.h"
#include "tools/bench-support/round_value.h"
#include "tools/bench-support/server_process.h"
#include "tools/bench-support/timing.h"

namespace {

namespace fs = std::filesystem;
using bench::residentBytes;
using bench::secondsSince;

constexpr const char* kDatabase = "BIGPOST";
constexpr const char* kTable = "BIG";
constexpr const char* kInserted = "ADDED";

std::string valueOf(int64_t id, int round) { return bench::roundValue(id, round); }

sql::Change updateOf(int64_t id, int round) {
    return {sql::Change::Kind::Update, {"V"}, {core::Value(valueOf(id, round))}, {core::Value(id)}};
}

sql::Change insertOf(int64_t id, int round) {
    return {sql::Change::Kind::Insert, {"V"}, {core::Value(valueOf(id, round))}, {}};
}

struct Kind {
    const char* name;
    const char* table;
    sql::Change (*change)(int64_t id, int round);
};
const Kind kKinds[] = {{"updates", kTable, updateOf}, {"inserts", kInserted, insertOf}};

// How many changes make `megabytes` of request bytes.
int64_t changesFor(double megabytes) {
    sql::PostSpool one;
    one.beginTable(kTable, {"ID"});
    one.add(updateOf(1'000'000, 0));
    return static_cast<int64_t>(megabytes * 1e6 / static_cast<double>(one.tables().front().bytes));
}

void writeTable(const fs::path& folder, int64_t rows) {
    fs::create_directories(folder);
    sql::Database db(folder);
    if (db.tableExists(kTable)) {
        if (db.query("select count(*) from BIG").rows.value(0, 0).toInt() >= rows) return;
        db.dropTable(kTable);
    }
    const auto start = bench::Clock::now();
    db.createTable(kTable, {{"ID", ds::FieldType::Integer}, {"V", ds::FieldType::String, 100}});
    db.createIndex(kTable, "BYID", {"ID"}, true);
    auto ins = db.inserter(kTable);
    for (int64_t id = 1; id <= rows; ++id) ins.add({core::Value(id), core::Value(valueOf(id, 0))});
    ins.commit();
    std::printf("Wrote %lld rows in %.1f s\n", static_cast<long long>(rows), secondsSince(start));
}

void emptyInserted(const fs::path& folder) {
    sql::Database db(folder);
    if (db.tableExists(kInserted)) db.dropTable(kInserted);
    db.createTable(kInserted, {{"ID", ds::FieldType::AutoInc}, {"V", ds::FieldType::String, 100}});
}

struct Figures {
    double fill = 1e300, post = 1e300;       // best seconds
    int64_t clientPeak = 0, serverPeak = 0;  // most resident bytes at the peak
    int64_t clientGrowth = 0, serverGrowth = 0;  // most bytes the peak added to what was held before
};

struct Way {
    const char* name;
    sql::ClientConnectionPool* pool;
    bool remote;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<double> sizes;
    fs::path root = fs::temp_directory_path() / "sqldb-big-post-bench";
    int rounds = bench::kRounds;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--folder" && i + 1 < argc) root = argv[++i];
        else if (arg == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::atof(arg.c_str()) > 0) sizes.push_back(std::atof(arg.c_str()));
        else {
            std::fprintf(stderr, "usage: sqldb_big_post_bench [MB ...] [--folder FOLDER] [--rounds N]\n");
            return 2;
        }
    }
    if (sizes.empty()) sizes = {20, 100, 250};
    const int64_t most = changesFor(*std::max_element(sizes.begin(), sizes.end()));
    writeTable(root / kDatabase, most);

    sql::QueryServerOptions serverOptions;
    serverOptions.root = root;
    const bench::ServerProcess server = bench::startServerProcess(serverOptions);
    auto service = std::make_shared<sql::QueryService>(sql::folderUnderRoot(root));
    sql::ClientConnectionPool local(std::make_shared<sql::LocalTransport>(service));
    auto tcp = [&](const char* format) {
        sql::TcpSettings s;
        s.port = server.port;
        s.streamFormat = format;
        return std::make_unique<sql::ClientConnectionPool>(std::make_shared<sql::TcpTransport>(s));
    };
    auto standard = tcp("STANDARD"), http = tcp("HTTP");
    const std::vector<Way> ways = {
        {"in process", &local, false}, {"TCP STANDARD", standard.get(), true}, {"TCP HTTP", http.get(), true}};

    std::printf("%8s %-8s %-14s %8s %8s %20s %20s\n", "post MB", "changes", "way", "fill s", "post s",
                "client peak (growth)", "server peak (growth)");
    int round = 0;
    for (const double megabytes : sizes) {
        const int64_t changes = changesFor(megabytes);
        for (const Kind& kind : kKinds) {
            std::vector<Figures> figures(ways.size());
            for (int r = 0; r < rounds; ++r)
                for (size_t w = 0; w < ways.size(); ++w) {
                    ++round;
                    if (kind.table == kInserted) emptyInserted(root / kDatabase);
                    const int64_t clientBefore = residentBytes("VmRSS");
                    const int64_t serverBefore = residentBytes("VmRSS", server.pid);
                    bench::resetPeak();
                    bench::resetPeak(server.pid);
                    auto start = bench::Clock::now();
                    sql::PostSpool spool;
                    spool.beginTable(kind.table, {"ID"});
                    for (int64_t id = 1; id <= changes; ++id) spool.add(kind.change(id, round));
                    const double fill = secondsSince(start);
                    start = bench::Clock::now();
                    try {
                        sql::postTables(ways[w].pool, kDatabase, spool);
                    } catch (const std::exception& e) {
                        std::fprintf(stderr, "%s: %s\n", ways[w].name, e.what());
                        return 1;
                    }
                    Figures& f = figures[w];
                    f.post = std::min(f.post, secondsSince(start));
                    f.fill = std::min(f.fill, fill);
                    const int64_t clientPeak = residentBytes("VmHWM"), serverPeak = residentBytes("VmHWM", server.pid);
                    f.clientPeak = std::max(f.clientPeak, clientPeak);
                    f.clientGrowth = std::max(f.clientGrowth, clientPeak - clientBefore);
                    if (ways[w].remote) {
                        f.serverPeak = std::max(f.serverPeak, serverPeak);
                        f.serverGrowth = std::max(f.serverGrowth, serverPeak - serverBefore);
                    }
                }
            for (size_t w = 0; w < ways.size(); ++w) {
                const Figures& f = figures[w];
                const auto mb = [](int64_t bytes) { return static_cast<double>(bytes) / 1e6; };
                std::printf("%8.0f %-8s %-14s %8.2f %8.2f %11.1f (%5.1f) MB", megabytes, kind.name, ways[w].name, f.fill,
                            f.post, mb(f.clientPeak), mb(f.clientGrowth));
                if (ways[w].remote) std::printf(" %11.1f (%5.1f) MB", mb(f.serverPeak), mb(f.serverGrowth));
                else std::printf(" %20s", "");
                std::printf("  %.2fx in process\n", f.post / figures.front().post);
            }
            // The last post's values are every row's now.
            sql::Database db(root / kDatabase);
            const std::string last = valueOf(changes, round);
            const std::string where = kind.table == kInserted ? " order by ID desc limit 1"
                                                              : " where ID = " + std::to_string(changes);
            if (db.query(std::string("select V from ") + kind.table + where).rows.value(0, 0).toString() != last) {
                std::fprintf(stderr, "the last post did not reach the table\n");
                return 1;
            }
        }
    }
    return 0;
}
