// Large values through the query server, within the bound it holds requests
// to: statements reading a large memo at once, and values longer than the
// server takes.

#include <malloc.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/core/testing/child_process.h"
#include "platform/core/testing/own_process.h"
#include "platform/sql/client_query.h"
#include "platform/sql/database.h"
#include "platform/sql/errors.h"
#include "platform/sql/net.h"
#include "platform/sql/query_server.h"
#include "platform/sql/tcp_transport.h"
#include "platform/sql/tests/post_fixture.h"
#include "platform/sql/tests/service_fixture.h"
#include "platform/sql/tests/temp_folder.h"
#include "platform/sql/wire.h"

namespace sql {
namespace {

using namespace std::chrono_literals;

constexpr uint64_t kMB = uint64_t{1} << 20;
constexpr const char* kDatabase = "VALUES";

Deadline soon() { return std::chrono::steady_clock::now() + 30s; }

// An HTTP request for `statement` after which the server closes the connection
// (HTTP/1.0 closes it without being told).
std::string closingRequest(const std::string& statement, bool http10 = false) {
    QueryRequest r;
    r.database = kDatabase;
    r.statement = statement;
    const std::string payload = encodeRequest(r);
    return std::string("POST / HTTP/1.") + (http10 ? "0" : "1") + "\r\nContent-Length: " +
           std::to_string(payload.size()) + (http10 ? "" : "\r\nConnection: close") + "\r\n\r\n" + payload;
}

// A database of `root` whose table LARGE holds in row 1 a memo of `bytes` (and a name); its folder.
std::filesystem::path withLargeMemo(const testing::TempFolder& root, uint64_t bytes) {
    const auto folder = root / kDatabase;
    std::filesystem::create_directories(folder);
    Database db(folder);
    db.createTable("LARGE",
                   {{"ID", ds::FieldType::Integer}, {"M", ds::FieldType::Memo}, {"N", ds::FieldType::String, 10}});
    auto ins = db.inserter("LARGE");
    ins.add({Value(int64_t{1}), Value(std::string(bytes, 'm')), Value("one")});
    ins.commit();
    return folder;
}

// Sends `request` and reads its answer to its end, keeping none of it: "rows"
// when it held at least `rows` bytes, else what it said. A client that
// `waits` takes little into its socket and reads nothing for that long first.
std::string answered(uint16_t port, const std::string& request, uint64_t rows,
                     std::chrono::milliseconds waits = {}) {
    Socket s = Socket::connectTo("127.0.0.1", port, soon());
    if (waits.count() > 0) {
        const int small = 32768;
        ::setsockopt(s.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    s.write(request, soon());
    std::this_thread::sleep_for(waits);
    BufferedReader in(s);
    std::string said;
    uint64_t bytes = 0;
    try {
        for (;;) {
            const std::string_view piece = in.takeSome(1 << 16, soon());
            if (piece.empty()) break;
            bytes += piece.size();
            if (said.size() < 4096) said.append(piece.substr(0, 4096 - said.size()));
        }
    } catch (const ConnectionError&) {
        // Its end: the server closed the connection.
    }
    return bytes >= rows ? "rows" : said;
}

// Runs `read` on `readers` threads at once against `server` (another program
// holds LARGE until all of them are running); what each read.
template <typename Read>
auto readAtOnce(QueryServer& server, const std::filesystem::path& folder, int readers, const Read& read) {
    testing::OtherProgram writer(folder, "LARGE", "BEGIN EXCLUSIVE");
    if (!writer.holds()) ::_exit(3);
    std::vector<std::future<std::invoke_result_t<Read>>> answers;
    for (int i = 0; i < readers; ++i) answers.push_back(std::async(std::launch::async, read));
    if (!testing::eventually([&] { return server.stats().requestsRunning == readers; })) ::_exit(4);
    writer.letGo();
    std::vector<std::invoke_result_t<Read>> read_;
    for (auto& a : answers) read_.push_back(a.get());
    return read_;
}

// Statements reading one large memo at once each hold its row twice while they
// read it (the engine's copy, then the result's), counted against the bound
// before the engine reads the memo: each is answered its rows, or told in
// words that the server is busy before the engine holds any of it, so
// readers that come together keep the server within the bound and what its
// connections hold beside it.
TEST(LargeValues, StatementsReadingALargeMemoAtOnceStayWithinTheBound) {
    if (!core::testing::inProcessOfItsOwn()) return;
    constexpr uint64_t kBound = 64 * kMB;
    constexpr uint64_t kBeside = 16 * kMB;  // the readers' connections, stacks and page caches
    constexpr uint64_t kValue = 20 * kMB;
    constexpr int kReaders = 8;
    testing::TempFolder root;
    const auto folder = withLargeMemo(root, kValue);
    const std::string request = closingRequest("select M from LARGE where ID = 1");
    const auto growth = core::testing::peakResidentGrowth([&] {
        ::mallopt(M_MMAP_THRESHOLD, 1 << 20);  // every large block mapped afresh
        QueryServer server(testing::servingWithin(root.path(), kBound));
        server.start();
        int whole = 0;
        for (const std::string& said :
             readAtOnce(server, folder, kReaders, [&] { return answered(server.port(), request, kValue); })) {
            if (said == "rows") {
                ++whole;
            } else if (said.find("The query server is busy: the 40 MB that reading a row of this statement takes "
                                 "are not free now") == std::string::npos) {
                std::fprintf(stderr, "answered: %s\n", said.c_str());
                ::_exit(5);
            }
        }
        if (whole == 0) ::_exit(6);
    });
    if (!growth) GTEST_SKIP() << "this kernel cannot reset a process's peak resident size";
    if (core::testing::kSanitizedBuild) return;
    EXPECT_LT(*growth, kBound + kBeside) << "peak growth " << (*growth >> 20) << " MB";
}

// What a statement reads of a large value other than as its result (here
// the engine reads each memo whole to count its characters) is not counted
// against the bound, but it is bounded as the README says: each statement
// holds one row's such values at a time, so readers at once grow the server
// by no more than the bound and one row each.
TEST(LargeValues, StatementsReadingALargeMemoThroughAFunctionHoldOneRowEach) {
    if (!core::testing::inProcessOfItsOwn()) return;
    constexpr uint64_t kBound = 64 * kMB;
    constexpr uint64_t kValue = 20 * kMB;
    constexpr int kReaders = 8;
    testing::TempFolder root;
    const auto folder = withLargeMemo(root, kValue);
    const auto growth = core::testing::peakResidentGrowth([&] {
        QueryServer server(testing::servingWithin(root.path(), kBound));
        server.start();
        const auto lengths = readAtOnce(server, folder, kReaders, [&] {
            TcpSettings t;
            t.port = server.port();
            ClientConnectionPool pool(std::make_shared<TcpTransport>(t));
            ClientQuery q(&pool);
            q.setRequestDatabase(kDatabase);
            q.setQuery("select ID, length(M) as L from LARGE");
            q.open();
            return q.fieldByName("ID").asInteger() == 1 ? q.fieldByName("L").asInteger() : int64_t{-1};
        });
        for (const int64_t length : lengths)
            if (length != int64_t(kValue)) {
                std::fprintf(stderr, "answered length %lld\n", static_cast<long long>(length));
                ::_exit(5);
            }
    });
    if (!growth) GTEST_SKIP() << "this kernel cannot reset a process's peak resident size";
    if (core::testing::kSanitizedBuild) return;
    EXPECT_LT(*growth, kBound + kReaders * kValue) << "peak growth " << (*growth >> 20) << " MB";
}

// A statement reading a row of large values takes room for it in the bound
// as it reads, never waiting for it (the statement holds its tables, which a
// post holding room may wait for): beside a post holding most of the bound it
// is told the server is busy before the engine holds the memo, and once the
// post is saved it is answered. Statements that only look at the memo on the
// way to small results (numbers, a short name) are answered beside the post:
// what their rows hold is small.
TEST(LargeValues, BesideAPostHoldingTheRoomAReadOfALargeMemoIsToldBusyAndScansOfItAreAnswered) {
    if (!core::testing::inProcessOfItsOwn()) return;
    constexpr uint64_t kBound = 64 * kMB;
    constexpr uint64_t kValue = 20 * kMB;
    testing::TempFolder root;
    const auto folder = withLargeMemo(root, kValue);
    Database(folder).createTable("POSTED", {{"ID", ds::FieldType::Integer}, {"M", ds::FieldType::Memo}});
    QueryServer server(testing::servingWithin(root.path(), kBound));
    server.start();
    const std::string read = closingRequest("select M from LARGE where ID = 1");
    // A post of a 15 MB value holds three times it for its apply while it waits for its table.
    auto writer = std::make_unique<testing::OtherProgram>(folder, "POSTED", "BEGIN IMMEDIATE");
    ASSERT_TRUE(writer->holds());
    auto posted = std::async(std::launch::async, [&] {
        TcpSettings t;
        t.port = server.port();
        ClientConnectionPool pool(std::make_shared<TcpTransport>(t));
        const Change insert{Change::Kind::Insert, {"ID", "M"}, {Value(int64_t{1}), Value(std::string(15 * kMB, 'p'))}, {}};
        postTables(&pool, kDatabase, {{"POSTED", {"ID"}, {insert}}});
    });
    ASSERT_TRUE(testing::eventually([&] { return server.stats().requestBytesHeld >= 45 * kMB; }));
    // Refused before the engine reads the memo: none of it is resident meanwhile.
    std::string said;
    const auto growth = core::testing::peakResidentGrowthHere([&] { said = answered(server.port(), read, kValue); });
    EXPECT_NE(said.find("The query server is busy: the 40 MB that reading a row of this statement takes are not "
                        "free now"),
              std::string::npos)
        << said;
    if (growth && !core::testing::kSanitizedBuild) {
        EXPECT_LT(*growth, 8 * kMB) << "peak growth " << (*growth >> 20) << " MB";
    }
    TcpSettings t;
    t.port = server.port();
    ClientConnectionPool pool(std::make_shared<TcpTransport>(t));
    for (const auto& [statement, answer] : std::vector<std::pair<std::string, int64_t>>{
             {"select count(*) from LARGE where length(M) > 0", 1},
             {"select count(*) from LARGE where M like 'm%'", 1},
             {"select length(M) from LARGE", int64_t(kValue)},
             {"select ID, N from LARGE where M like 'm%'", 1}}) {
        SCOPED_TRACE(statement);
        ClientQuery q(&pool);
        q.setRequestDatabase(kDatabase);
        q.setQuery(statement);
        EXPECT_EQ(testing::tried([&] { q.open(); }), "done");
        if (q.active()) {
            EXPECT_EQ(q.field(0).asInteger(), answer);
        }
    }
    writer->letGo();
    posted.get();
    EXPECT_EQ(answered(server.port(), read, kValue), "rows");
}

// A value longer than a read of it could ever be counted within the bound
// (twice it past the bound) is refused by the engine before it reads it,
// whether stored or made by the statement: in words, and the server holds
// none of it.
TEST(LargeValues, AValueTheServerCouldNeverCountIsRefusedBeforeItIsRead) {
    if (!core::testing::inProcessOfItsOwn()) return;
    constexpr uint64_t kBound = 64 * kMB;
    testing::TempFolder root;
    withLargeMemo(root, 40 * kMB);
    for (const char* statement : {"select M from LARGE where ID = 1", "select length(M) from LARGE",
                                  "select length(zeroblob(40000000) || 'x')"}) {
        SCOPED_TRACE(statement);
        const std::string request = closingRequest(statement);
        const auto growth = core::testing::peakResidentGrowth([&] {
            QueryServer server(testing::servingWithin(root.path(), kBound));
            server.start();
            if (const std::string said = answered(server.port(), request, 1 << 20);
                said.find("A value or row is longer than the database takes here (32 MB at most)") ==
                std::string::npos) {
                std::fprintf(stderr, "answered: %s\n", said.c_str());
                ::_exit(3);
            }
        });
        if (!growth) GTEST_SKIP() << "this kernel cannot reset a process's peak resident size";
        if (core::testing::kSanitizedBuild) continue;
        EXPECT_LT(*growth, 16 * kMB) << "peak growth " << (*growth >> 20) << " MB";
    }
}

// A row longer than an answer's share of memory, past the scratch space its
// answers may keep aside or the room its scratch folder has, waits in memory
// within the bound that its statement held its room in: a client that reads
// as it comes and one that reads only later both read it whole, over
// HTTP/1.1 and HTTP/1.0 (whose answer waits whole before it goes), where
// "try again" would never have passed.
TEST(LargeValues, ARowPastWhatTheScratchSpaceTakesIsReadWholeFastOrSlow) {
    constexpr uint64_t kValue = 24 * kMB;
    testing::TempFolder root, disk;
    withLargeMemo(root, kValue);
    const auto readsWhole = [&](QueryServerOptions o) {
        QueryServer server(std::move(o));
        server.start();
        std::string wrong;
        for (const bool http10 : {false, true})
            for (const auto waits : {0ms, 700ms}) {
                const std::string said = answered(
                    server.port(), closingRequest("select M from LARGE where ID = 1", http10), kValue, waits);
                if (said != "rows")
                    wrong += std::string(http10 ? "HTTP/1.0" : "HTTP/1.1") + (waits.count() ? " slow: " : " fast: ") +
                             said + "\n";
            }
        if (!wrong.empty()) throw std::runtime_error(wrong);
    };
    QueryServerOptions bounded = testing::servingWithin(root.path(), 128 * kMB);
    bounded.maxScratchBytes = 8 * kMB;
    EXPECT_EQ(testing::tried([&] { readsWhole(bounded); }), "done") << "past the scratch bound";

    // A small memory file system in a mount namespace of a child process.
    QueryServerOptions inSmallFolder = testing::servingWithin(root.path(), 128 * kMB);
    inSmallFolder.scratchFolder = disk.path();
    const std::string said = testing::triedInChild(
        [&] {
            return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("tmpfs", disk.path().c_str(), "tmpfs", 0, "size=8m") == 0;
        },
        [&] { readsWhole(inSmallFolder); });
    if (said == "not set up") GTEST_SKIP() << "no mount namespace or memory file system here";
    EXPECT_EQ(said, "done") << "past the scratch folder's room";
}

}  // namespace
}  // namespace sql
