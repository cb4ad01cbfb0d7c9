// Posts of updates to one table, and of inserts into another whose key the
// store assigns, of 20, 100 and 250 MB as the wire carries them, in process
// and through the query server in each stream format, with the peak resident
// size each side adds.
//
//   sqldb_big_post_bench [MB ...] [--folder FOLDER] [--rounds N] [--held]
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
// With --held, the changes are handed over as the program holds them (a
// table's post in memory, not a spool), and the client's growth counts from
// once they are made: what sending them adds.
//
//   sqldb_big_post_bench --value MB|largest [--value ...] [--folder FOLDER]
//
// Instead: posts of one change holding one value of MB (10^6 bytes; largest:
// the longest change the server takes), an insert and an update, with and
// without asking for the inserted keys, each way; then two clients over TCP
// each posting such an insert at once. What each side's peak added, and the
// whole server's peak beside the bound it holds requests to.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/sql/client_query.h"
#include "platform/sql/database.h"
#include "platform/sql/post_spool.h"
#include "platform/sql/tcp_transport.h"
#include "platform/sql/wire_codec.h"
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
constexpr const char* kLarge = "LARGE";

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

// The query server over `root` in a child process, and the ways to post to it.
struct Ways {
    explicit Ways(const fs::path& root) : service(std::make_shared<sql::QueryService>(sql::folderUnderRoot(root))) {
        sql::QueryServerOptions o;
        o.root = root;
        server = bench::startServerProcess(o);
        standard = tcp("STANDARD");
        http = tcp("HTTP");
        all = {{"in process", &local, false}, {"TCP STANDARD", standard.get(), true}, {"TCP HTTP", http.get(), true}};
    }
    std::unique_ptr<sql::ClientConnectionPool> tcp(const char* format) const {
        sql::TcpSettings s;
        s.port = server.port;
        s.streamFormat = format;
        return std::make_unique<sql::ClientConnectionPool>(std::make_shared<sql::TcpTransport>(s));
    }

    bench::ServerProcess server;
    std::shared_ptr<sql::QueryService> service;
    sql::ClientConnectionPool local{std::make_shared<sql::LocalTransport>(service)};
    std::unique_ptr<sql::ClientConnectionPool> standard, http;
    std::vector<Way> all;
};

// One large value: the table holds one row (ID 1) before each post.
void emptyLarge(const fs::path& folder) {
    sql::Database db(folder);
    if (db.tableExists(kLarge)) db.dropTable(kLarge);
    db.createTable(kLarge, {{"ID", ds::FieldType::AutoInc}, {"V", ds::FieldType::Memo}});
    db.createIndex(kLarge, "BYID", {"ID"}, true);
    auto ins = db.inserter(kLarge);
    ins.add({core::Value(), core::Value("small")});
    ins.commit();
}

// The longest value whose change the server takes: its apply's room within
// the bound, less the change's own bytes around the value.
size_t largestValue(const sql::QueryServerOptions& options) {
    const uint64_t beside = sql::kScreenedBytes + sql::PostSpool::kMemoryBytes;
    const uint64_t change = (options.maxHeldRequestBytes - beside) / sql::QueryServer::kApplyCopies;
    sql::wire::Writer w;
    w.change({sql::Change::Kind::Update, {"V"}, {core::Value(std::string())}, {core::Value(int64_t{1})}});
    return static_cast<size_t>(change - w.out.size() - 8);  // the value's length takes up to 8 more bytes
}

sql::Change largeChange(bool insert, const std::string& value) {
    if (insert) return {sql::Change::Kind::Insert, {"V"}, {core::Value(value)}, {}};
    return {sql::Change::Kind::Update, {"V"}, {core::Value(value)}, {core::Value(int64_t{1})}};
}

double mb(int64_t bytes) { return static_cast<double>(bytes) / 1e6; }

int postValues(const fs::path& root, const std::vector<std::string>& asked) {
    const fs::path folder = root / kDatabase;
    fs::create_directories(folder);
    const Ways to(root);
    const std::vector<Way>& ways = to.all;
    const bench::ServerProcess& server = to.server;
    const sql::QueryServerOptions serverOptions;  // the server's, but for its root
    std::printf("server bound %.1f MB\n", mb(static_cast<int64_t>(serverOptions.maxHeldRequestBytes)));
    std::printf("%9s %-7s %-5s %-14s %7s %20s %20s\n", "value MB", "change", "keys", "way", "post s",
                "client peak (growth)", "server peak (growth)");
    for (const std::string& size : asked) {
        const size_t length =
            size == "largest" ? largestValue(serverOptions) : static_cast<size_t>(std::atof(size.c_str()) * 1e6);
        std::string value(length, ' ');
        for (size_t i = 0; i < length; ++i) value[i] = static_cast<char>('a' + i % 26);
        for (const bool insert : {true, false})
            for (const bool keys : {false, true})
                for (const Way& way : ways) {
                    emptyLarge(folder);
                    sql::PostSpool spool;
                    spool.beginTable(kLarge, {"ID"});
                    spool.add(largeChange(insert, value));
                    const int64_t clientBefore = residentBytes("VmRSS");
                    const int64_t serverBefore = residentBytes("VmRSS", server.pid);
                    bench::resetPeak();
                    bench::resetPeak(server.pid);
                    const auto start = bench::Clock::now();
                    try {
                        if (keys) sql::postTables(way.pool, kDatabase, spool, [](const sql::InsertedKey&) {});
                        else sql::postTables(way.pool, kDatabase, spool);
                    } catch (const std::exception& e) {
                        std::printf("%9.1f %-7s %-5s %-14s refused: %s\n", mb(static_cast<int64_t>(length)),
                                    insert ? "insert" : "update", keys ? "asked" : "no", way.name, e.what());
                        continue;
                    }
                    const double seconds = secondsSince(start);
                    const int64_t clientPeak = residentBytes("VmHWM"), serverPeak = residentBytes("VmHWM", server.pid);
                    std::printf("%9.1f %-7s %-5s %-14s %7.2f %11.1f (%5.1f) MB", mb(static_cast<int64_t>(length)),
                                insert ? "insert" : "update", keys ? "asked" : "no", way.name, seconds, mb(clientPeak),
                                mb(clientPeak - clientBefore));
                    if (way.remote) std::printf(" %11.1f (%5.1f) MB", mb(serverPeak), mb(serverPeak - serverBefore));
                    std::printf("\n");
                    sql::Database db(folder);
                    const auto back = db.query(std::string("select length(V) from ") + kLarge +
                                               (insert ? " order by ID desc limit 1" : " where ID = 1"));
                    if (back.rows.value(0, 0).toInt() != static_cast<int64_t>(length)) {
                        std::fprintf(stderr, "the value did not reach the table\n");
                        return 1;
                    }
                }
        // Two clients at once, each on its own connection: the bound holds both.
        emptyLarge(folder);
        const int64_t serverBefore = residentBytes("VmRSS", server.pid);
        bench::resetPeak(server.pid);
        std::atomic<int> saved{0};
        std::vector<std::string> refusals(2);
        std::vector<double> took(2);
        const auto start = bench::Clock::now();
        std::vector<std::thread> clients;
        for (int c = 0; c < 2; ++c)
            clients.emplace_back([&, c] {
                auto pool = to.tcp("STANDARD");
                sql::PostSpool spool;
                spool.beginTable(kLarge, {"ID"});
                spool.add(largeChange(true, value));
                try {
                    sql::postTables(pool.get(), kDatabase, spool);
                    ++saved;
                } catch (const std::exception& e) {
                    refusals[c] = e.what();
                }
                took[static_cast<size_t>(c)] = secondsSince(start);
            });
        for (auto& t : clients) t.join();
        const int64_t serverPeak = residentBytes("VmHWM", server.pid);
        std::printf("%9.1f two inserts at once over TCP STANDARD: %d of 2 saved, in %.2f s and %.2f s; server peak "
                    "%.1f (%.1f) MB\n",
                    mb(static_cast<int64_t>(length)), saved.load(), took[0], took[1], mb(serverPeak),
                    mb(serverPeak - serverBefore));
        for (const auto& r : refusals)
            if (!r.empty()) std::printf("          refused: %s\n", r.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<double> sizes;
    std::vector<std::string> values;
    fs::path root = fs::temp_directory_path() / "sqldb-big-post-bench";
    int rounds = bench::kRounds;
    bool held = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--folder" && i + 1 < argc) root = argv[++i];
        else if (arg == "--held") held = true;
        else if (arg == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--value" && i + 1 < argc) values.push_back(argv[++i]);
        else if (std::atof(arg.c_str()) > 0) sizes.push_back(std::atof(arg.c_str()));
        else {
            std::fprintf(stderr, "usage: sqldb_big_post_bench [MB ...] [--folder FOLDER] [--rounds N] [--held]\n"
                         "       sqldb_big_post_bench --value MB|largest [--value ...] [--folder FOLDER]\n");
            return 2;
        }
    }
    if (!values.empty()) return postValues(root, values);
    if (sizes.empty()) sizes = {20, 100, 250};
    const int64_t most = changesFor(*std::max_element(sizes.begin(), sizes.end()));
    writeTable(root / kDatabase, most);

    const Ways to(root);
    const std::vector<Way>& ways = to.all;
    const bench::ServerProcess& server = to.server;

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
                    int64_t clientBefore = residentBytes("VmRSS");
                    const int64_t serverBefore = residentBytes("VmRSS", server.pid);
                    bench::resetPeak();
                    bench::resetPeak(server.pid);
                    auto start = bench::Clock::now();
                    sql::PostSpool spool;
                    std::vector<sql::TablePost> posts;
                    if (held) {
                        posts.push_back({kind.table, {"ID"}, {}});
                        posts.back().changes.reserve(static_cast<size_t>(changes));
                        for (int64_t id = 1; id <= changes; ++id) posts.back().changes.push_back(kind.change(id, round));
                        clientBefore = residentBytes("VmRSS");
                        bench::resetPeak();
                    } else {
                        spool.beginTable(kind.table, {"ID"});
                        for (int64_t id = 1; id <= changes; ++id) spool.add(kind.change(id, round));
                    }
                    const double fill = secondsSince(start);
                    start = bench::Clock::now();
                    try {
                        if (held) sql::postTables(ways[w].pool, kDatabase, std::move(posts));
                        else sql::postTables(ways[w].pool, kDatabase, spool);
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
