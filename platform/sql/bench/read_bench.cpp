// Reads a 15-column table of 1,000,000 rows through the in-process and the
// TCP transports and compares with the sqlite3 command-line tool running the
// same SELECT on the same file.
//
//   sqldb_read_bench [rows] [folder]
//
// The table is written once into `folder` (default: a folder under the
// system's temporary folder, kept for the next run). Each way is timed three
// times and the best time counts, so a busy machine disturbs the figures less.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/sql/client_query.h"
#include "platform/sql/database.h"
#include "platform/sql/query_server.h"
#include "platform/sql/tcp_transport.h"

namespace {

using Clock = std::chrono::steady_clock;
using ds::FieldType;
namespace fs = std::filesystem;

constexpr const char* kStatement = "SELECT * FROM BENCH";

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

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

// Opens the statement and reads every field of every row; returns seconds.
double readThrough(sql::ClientConnectionPool& pool, int64_t expectedRows) {
    auto start = Clock::now();
    sql::ClientQuery q(&pool);
    q.setRequestDatabase("BENCHDB");
    q.setQuery(kStatement);
    q.open();
    int64_t rows = 0, checksum = 0;
    const int fields = q.fieldCount();
    for (; !q.eof(); q.next(), ++rows)
        for (int f = 0; f < fields; ++f) checksum += static_cast<int64_t>(q.value(f).variant().index());
    double s = secondsSince(start);
    if (rows != expectedRows || checksum == 0) {
        std::cerr << "read " << rows << " rows, expected " << expectedRows << "\n";
        std::exit(1);
    }
    return s;
}

double sqliteCli(const fs::path& file) {
    std::string cmd = "sqlite3 '" + file.string() + "' '" + kStatement + "' > /dev/null";
    auto start = Clock::now();
    if (std::system(cmd.c_str()) != 0) {
        std::cerr << "the sqlite3 command-line tool failed (apt-get install sqlite3)\n";
        std::exit(1);
    }
    return secondsSince(start);
}

template <class F>
double bestOfThree(F run) {
    double best = run();
    for (int i = 0; i < 2; ++i) best = std::min(best, run());
    return best;
}

void report(const char* what, int64_t rows, double seconds, double cli) {
    std::printf("%-28s %8.3f s  %12.0f rows/s  %5.2fx sqlite3\n", what, seconds, rows / seconds, seconds / cli);
}

}  // namespace

int main(int argc, char** argv) {
    int64_t rows = argc > 1 ? std::atoll(argv[1]) : 1'000'000;
    fs::path root = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "sqldb-read-bench";
    fs::path folder = root / "BENCHDB";
    fs::create_directories(folder);
    writeTable(folder, rows);

    double cli = bestOfThree([&] { return sqliteCli(folder / "BENCH.va1"); });
    auto service = std::make_shared<sql::QueryService>(sql::folderUnderRoot(root));
    sql::ClientConnectionPool local(std::make_shared<sql::LocalTransport>(service));
    double inProcess = bestOfThree([&] { return readThrough(local, rows); });

    sql::QueryServerOptions options;
    options.root = root;
    options.port = 0;
    sql::QueryServer server(options);
    server.start();
    auto tcp = [&](const char* format) {
        sql::TcpSettings s;
        s.port = server.port();
        s.streamFormat = format;
        sql::ClientConnectionPool pool(std::make_shared<sql::TcpTransport>(s));
        return bestOfThree([&] { return readThrough(pool, rows); });
    };
    double standard = tcp("STANDARD");
    double http = tcp("HTTP");

    std::printf("%lld rows x 15 columns, statement \"%s\"\n", static_cast<long long>(rows), kStatement);
    report("sqlite3 command-line tool", rows, cli, cli);
    report("in-process transport", rows, inProcess, cli);
    report("TCP, stream format STANDARD", rows, standard, cli);
    report("TCP, stream format HTTP", rows, http, cli);
    return 0;
}
