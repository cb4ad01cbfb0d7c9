// Reads a 15-column table of 1,000,000 rows through the in-process and the
// TCP transports, beside a plain sqlite3_step loop running the same SELECT on
// the same file (each column read by its type).
//
//   sqldb_read_bench [rows] [folder]
//
// The table is written once into `folder` (default: a folder under the
// system's temporary folder, kept for the next run). The ways take turns,
// three rounds, and each one's best time counts, so a busy machine disturbs
// the ratios less. The query server runs in a child process, so the peak
// resident size printed for a TCP read is the client's own: how many bytes it
// held at most beyond what it held before, against the size of the result.
// Last, a client asks the result and reads nothing until the server has read
// all of it: the server's peak then shows what it keeps of a whole result
// waiting for a client (in memory up to its share, the rest in a scratch file).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/sql/client_query.h"
#include "platform/sql/database.h"
#include "platform/sql/net.h"
#include "platform/sql/query_server.h"
#include "platform/sql/tcp_transport.h"
#include "platform/sql/wire.h"
#include "tools/bench-support/plain_loop.h"
#include "tools/bench-support/resident.h"
#include "tools/bench-support/server_process.h"
#include "tools/bench-support/timing.h"

namespace {

using bench::Clock;
using bench::resetPeak;
using bench::residentBytes;
using bench::secondsSince;
using ds::FieldType;
namespace fs = std::filesystem;

constexpr const char* kStatement = "SELECT * FROM BENCH";

void writeTable(const fs::path& folder, int64_t rows) {
    sql::Database db(folder);
    if (db.tableExists("BENCH")) {
        if (db.query("select count(*) from BENCH").rows.value(0, 0).toInt() == rows) return;
        db.dropTable("BENCH");
    }
    db.createTable("BENCH", {{"ID", FieldType::Integer},      {"CODE", FieldType::String, 10},
                             {"NAME", FieldType::String, 40}, {"CITY", FieldType::String, 25},
                             {"STATE", FieldType::String, 2}, {"ZIP", FieldType::String, 10},
                             {"DAY", FieldType::Date},        {"STAMP", FieldType::DateTime},
                             {"ROOMS", FieldType::Integer},   {"REVENUE", FieldType::Currency},
                             {"RATE", FieldType::Float},      {"ACTIVE", FieldType::Boolean},
                             {"SEGMENT", FieldType::String, 4}, {"NOTES", FieldType::Memo},
                             {"SGUID", FieldType::Guid}});
    auto start = Clock::now();
    auto ins = db.inserter("BENCH");
    const core::Date base = core::Date::fromYmd(2020, 1, 1);
    char guid[64];
    for (int64_t i = 0; i < rows; ++i) {
        std::snprintf(guid, sizeof guid, "{%08llX-0000-4000-8000-%012llX}", static_cast<unsigned long long>(i),
                      static_cast<unsigned long long>(i * 7919));
        core::Date day = base.addDays(static_cast<int>(i % 1500));
        ins.add({i, "F" + std::to_string(i % 50000), "Account name number " + std::to_string(i),
                 i % 3 ? "Springfield" : "Shelbyville", i % 2 ? "IL" : "MO", std::to_string(60000 + i % 999),
                 day, core::DateTime{day, static_cast<int32_t>((i * 1000) % 86'400'000)}, i % 300,
                 (i % 100000) / 100.0, 89.5 + static_cast<double>(i % 70), i % 5 == 0, i % 2 ? "CORP" : "GOV",
                 i % 10 ? core::Value() : core::Value("A longer note for every tenth row of the table"),
                 std::string(guid)});
    }
    ins.commit();
    std::cout << "Wrote " << rows << " rows in " << secondsSince(start) << " s (one transaction, prepared insert)\n";
}

// Folds one field into a checksum as the plain loop does, by its kind: a
// number's value, a text's length, a date's day.
int64_t fold(const core::ValueView& v) {
    return std::visit(
        [](const auto& x) -> int64_t {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) return 0;
            else if constexpr (std::is_same_v<T, std::string_view>) return static_cast<int64_t>(x.size()) + 1;
            else if constexpr (std::is_same_v<T, core::Date>) return x.days();
            else if constexpr (std::is_same_v<T, core::DateTime>) return x.date.days() + x.msecs;
            else return static_cast<int64_t>(x);
        },
        v.variant());
}

// Opens the statement and reads every field of every row in place; returns seconds.
double readThrough(sql::ClientConnectionPool& pool, int64_t expectedRows) {
    auto start = Clock::now();
    sql::ClientQuery q(&pool);
    q.setRequestDatabase("BENCHDB");
    q.setQuery(kStatement);
    q.open();
    int64_t rows = 0, checksum = 0;
    const int fields = q.fieldCount();
    for (; !q.eof(); q.next(), ++rows)
        for (int f = 0; f < fields; ++f) checksum += fold(q.view(f));
    double s = secondsSince(start);
    if (rows != expectedRows || checksum == 0) {
        std::cerr << "read " << rows << " rows, expected " << expectedRows << "\n";
        std::exit(1);
    }
    return s;
}

// Asks the statement, waits `stall` before reading anything, then reads the
// whole answer; false when it does not hold every row.
bool readAfterStall(uint16_t port, int64_t expectedRows, std::chrono::milliseconds stall) {
    const auto deadline = Clock::now() + stall + std::chrono::seconds(120);
    sql::QueryRequest request;
    request.database = "BENCHDB";
    request.statement = kStatement;
    const std::string body = sql::encodeRequest(request);  // made before the connection opens, as a client's is
    sql::Socket socket = sql::Socket::connectTo("127.0.0.1", port, deadline);
    sql::sendRequestMessage(socket, sql::StreamFormat::Standard, {}, body, true, deadline);
    std::this_thread::sleep_for(stall);
    sql::BufferedReader in(socket);
    sql::IncomingRows earlier;
    std::string answer = sql::receiveResponseMessage(in, sql::StreamFormat::Standard, true, deadline, &earlier);
    const sql::QueryResponse r = sql::decodeResponse(std::move(answer), std::move(earlier.rows));
    return r.status == sql::QueryResponse::Status::Ok && static_cast<int64_t>(r.result.rows.size()) == expectedRows;
}

struct Way {
    const char* name;
    std::function<double()> run;
    double best = 1e300;
    int64_t peakGrowth = 0;  // most resident bytes beyond those held before a run
};

}  // namespace

int main(int argc, char** argv) {
    int64_t rows = argc > 1 ? std::atoll(argv[1]) : 1'000'000;
    fs::path root = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "sqldb-read-bench";
    fs::path folder = root / "BENCHDB";
    fs::create_directories(folder);
    writeTable(folder, rows);

    sql::QueryServerOptions serverOptions;
    serverOptions.root = root;
    const bench::ServerProcess server = bench::startServerProcess(serverOptions);
    const uint16_t port = server.port;
    const int64_t serverStart = residentBytes("VmRSS", server.pid);
    auto service = std::make_shared<sql::QueryService>(sql::folderUnderRoot(root));
    sql::ClientConnectionPool local(std::make_shared<sql::LocalTransport>(service));
    auto tcpPool = [&](const char* format) {
        sql::TcpSettings s;
        s.port = port;
        s.streamFormat = format;
        return std::make_unique<sql::ClientConnectionPool>(std::make_shared<sql::TcpTransport>(s));
    };
    auto standard = tcpPool("STANDARD"), http = tcpPool("HTTP");
    uint64_t resultBytes = 0;
    {
        sql::Database db(folder);
        resultBytes = db.query(kStatement).rows.byteSize();
    }

    std::vector<Way> ways = {
        {"plain sqlite3_step loop",
         [&] {
             bench::PlainLoop loop;
             loop.run(folder, kStatement);
             if (loop.rows != rows) std::exit(1);
             return loop.seconds;
         }},
        {"in-process transport", [&] { return readThrough(local, rows); }},
        {"TCP, stream format STANDARD", [&] { return readThrough(*standard, rows); }},
        {"TCP, stream format HTTP", [&] { return readThrough(*http, rows); }},
    };
    for (int round = 0; round < 3; ++round)
        for (Way& w : ways) {
            const int64_t before = residentBytes("VmRSS");
            resetPeak();
            w.best = std::min(w.best, w.run());
            w.peakGrowth = std::max(w.peakGrowth, residentBytes("VmHWM") - before);
        }

    std::printf("%lld rows x 15 columns, statement \"%s\", result %.1f MB as stored rows\n",
                static_cast<long long>(rows), kStatement, static_cast<double>(resultBytes) / 1e6);
    std::printf("%-28s %8s %12s %10s %16s\n", "way", "time", "rows/s", "vs loop", "peak RSS growth");
    const double loop = ways.front().best;
    for (const Way& w : ways)
        std::printf("%-28s %7.3fs %12.0f %9.2fx %9.1f MB %4.2fx\n", w.name, w.best, static_cast<double>(rows) / w.best,
                    w.best / loop, static_cast<double>(w.peakGrowth) / 1e6,
                    static_cast<double>(w.peakGrowth) / static_cast<double>(resultBytes));
    // The server sends rows as it reads them, as far as the client takes them: it never holds the whole result.
    const auto serverGrowth = [&] {
        return static_cast<double>(residentBytes("VmHWM", server.pid) - serverStart);
    };
    const double fast = serverGrowth();
    std::printf("query server: peak resident growth %.1f MB over every TCP read (%.2fx the result)\n", fast / 1e6,
                fast / static_cast<double>(resultBytes));
    // Long enough for the server to read the whole result meanwhile.
    const auto stall = std::chrono::milliseconds(static_cast<int64_t>(3000 * loop) + 1000);
    if (!readAfterStall(port, rows, stall)) std::exit(1);
    const double stalled = serverGrowth();
    std::printf("query server: peak resident growth %.1f MB (%.2fx) once a client read nothing for %.1f s\n",
                stalled / 1e6, stalled / static_cast<double>(resultBytes), static_cast<double>(stall.count()) / 1e3);
    return 0;
}
