// Real clients' answer times from the query server while sockets flood it
// with the first bytes of requests they never finish, each socket opened
// again every second (loopback only), beside the same clients on a quiet
// server.
//
//   sqldb_flood_bench [--sockets 1400] [--bytes 1] [--start frame|post-head|stalled] [--secret S]
//                     [--seconds 10] [--clients 4] [--server PROGRAM [--files N]]
//
// The flood's start: the first `bytes` bytes of a frame (frame), an HTTP head
// of `bytes` bytes of header lines never ended (post-head), or a whole screened
// start of a request declaring 1 MB followed by `bytes` bytes of it (stalled:
// admitted, then silent). With the server in this process, the bench also
// gives the process's resident memory after the flood.
//
// Each real request opens a connection of its own (as a client whose pooled
// connection went stale), asks for a small table and waits up to 40 s. The
// server runs in this process unless --server names a hotel-query-server
// program to start on a free loopback port (to compare builds), under an
// open-file limit of --files when given.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sql/client_query.h"
#include "platform/sql/database.h"
#include "platform/sql/errors.h"
#include "platform/sql/net.h"
#include "platform/sql/query_server.h"
#include "platform/sql/tcp_transport.h"
#include "platform/sql/wire.h"
#include "tools/bench-support/arguments.h"
#include "tools/bench-support/resident.h"
#include "tools/bench-support/timing.h"

namespace {

using bench::Clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kFloodThreads = 4;

void writeDatabase(const fs::path& folder) {
    fs::create_directories(folder);
    sql::Database db(folder);
    if (db.tableExists("USERS")) return;
    db.createTable("USERS", {{"ID", ds::FieldType::Integer}, {"NAME", ds::FieldType::String, 40}});
    auto ins = db.inserter("USERS");
    for (int i = 0; i < 20; ++i) ins.add({i, "User " + std::to_string(i)});
    ins.commit();
}

// The start of a request frame, cut after `bytes` bytes, never the whole of it.
std::string unfinished(int bytes) {
    std::string frame("KMQ1\0\0\0\0", 8);
    frame.push_back(static_cast<char>(200));
    frame += std::string(11, '\0');
    frame += std::string(199, 'x');
    return frame.substr(0, static_cast<size_t>(std::clamp(bytes, 1, static_cast<int>(frame.size()) - 1)));
}

// An HTTP request head of header lines, `bytes` long, that never ends.
std::string endlessHead(int bytes) {
    std::string head = "POST / HTTP/1.1\r\n";
    while (static_cast<int>(head.size()) < bytes) head += "X-Pad: " + std::string(91, 'p') + "\r\n";
    return head;
}

// The start of a request declaring about 1 MB (with the secret), cut `bytes` bytes after what the server screens.
std::string stalled(int bytes, const std::string& secret) {
    sql::QueryRequest r;
    r.database = "HOTEL1";
    r.secret = secret;
    r.statement = std::string(1000000, ' ') + "select 1";
    const std::string body = sql::encodeRequest(r);
    std::string frame("KMQ1\0\0\0\0", 8);
    for (int k = 0; k < 8; ++k) frame.push_back(static_cast<char>((body.size() >> (8 * k)) & 0xff));
    frame += std::string(4, '\0');
    return frame + body.substr(0, sql::kScreenedBytes + static_cast<size_t>(std::max(0, bytes)));
}

// The server's resident memory, now or at its peak (VmRSS, VmHWM), in MB.
int64_t residentMb(pid_t server, const char* key) { return bench::residentBytes(key, server) / (1024 * 1024); }

// Sockets opened again one after another, each about once a second.
void flood(uint16_t port, int sockets, const std::string& start, const std::atomic<bool>& stop,
           std::atomic<int64_t>& opened) {
    std::vector<sql::Socket> held(static_cast<size_t>(sockets));
    const auto step = std::chrono::duration_cast<Clock::duration>(1s) / std::max(1, sockets);
    auto next = Clock::now();
    while (!stop)
        for (auto& s : held) {
            if (stop) break;
            try {
                s = sql::Socket();  // closed before the next one opens
                s = sql::Socket::connectTo("127.0.0.1", port, Clock::now() + 1s);
                s.write(start, Clock::now() + 1s);
                ++opened;
            } catch (const std::exception&) {
            }
            next += step;
            std::this_thread::sleep_until(next);
            if (Clock::now() - next > 1s) next = Clock::now();  // fell behind: do not burst
        }
}

struct Outcome {
    std::vector<double> seconds;  // answered
    int busy = 0;
    std::vector<std::string> failures;
};

void realClient(uint16_t port, const std::string& secret, Clock::time_point until, std::mutex& lock,
                Outcome& outcome) {
    while (Clock::now() < until) {
        sql::TcpSettings t;
        t.port = port;
        t.secret = secret;
        t.connectTimeout = 40;
        t.requestTimeout = 40;
        t.maxRetries = 1;
        sql::ClientConnectionPool pool(std::make_shared<sql::TcpTransport>(t));
        sql::ClientQuery q(&pool);
        q.setRequestDatabase("HOTEL1");
        q.setQuery("select * from USERS order by ID");
        const auto began = Clock::now();
        std::string failure;
        try {
            q.open();
        } catch (const std::exception& e) {
            failure = e.what();
        }
        const double took = bench::secondsSince(began);
        {
            std::lock_guard guard(lock);
            if (failure.empty()) outcome.seconds.push_back(took);
            else if (failure.find("busy") != std::string::npos) ++outcome.busy;
            else outcome.failures.push_back(failure);
        }
        std::this_thread::sleep_for(100ms);
    }
}

Outcome measure(uint16_t port, const std::string& secret, int clients, int seconds, int sockets,
                const std::string& start, int64_t& opened) {
    std::atomic<bool> stop{false};
    std::atomic<int64_t> count{0};
    std::vector<std::thread> floods;
    for (int i = 0; i < (sockets > 0 ? kFloodThreads : 0); ++i)
        floods.emplace_back(flood, port, sockets / kFloodThreads + (i < sockets % kFloodThreads ? 1 : 0),
                            std::cref(start), std::cref(stop), std::ref(count));
    if (sockets > 0) std::this_thread::sleep_for(2s);  // every flood socket open once
    Outcome outcome;
    std::mutex lock;
    std::vector<std::thread> real;
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    for (int i = 0; i < clients; ++i)
        real.emplace_back(realClient, port, std::cref(secret), until, std::ref(lock), std::ref(outcome));
    for (auto& t : real) t.join();
    stop = true;
    for (auto& t : floods) t.join();
    opened = count;
    return outcome;
}

void print(const char* what, const Outcome& o, int64_t opened, double seconds) {
    std::vector<double> s = o.seconds;
    std::sort(s.begin(), s.end());
    auto at = [&](double q) { return s.empty() ? 0.0 : s[std::min(s.size() - 1, static_cast<size_t>(q * s.size()))]; };
    std::printf("| %s | %lld/s | %zu | %d | %zu | %.3f | %.3f | %.3f |\n", what,
                static_cast<long long>(opened / std::max(1.0, seconds)), s.size(), o.busy, o.failures.size(),
                at(0.5), at(0.95), s.empty() ? 0.0 : s.back());
    for (size_t i = 0; i < std::min<size_t>(o.failures.size(), 3); ++i)
        std::printf("    failed: %s\n", o.failures[i].c_str());
}

// A port on the loopback that was free a moment ago.
uint16_t freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        std::perror("sqldb_flood_bench: no free port on the loopback");
        std::exit(1);
    }
    ::close(fd);
    return ntohs(a.sin_port);
}

pid_t startProgram(const std::string& program, const fs::path& root, uint16_t port, int files) {
    pid_t child = ::fork();
    if (child == 0) {
        const rlimit limit{static_cast<rlim_t>(files), static_cast<rlim_t>(files)};
        if (files > 0 && ::setrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(126);
        const std::string rootText = root.string(), portText = std::to_string(port);
        ::execl(program.c_str(), program.c_str(), "--root", rootText.c_str(), "--port", portText.c_str(),
                static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    for (auto until = Clock::now() + 10s; Clock::now() < until; std::this_thread::sleep_for(100ms)) {
        try {
            sql::Socket::connectTo("127.0.0.1", port, Clock::now() + 1s);
            return child;
        } catch (const std::exception&) {
        }
    }
    ::kill(child, SIGTERM);
    std::fprintf(stderr, "sqldb_flood_bench: %s did not start listening on port %u\n", program.c_str(), port);
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    int sockets = 1400, bytes = 1, seconds = 10, clients = 4, serverFiles = 0;
    std::string program, startKind = "frame", secret;
    bench::Arguments args("sqldb_flood_bench");
    args.option("--sockets", sockets).option("--bytes", bytes).option("--seconds", seconds);
    args.option("--clients", clients).option("--server", program).option("--start", startKind);
    args.option("--secret", secret).option("--files", serverFiles);
    args.parse(argc, argv);
    args.requireOneOf("--start", startKind, {"frame", "post-head", "stalled"});
    if (!program.empty() && !secret.empty()) args.fail("--secret only with the server in this process");
    if (serverFiles != 0 && (program.empty() || serverFiles < 16))
        args.fail("--files (at least 16) only with --server");
    if (sockets < 0 || sockets > 20000 || seconds < 1 || seconds > 600 || clients < 1 || clients > 64)
        args.fail("--sockets 0..20000, --seconds 1..600, --clients 1..64");

    // Room for the flood's sockets here and, when it runs here, the server's.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    ::signal(SIGPIPE, SIG_IGN);
    const fs::path root = fs::temp_directory_path() / "sqldb-flood-bench";
    writeDatabase(root / "HOTEL1");

    std::unique_ptr<sql::QueryServer> server;
    pid_t child = 0;
    uint16_t port = 0;
    if (program.empty()) {
        sql::QueryServerOptions o;
        o.root = root;
        o.port = 0;
        o.secret = secret;
        server = std::make_unique<sql::QueryServer>(o);
        server->start();
        port = server->port();
    } else {
        port = freePort();
        child = startProgram(program, root, port, serverFiles);
    }

    const std::string start = startKind == "post-head" ? endlessHead(bytes)
                              : startKind == "stalled"   ? stalled(bytes, secret)
                                                         : unfinished(bytes);
    std::printf("%d real clients, %d s each way%s; flood: %d sockets sending %s of %zu bytes, each reopened every "
                "second\n\n",
                clients, seconds, secret.empty() ? "" : " (secret set)", sockets, startKind.c_str(), start.size());
    std::printf("| server | flood connections | answered | busy | failed | median s | 95%% s | longest s |\n");
    std::printf("| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: |\n");
    int64_t opened = 0;
    const Outcome quiet = measure(port, secret, clients, seconds, 0, {}, opened);
    print("quiet", quiet, 0, seconds);
    const int64_t quietMb = residentMb(child, "VmRSS");
    const Outcome flooded = measure(port, secret, clients, seconds, sockets, start, opened);
    print("flooded", flooded, opened, seconds + 2);
    std::printf("\nserver resident: %lld MB after the quiet run, at most %lld MB%s\n", static_cast<long long>(quietMb),
                static_cast<long long>(residentMb(child, "VmHWM")), server ? " (with the flood's own sockets)" : "");

    server.reset();
    if (child > 0) {
        ::kill(child, SIGTERM);
        ::waitpid(child, nullptr, 0);
    }
    return flooded.busy + static_cast<int>(flooded.failures.size()) > 0 ? 1 : 0;
}
