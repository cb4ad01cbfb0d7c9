// Reads of large values through a query server in a child process: one
// client reading rows of 2 to 20 MB in turn, and clients asking one large
// value at the same moment.
//
//   sqldb_large_read_bench [--reads 80] [--together 8] [--value MB] [--folder FOLDER]
//
// In turn: the table LARGE holds ten memos of 2, 4, ... 20 MB; one client
// reads them one after the other (`--reads` in all, over STANDARD), and the
// bench prints the time, the server's processor time, its page faults (pages
// the kernel gave it afresh) and its peak resident size over the reads, and
// its size after.
// Together: `--together` clients ask the one memo of `--value` MB (200) at
// once (each on a connection of its own, sent once all are connected); the
// bench prints how many read it whole and how many were told in words that
// the server was busy, and the server's peak resident size against its bound
// (512 MB, 537 MB as 10^6 bytes) and the 64 MiB beside it that the README
// holds it to. `--together 0` leaves that out; `--reads 0` the reads in turn.

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sql/client_query.h"
#include "platform/sql/database.h"
#include "platform/sql/tcp_transport.h"
#include "tools/bench-support/resident.h"
#include "tools/bench-support/server_process.h"
#include "tools/bench-support/timing.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::residentBytes;

constexpr const char* kDatabase = "LARGE";
constexpr int kTurnRows = 10;
constexpr size_t kTurnStep = 2'000'000;
constexpr int64_t kBeside = int64_t{64} << 20;

double megabytes(int64_t bytes) { return static_cast<double>(bytes) / 1e6; }

// Rows 1..10 of 2 to 20 MB, and row 100 of `value` bytes; kept for the next run when they are there.
void writeTable(const fs::path& folder, size_t value) {
    fs::create_directories(folder);
    sql::Database db(folder);
    if (db.tableExists("LARGE")) {
        const auto rs = db.query("select count(*), coalesce(max(case when ID = 100 then length(M) end), 0) from LARGE");
        if (rs.rows.value(0, 0).toInt() == kTurnRows + 1 && rs.rows.value(0, 1).toInt() == int64_t(value)) return;
        db.dropTable("LARGE");
    }
    db.createTable("LARGE", {{"ID", ds::FieldType::Integer}, {"M", ds::FieldType::Memo}});
    auto ins = db.inserter("LARGE");
    for (int i = 1; i <= kTurnRows; ++i)
        ins.add({core::Value(int64_t{i}), core::Value(std::string(static_cast<size_t>(i) * kTurnStep, 'a' + i))});
    ins.add({core::Value(int64_t{100}), core::Value(std::string(value, 'v'))});
    ins.commit();
}

std::unique_ptr<sql::ClientConnectionPool> poolFor(uint16_t port) {
    sql::TcpSettings s;
    s.port = port;
    return std::make_unique<sql::ClientConnectionPool>(std::make_shared<sql::TcpTransport>(s));
}

// The length of the memo of row `id`, read whole.
size_t readMemo(sql::ClientConnectionPool& pool, int id) {
    sql::ClientQuery q(&pool);
    q.setRequestDatabase(kDatabase);
    q.setQuery("select M from LARGE where ID = " + std::to_string(id));
    q.open();
    return q.fieldByName("M").asString().size();
}

void readInTurn(const bench::ServerProcess& server, int reads) {
    auto pool = poolFor(server.port);
    readMemo(*pool, 1);  // connected, and the table file opened once
    bench::resetPeak(server.pid);
    const int64_t before = residentBytes("VmRSS", server.pid);
    const bench::ProcessCounts counted = bench::processCounts(server.pid);
    const auto began = Clock::now();
    double bytes = 0;
    for (int i = 0; i < reads; ++i) bytes += static_cast<double>(readMemo(*pool, 1 + i % kTurnRows));
    const double seconds = bench::secondsSince(began);
    const bench::ProcessCounts now = bench::processCounts(server.pid);
    std::printf("in turn: %d reads of 2-20 MB (%.0f MB) in %.2f s; server: %.2f s of processor time, %lld page "
                "faults, peak %.0f MB (%.0f MB above its size before), %.0f MB after\n",
                reads, bytes / 1e6, seconds, now.processorSeconds - counted.processorSeconds,
                static_cast<long long>(now.pageFaults - counted.pageFaults),
                megabytes(residentBytes("VmHWM", server.pid)),
                megabytes(residentBytes("VmHWM", server.pid) - before), megabytes(residentBytes("VmRSS", server.pid)));
}

void readTogether(const bench::ServerProcess& server, int clients, size_t value, uint64_t bound) {
    std::vector<std::unique_ptr<sql::ClientConnectionPool>> pools;
    for (int c = 0; c < clients; ++c) {
        pools.push_back(poolFor(server.port));
        sql::ClientQuery q(pools.back().get());  // each connected before they ask
        q.setRequestDatabase(kDatabase);
        q.setQuery("select ID from LARGE where ID = 1");
        q.open();
    }
    bench::resetPeak(server.pid);
    std::mutex mutex;
    std::condition_variable go;
    bool started = false;
    std::atomic<int> whole{0}, busy{0}, other{0};
    std::string otherSaid;
    std::vector<std::thread> readers;
    for (int c = 0; c < clients; ++c)
        readers.emplace_back([&, c] {
            {
                std::unique_lock lock(mutex);
                go.wait(lock, [&] { return started; });
            }
            try {
                if (readMemo(*pools[static_cast<size_t>(c)], 100) == value) ++whole;
                else ++other;
            } catch (const std::exception& e) {
                const std::string said = e.what();
                if (said.find("The query server is busy") != std::string::npos) {
                    ++busy;
                } else {
                    ++other;
                    const std::lock_guard lock(mutex);
                    otherSaid = said;
                }
            }
        });
    {
        const std::lock_guard lock(mutex);
        started = true;
    }
    go.notify_all();
    for (auto& r : readers) r.join();
    const int64_t peak = residentBytes("VmHWM", server.pid);
    std::printf("together: %d clients asking one %.0f MB memo: %d whole, %d told busy, %d otherwise; "
                "server peak %.0f MB (bound %.0f MB and %.0f MB beside it: %s)\n",
                clients, megabytes(int64_t(value)), whole.load(), busy.load(), other.load(), megabytes(peak),
                megabytes(int64_t(bound)), megabytes(kBeside),
                peak <= int64_t(bound) + kBeside ? "within" : "past");
    if (!otherSaid.empty()) std::printf("          last: %s\n", otherSaid.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    int reads = 80, together = 8;
    size_t value = 200'000'000;
    fs::path root = fs::temp_directory_path() / "sqldb-large-read-bench";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--reads" && i + 1 < argc) reads = std::atoi(argv[++i]);
        else if (arg == "--together" && i + 1 < argc) together = std::atoi(argv[++i]);
        else if (arg == "--value" && i + 1 < argc) value = static_cast<size_t>(std::atoll(argv[++i])) * 1'000'000;
        else if (arg == "--folder" && i + 1 < argc) root = argv[++i];
        else {
            std::fprintf(stderr, "usage: sqldb_large_read_bench [--reads 80] [--together 8] [--value MB] "
                                 "[--folder FOLDER]\n");
            return 2;
        }
    }
    writeTable(root / kDatabase, value);
    sql::QueryServerOptions options;
    options.root = root;
    const bench::ServerProcess server = bench::startServerProcess(options);
    std::printf("server resident at its start %.0f MB\n", megabytes(residentBytes("VmRSS", server.pid)));
    if (reads > 0) readInTurn(server, reads);
    if (together > 0) readTogether(server, together, value, options.maxHeldRequestBytes);
    return 0;
}
