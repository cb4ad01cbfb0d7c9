// The query server's side of a post: every post is answered in words (a
// damaged frame and the honest one behind it, one past the size limit on a
// connection already used, a slow sender and one that stopped, one that finds
// no scratch room, one that waits longer than its client's time-out), only
// inserts' keys come back, and a post of any size costs the server and its
// client a small, flat amount of memory.

#include <malloc.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sqlite3.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/testing/child_process.h"
#include "platform/core/testing/file_call_faults.h"
#include "platform/core/testing/own_process.h"
#include "platform/sql/byte_budget.h"
#include "platform/sql/client_query.h"
#include "platform/sql/database.h"
#include "platform/sql/errors.h"
#include "platform/sql/key_file.h"
#include "platform/sql/net.h"
#include "platform/sql/post_intake.h"
#include "platform/sql/post_spool.h"
#include "platform/sql/tcp_transport.h"
#include "platform/sql/tests/file_size_limit.h"
#include "platform/sql/tests/post_fixture.h"
#include "platform/sql/tests/service_fixture.h"
#include "platform/sql/tests/temp_folder.h"
#include "platform/sql/wire.h"
#include "platform/sql/wire_codec.h"

namespace sql {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

Deadline soon() { return Clock::now() + 30s; }

constexpr const char* kDatabase = "POSTS";

// Each row's value as a post of `tag` sets it: about 80 bytes a change.
std::string valueOf(int64_t id, const std::string& tag) {
    std::string v = tag + " " + std::to_string(id) + " ";
    v.resize(60, '.');
    return v;
}

Change updateOf(int64_t id, const std::string& tag) {
    return {Change::Kind::Update, {"V"}, {Value(valueOf(id, tag))}, {Value(id)}};
}

// The request of a post setting rows 1..rows of BIG to `tag`'s values.
QueryRequest postOf(int64_t rows, const std::string& tag) {
    QueryRequest r;
    r.kind = QueryRequest::Kind::Post;
    r.database = kDatabase;
    r.table = "BIG";
    r.keyFields = {"ID"};
    for (int64_t id = 1; id <= rows; ++id) r.changes.push_back(updateOf(id, tag));
    return r;
}

// The same as a tool keeps it.
void fill(PostSpool& spool, int64_t rows, const std::string& tag) {
    spool.beginTable("BIG", {"ID"});
    for (int64_t id = 1; id <= rows; ++id) spool.add(updateOf(id, tag));
}

void put(std::string& out, uint64_t v, int bytes) {
    for (int b = 0; b < bytes; ++b) out.push_back(static_cast<char>((v >> (8 * b)) & 0xff));
}

uint32_t crcOf(std::string_view bytes) {
    return static_cast<uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// A STANDARD frame with a checksum (`crc`, else the payload's own) declaring `length` bytes (else the payload's).
std::string frameOf(std::string_view payload, std::optional<uint32_t> crc = {}, std::optional<uint64_t> length = {}) {
    std::string f("KMQ1");
    put(f, 1, 4);
    put(f, length.value_or(payload.size()), 8);
    put(f, crc.value_or(crcOf(payload)), 4);
    return f + std::string(payload);
}

std::string httpOf(std::string_view payload, std::optional<uint64_t> length = {}) {
    return "POST / HTTP/1.1\r\nContent-Length: " + std::to_string(length.value_or(payload.size())) + "\r\n\r\n" +
           std::string(payload);
}

TcpSettings clientOf(uint16_t port, const std::string& format, int requestTimeout = 20) {
    TcpSettings t;
    t.port = port;
    t.streamFormat = format;
    t.connectTimeout = 5;
    t.requestTimeout = requestTimeout;
    t.maxRetries = 1;
    return t;
}

// What a tool posting the spool through `pool` is told: its failure, or that it was saved.
std::string posting(ClientConnectionPool& pool, const PostSpool& spool) {
    try {
        postTables(&pool, kDatabase, spool);
        return "saved";
    } catch (const SqlError& e) {
        return e.what();
    }
}

QueryResponse answerOn(BufferedReader& in, StreamFormat format) {
    IncomingRows earlier;
    return decodeResponse(receiveResponseMessage(in, format, true, soon(), &earlier), std::move(earlier.rows));
}

class ServerPosts : public ::testing::Test {
protected:
    void SetUp() override { makeTable(20000); }
    // The server stops before the log its threads write to goes.
    void TearDown() override { server.reset(); }
    void makeTable(int64_t rows) {
        const auto folder = root / kDatabase;
        std::filesystem::create_directories(folder);
        Database db(folder);
        if (db.tableExists("BIG")) db.dropTable("BIG");
        db.createTable("BIG", {{"ID", ds::FieldType::Integer}, {"V", ds::FieldType::String, 80}});
        db.createIndex("BIG", "BYID", {"ID"}, true);
        auto ins = db.inserter("BIG");
        for (int64_t id = 1; id <= rows; ++id) ins.add({Value(id), Value(valueOf(id, "first"))});
        ins.commit();
    }
    void start(QueryServerOptions o) {
        o.root = root.path();
        o.port = 0;
        o.log = [this](const std::string& line) {
            std::lock_guard lock(logMutex);
            log += line + "\n";
        };
        server = std::make_unique<QueryServer>(o);
        server->start();
    }
    TcpSettings settings(const std::string& format) const { return clientOf(server->port(), format); }
    Socket connect() { return Socket::connectTo("127.0.0.1", server->port(), soon()); }
    std::string valueAt(int64_t id) {
        return Database(root / kDatabase)
            .query("select V from BIG where ID = " + std::to_string(id))
            .rows.value(0, 0)
            .toString();
    }
    int64_t rowsOf(ClientConnectionPool& pool) {
        ClientQuery q(&pool);
        q.setRequestDatabase(kDatabase);
        q.setQuery("select count(*) as N from BIG");
        q.open();
        return q.fieldByName("N").asInteger();
    }
    std::string logged() {
        std::lock_guard lock(logMutex);
        return log;
    }
    // Each frame on its own connection: its first `split` bytes, then the rest
    // once `ready` holds (or its wait ran out); their answers, in order.
    std::vector<QueryResponse> sentTogether(const std::vector<std::string>& frames, size_t split,
                                            const std::function<bool()>& ready) {
        std::promise<void> go;
        std::shared_future<void> rest = go.get_future().share();
        std::vector<std::future<QueryResponse>> answers;
        for (const std::string& frame : frames)
            answers.push_back(std::async(std::launch::async, [&, rest] {
                Socket s = connect();
                s.write(std::string_view(frame).substr(0, split), soon());
                rest.wait();
                s.write(std::string_view(frame).substr(split), soon());
                BufferedReader in(s);
                return answerOn(in, StreamFormat::Standard);
            }));
        EXPECT_TRUE(testing::eventually(ready));
        go.set_value();
        std::vector<QueryResponse> answered;
        for (auto& a : answers) answered.push_back(a.get());
        return answered;
    }

    testing::TempFolder root;
    std::unique_ptr<QueryServer> server;
    std::mutex logMutex;
    std::string log;
};

TEST_F(ServerPosts, ADamagedRequestIsAnsweredAndTheHonestPostBehindItIsServed) {
    start({});
    const std::string damagedPost = encodeRequest(postOf(20000, "damaged"));
    PostSpool changes;
    fill(changes, 20000, "damaged");
    const size_t firstChange = damagedPost.size() - changes.tables().front().bytes;  // its kind's byte
    QueryRequest statement;
    statement.database = kDatabase;
    statement.statement = "select count(*) from BIG";
    const std::string damagedStatement = encodeRequest(statement);
    auto flipped = [](std::string bytes, size_t at, char to) {
        bytes[at] = to;
        return bytes;
    };
    const std::string noKind = flipped(damagedPost, firstChange, '\x09');
    constexpr const char* kDamaged = "damaged on its way to the query server";
    struct Case {
        const char* what;
        std::string frame;
        const char* says;
    };
    const Case cases[] = {
        {"a post whose checksum is wrong", frameOf(damagedPost, crcOf(damagedPost) ^ 1), kDamaged},
        {"a post with a byte changed in its middle",
         frameOf(flipped(damagedPost, damagedPost.size() / 2, 'X'), crcOf(damagedPost)), kDamaged},
        {"a post whose first change lost its kind", frameOf(noKind, crcOf(damagedPost)), kDamaged},
        {"a statement with a byte changed",
         frameOf(flipped(damagedStatement, damagedStatement.size() - 3, 'X'), crcOf(damagedStatement)), kDamaged},
        // Sent so, not damaged: malformed, and told so.
        {"a post whose first change has no kind", frameOf(noKind), "Malformed request"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string tag = "honest" + std::to_string(++round);
        // Both sent back to back, as a client pipelines them.
        const std::string frames = c.frame + frameOf(encodeRequest(postOf(100, tag)));
        Socket s = connect();
        s.write(frames, soon());
        BufferedReader in(s);
        const QueryResponse damaged = answerOn(in, StreamFormat::Standard);
        EXPECT_EQ(damaged.status, QueryResponse::Status::Failed);
        EXPECT_NE(damaged.message.find(c.says), std::string::npos) << damaged.message;
        const QueryResponse honest = answerOn(in, StreamFormat::Standard);
        EXPECT_EQ(honest.status, QueryResponse::Status::Ok) << honest.message;
        EXPECT_EQ(valueAt(100), valueOf(100, tag));
        EXPECT_EQ(valueAt(19000), valueOf(19000, "first")) << "the damaged post was applied";
    }
}

TEST_F(ServerPosts, APostPastTheSizeLimitOnAUsedConnectionIsRefusedInWords) {
    QueryServerOptions o;
    o.maxRequestBytes = 1 << 20;
    start(o);
    PostSpool spool;
    fill(spool, 20000, "large");  // about 1.6 MB
    for (const char* format : {"STANDARD", "HTTP"}) {
        SCOPED_TRACE(format);
        ClientConnectionPool pool(std::make_shared<TcpTransport>(settings(format)));
        ASSERT_EQ(rowsOf(pool), 20000);  // the connection the post then takes, as a tool's is
        const std::string said = posting(pool, spool);
        EXPECT_NE(said.find("Request too large"), std::string::npos) << said;
        EXPECT_EQ(valueAt(1), valueOf(1, "first"));
        EXPECT_EQ(rowsOf(pool), 20000);  // and the pool serves on
    }
}

// A server that refuses a request as soon as its head is in and then reads no
// more of it, leaving the connection open.
TEST(ServerPostsClient, AClientReadsARefusalThatComesWhileItStillSends) {
    QueryResponse refused;
    refused.status = QueryResponse::Status::Refused;
    refused.message = "Request too large (40000000 bytes; at most 1048576)";
    PostSpool spool;
    fill(spool, 500000, "large");  // about 40 MB: far more than the sockets hold
    for (const char* format : {"STANDARD", "HTTP"}) {
        SCOPED_TRACE(format);
        testing::FakeServer fake;
        std::promise<void> clientDone;
        auto serve = std::async(std::launch::async, [&, done = clientDone.get_future()] {
            Socket socket(fake.acceptOne());
            BufferedReader in(socket);
            in.readExact(4096, soon());
            if (std::string(format) == "HTTP")
                sendHttpError(socket, "413 Payload Too Large", refused.message, soon());
            else
                sendResponseMessage(socket, IncomingMessage{}, encodeWholeResponse(refused), {}, soon());
            done.wait_for(60s);
        });
        ClientConnectionPool pool(std::make_shared<TcpTransport>(clientOf(fake.port(), format, 5)));
        const std::string said = posting(pool, spool);
        EXPECT_NE(said.find("Request too large (40000000 bytes; at most 1048576)"), std::string::npos) << said;
        clientDone.set_value();
        serve.get();
    }
}

TEST_F(ServerPosts, ASlowSenderIsServedAndOneThatStopsIsToldSo) {
    QueryServerOptions o;
    o.ioTimeout = 2s;  // each stretch of the request must come within it
    start(o);
    const std::string post = encodeRequest(postOf(10000, "slow"));  // about 800 KB
    // Sent over about 5 s, far longer than the time a stretch has, each stretch
    // many times faster than it must be.
    {
        const std::string frame = frameOf(post);
        Socket s = connect();
        constexpr size_t kPiece = 32768;
        for (size_t at = 0; at < frame.size(); at += kPiece) {
            s.write(std::string_view(frame).substr(at, kPiece), soon());
            std::this_thread::sleep_for(200ms);
        }
        BufferedReader in(s);
        const QueryResponse r = answerOn(in, StreamFormat::Standard);
        EXPECT_EQ(r.status, QueryResponse::Status::Ok) << r.message;
        EXPECT_EQ(valueAt(10000), valueOf(10000, "slow"));
    }
    // Declared longer than it is sent, cut in the middle of a change or after
    // its last one: told once its time is up; one whose client ends its sending
    // there and waits for its answer is told at once.
    const std::string stopping = encodeRequest(postOf(10000, "stopped"));
    struct Stop {
        StreamFormat format;
        size_t sent;
        uint64_t declared;
        bool shut;  // the client shuts its sending side
    };
    const Stop stops[] = {{StreamFormat::Standard, stopping.size() / 2 + 7, stopping.size(), false},
                          {StreamFormat::Http, stopping.size(), stopping.size() + 100000, false},
                          {StreamFormat::Standard, stopping.size() / 2 + 7, stopping.size(), true},
                          {StreamFormat::Http, stopping.size(), stopping.size() + 100000, true}};
    for (const Stop& stop : stops) {
        SCOPED_TRACE(std::to_string(stop.sent) + (stop.shut ? ", shut" : ""));
        const std::string_view sent = std::string_view(stopping).substr(0, stop.sent);
        const std::string frame =
            stop.format == StreamFormat::Http ? httpOf(sent, stop.declared) : frameOf(sent, {}, stop.declared);
        Socket s = connect();
        s.write(frame, soon());
        if (stop.shut) ::shutdown(s.fd(), SHUT_WR);
        const auto began = Clock::now();
        BufferedReader in(s);
        const QueryResponse r = answerOn(in, stop.format);
        EXPECT_LT(Clock::now() - began, 20s);
        EXPECT_EQ(r.status, QueryResponse::Status::Refused);
        EXPECT_NE(r.message.find("The request stopped coming: " + std::to_string(stop.sent) + " of its " +
                                 std::to_string(stop.declared) + " bytes came" +
                                 (stop.shut ? ", then its client ended its sending; nothing was done" : ", and fewer")),
                  std::string::npos)
            << r.message;
        EXPECT_EQ(valueAt(1), valueOf(1, "slow"));
    }
}

using testing::FileSizeLimit;

TEST_F(ServerPosts, APostThatCannotKeepItsScratchFileIsToldToTryLater) {
    testing::TempFolder scratch;
    QueryServerOptions o;
    o.scratchFolder = scratch.path();
    start(o);
    PostSpool spool;
    fill(spool, 20000, "full");  // past what a post keeps in memory
    struct Case {
        const char* format;
        bool folderGone;  // else a full disk: no file may grow
        const char* logged;
    };
    const Case cases[] = {
        {"STANDARD", false, "a post found no room: its scratch file cannot grow (File too large)"},
        {"HTTP", false, "a post found no room: its scratch file cannot grow (File too large)"},
        {"STANDARD", true, "a post found no room: no scratch file can be made (No such file or directory)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + (c.folderGone ? ", folder gone" : ", disk full"));
        ClientConnectionPool pool(std::make_shared<TcpTransport>(settings(c.format)));
        std::string said;
        if (c.folderGone) {
            std::filesystem::remove_all(scratch.path());
            said = posting(pool, spool);
            std::filesystem::create_directories(scratch.path());
        } else {
            const FileSizeLimit full(0);
            said = posting(pool, spool);
        }
        EXPECT_NE(said.find("The query server has no room to keep this change aside now; nothing was changed. "
                            "Try again later"),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find(scratch.path().string()), std::string::npos) << "the server's folder was named: " << said;
        EXPECT_EQ(said.find("Malformed"), std::string::npos) << said;
        EXPECT_EQ(valueAt(1), valueOf(1, "first"));
        EXPECT_NE(logged().find(std::string(c.logged) + " (scratch folder " +
                                server->options().scratchFolder.string() + ")"),
                  std::string::npos)
            << logged();
    }
    // With room again, the same post is saved.
    ClientConnectionPool pool(std::make_shared<TcpTransport>(settings("STANDARD")));
    postTables(&pool, kDatabase, spool);
    EXPECT_EQ(valueAt(20000), valueOf(20000, "full"));
}

TEST_F(ServerPosts, PostsScratchFilesCountWithinTheScratchBound) {
    QueryServerOptions o;
    o.maxScratchBytes = 2 << 20;
    o.waitTimeout = 1s;  // how long a post waits for scratch room
    start(o);
    PostSpool first, second;
    fill(first, 17500, "first post");  // about 1.4 MB each, in a scratch file
    fill(second, 17500, "second post");
    // The first post waits for BIG, which another writer holds, its changes in its scratch file.
    std::optional<Database::Inserter> blocker;
    Database other(root / kDatabase);
    blocker.emplace(other.inserter("BIG"));
    ClientConnectionPool pool(std::make_shared<TcpTransport>(settings("STANDARD")));
    auto waiting = std::async(std::launch::async, [&] { postTables(&pool, kDatabase, first); });
    ASSERT_TRUE(testing::eventually([&] { return server->stats().scratchBytesHeld >= (1u << 20); }));
    // The second finds no room beside it within its wait: refused as busy, in words.
    ClientConnectionPool secondPool(std::make_shared<TcpTransport>(settings("HTTP")));
    const std::string said = posting(secondPool, second);
    EXPECT_NE(said.find("The query server is busy: the answers and posts it keeps aside hold all the scratch space "
                        "it may use (2 MB); try again shortly"),
              std::string::npos)
        << said;
    EXPECT_NE(logged().find("a post was refused as busy"), std::string::npos) << logged();
    blocker.reset();
    waiting.get();
    EXPECT_EQ(valueAt(17500), valueOf(17500, "first post"));
    EXPECT_TRUE(testing::eventually([&] { return server->stats().scratchBytesHeld == 0; }));
    postTables(&secondPool, kDatabase, second);
    EXPECT_EQ(valueAt(17500), valueOf(17500, "second post"));
}

// Posts that each fit the scratch bound alone, but not together, arriving at
// once: none holds a part of the bound while it waits for the rest, so each
// is saved in its turn.
TEST_F(ServerPosts, PostsThatEachFitTheScratchBoundArrivingTogetherAreAllSaved) {
    makeTable(40000);
    QueryServerOptions o;
    o.maxScratchBytes = 4 << 20;
    o.waitTimeout = 30s;  // far longer than a post takes, even on a loaded machine
    start(o);
    constexpr int kPosts = 3;
    std::vector<std::string> frames;
    for (int p = 0; p < kPosts; ++p)
        frames.push_back(frameOf(encodeRequest(postOf(37500, "together " + std::to_string(p)))));  // about 2.8 MB
    // Each sends its first half; the rest once the server holds as much scratch
    // as one post is long: taken whole by one, or else (a megabyte or more
    // each) every post has begun before any ends.
    const uint64_t length = frames.front().size() - 20;
    const std::vector<QueryResponse> answers = sentTogether(frames, frames.front().size() / 2, [&] {
        return server->stats().scratchBytesHeld >= length;
    });
    std::vector<std::string> saved;
    for (int p = 0; p < kPosts; ++p) {
        const QueryResponse& r = answers[static_cast<size_t>(p)];
        EXPECT_EQ(r.status, QueryResponse::Status::Ok) << r.message;
        if (r.status == QueryResponse::Status::Ok) saved.push_back(valueOf(37500, "together " + std::to_string(p)));
    }
    EXPECT_EQ(saved.size(), size_t{kPosts});
    EXPECT_NE(std::find(saved.begin(), saved.end(), valueAt(37500)), saved.end()) << valueAt(37500);
    EXPECT_TRUE(testing::eventually([&] { return server->stats().scratchBytesHeld == 0; }));
}

// Posts of a few large values, each fitting the bound on requests' memory
// alone but not together, arriving at once: one that must wait for a larger
// value's room holds only what it truly holds meanwhile, not the room of the
// value before, so each is saved in its turn.
TEST_F(ServerPosts, PostsOfSeveralLargeValuesArrivingTogetherAreAllSaved) {
    {
        Database db(root / kDatabase);
        db.createTable("LARGE", {{"ID", ds::FieldType::Integer}, {"V", ds::FieldType::Memo}});
    }
    constexpr size_t kFirst = size_t{2} << 20, kSecond = size_t{5} << 20;
    QueryServerOptions o;
    o.maxStatementBytes = 1 << 20;
    // Each post's apply needs 20 MB for its second value, so no two fit at once: a post waiting
    // for that room holds none meanwhile, and they are saved in turn.
    o.maxHeldRequestBytes = 32 << 20;
    o.maxScratchBytes = 64 << 20;  // every post's scratch file at once
    o.waitTimeout = 30s;           // far longer than a post takes, even on a loaded machine
    start(o);
    constexpr int kPosts = 3;
    const auto valueOfPost = [](int p, size_t size) { return std::string(size, static_cast<char>('a' + p)); };
    std::vector<std::string> frames;
    size_t firstPart = 0;  // the frame up to its second value
    for (int p = 0; p < kPosts; ++p) {
        QueryRequest r;
        r.kind = QueryRequest::Kind::Post;
        r.database = kDatabase;
        r.table = "LARGE";
        r.keyFields = {"ID"};
        r.changes.push_back(
            {Change::Kind::Insert, {"ID", "V"}, {Value(int64_t{2 * p}), Value(valueOfPost(p, kFirst))}, {}});
        firstPart = 20 + encodeRequest(r).size();
        r.changes.push_back(
            {Change::Kind::Insert, {"ID", "V"}, {Value(int64_t{2 * p + 1}), Value(valueOfPost(p, kSecond))}, {}});
        frames.push_back(frameOf(encodeRequest(r)));
    }
    // Each sends its first value; the rest once all are being received.
    for (const QueryResponse& r : sentTogether(frames, firstPart, [&] {
             return server->stats().scratchBytesHeld >= kPosts * (kFirst + kSecond);
         }))
        EXPECT_EQ(r.status, QueryResponse::Status::Ok) << r.message;
    const RecordSet rs =
        Database(root / kDatabase).query("select ID, length(V) as N, substr(V, 1, 1) as C from LARGE order by ID");
    ASSERT_EQ(rs.rows.size(), size_t{2 * kPosts});
    for (int p = 0; p < kPosts; ++p)
        for (int v = 0; v < 2; ++v) {
            const size_t row = static_cast<size_t>(2 * p + v);
            EXPECT_EQ(rs.rows.value(row, 1).toInt(), static_cast<int64_t>(v == 0 ? kFirst : kSecond));
            EXPECT_EQ(rs.rows.value(row, 2).toString(), std::string(1, static_cast<char>('a' + p)));
        }
    EXPECT_TRUE(testing::eventually([&] { return server->stats().requestBytesHeld == 0; }));
}

// A server of a build before the post's second form answers it "Malformed
// message": the client says the server is older and what to do.
TEST(ServerPostsClient, APostToAnOlderServerSaysSo) {
    QueryResponse malformed;
    malformed.status = QueryResponse::Status::Failed;
    malformed.message = "Malformed request: Malformed message";
    PostSpool spool;
    fill(spool, 10, "older");
    testing::FakeServer fake;
    auto serve = std::async(std::launch::async, [&] {
        Socket socket(fake.acceptOne());
        BufferedReader in(socket);
        const std::string header = in.readExact(20, soon());
        uint64_t length = 0;
        for (int b = 7; b >= 0; --b) length = (length << 8) | static_cast<uint8_t>(header[8 + b]);
        in.readExact(static_cast<size_t>(length), soon());
        sendResponseMessage(socket, IncomingMessage{}, encodeWholeResponse(malformed), {}, soon());
    });
    ClientConnectionPool pool(std::make_shared<TcpTransport>(clientOf(fake.port(), "STANDARD", 5)));
    const std::string said = posting(pool, spool);
    serve.get();
    EXPECT_NE(said.find("The query server at 127.0.0.1:" + std::to_string(fake.port()) +
                        " is older than this program and does not know the form it sends a change in; nothing was "
                        "saved. Update the query server to this program's version"),
              std::string::npos)
        << said;
}

// A client that sends the start of a post of one large value holds room for
// what it sent, not for what it declared: three posts beside it are saved
// within their wait. A value the server can never apply is refused at once,
// saying so and what the server takes.
TEST_F(ServerPosts, APostTricklingALargeValueHoldsNoOtherPostOut) {
    {
        Database db(root / kDatabase);
        db.createTable("LARGE", {{"ID", ds::FieldType::Integer}, {"V", ds::FieldType::Memo}});
    }
    QueryServerOptions o;
    o.maxHeldRequestBytes = 64 << 20;  // a change of about 21 MB at most
    o.waitTimeout = 5s;
    start(o);
    const auto startOf = [&](size_t value) {
        QueryRequest r;
        r.kind = QueryRequest::Kind::Post;
        r.database = kDatabase;
        r.table = "LARGE";
        r.keyFields = {"ID"};
        r.changes.push_back({Change::Kind::Insert, {"ID", "V"}, {Value(int64_t{1}), Value(std::string(value, 'x'))}, {}});
        return frameOf(encodeRequest(r)).substr(0, 64 << 10);
    };
    // Each frame is made before its connection opens: making 24 MB may take
    // longer than the server gives a new connection to begin its request.
    const std::string tooLargeStart = startOf(24 << 20), tricklingStart = startOf(12 << 20);
    // Never applicable: told at once, while it would still send.
    Socket tooLarge = connect();
    tooLarge.write(tooLargeStart, soon());
    BufferedReader tooLargeIn(tooLarge);
    const QueryResponse refused = answerOn(tooLargeIn, StreamFormat::Standard);
    EXPECT_EQ(refused.message,
              "A change of this post is 24 MB: more than this query server can ever take in one change (20 MB at "
              "most: applying a change takes up to 3 times its size, within the 64 MB it holds for requests at "
              "once); nothing was done");
    // Applicable, but it sends no more.
    Socket trickling = connect();
    trickling.write(tricklingStart, soon());
    ASSERT_TRUE(testing::eventually([&] { return server->stats().requestBytesHeld > 0; }));
    std::this_thread::sleep_for(200ms);
    EXPECT_LT(server->stats().requestBytesHeld, uint64_t{1} << 20);
    std::vector<std::future<std::string>> others;
    for (int i = 0; i < 3; ++i)
        others.push_back(std::async(std::launch::async, [&, i] {
            PostSpool spool;
            fill(spool, 20000, "beside " + std::to_string(i));  // about 2 MB
            ClientConnectionPool pool(std::make_shared<TcpTransport>(settings("STANDARD")));
            return posting(pool, spool);
        }));
    for (auto& other : others) EXPECT_EQ(other.get(), "saved");
}

// A small update of a row whose long values are large costs the server twice
// the row (the engine reads it and writes it anew): counted against the bytes
// requests may hold, and refused in words where it can never fit, nothing changed.
TEST_F(ServerPosts, AnUpdateOfALargeRowCountsTheRowItRewrites) {
    {
        Database db(root / kDatabase);
        db.createTable("LARGE", {{"ID", ds::FieldType::Integer}, {"N", ds::FieldType::Integer}, {"V", ds::FieldType::Memo}});
        auto ins = db.inserter("LARGE");
        ins.add({Value(int64_t{1}), Value(int64_t{0}), Value(std::string(12 << 20, 'v'))});
        ins.add({Value(int64_t{2}), Value(int64_t{0}), Value(std::string(40 << 20, 'v'))});
        ins.commit();
    }
    QueryServerOptions o;
    o.maxHeldRequestBytes = 64 << 20;
    start(o);
    ClientConnectionPool pool(std::make_shared<TcpTransport>(settings("STANDARD")));
    const auto setN = [&](int64_t id) {
        PostSpool spool;
        spool.beginTable("LARGE", {"ID"});
        spool.add({Change::Kind::Update, {"N"}, {Value(int64_t{7})}, {Value(id)}});
        return posting(pool, spool);
    };
    EXPECT_EQ(setN(1), "saved");
    const std::string refused = setN(2);
    EXPECT_NE(refused.find("A row this post changes takes 80 MB in the engine beside the change (the values the "
                           "row keeps, twice, and large values once more for each index that holds them): more than "
                           "this query server can take beside the post (63 MB at most, within the 64 MB it holds for "
                           "requests at once); nothing was done"),
              std::string::npos)
        << refused;
    const RecordSet rs = Database(root / kDatabase).query("select group_concat(N) from (select N from LARGE order by ID)");
    EXPECT_EQ(rs.rows.value(0, 0).toString(), "7,0");
}

// Posts that each fit the bound alone, with the room their apply takes and
// the room the engine takes to rewrite a large row they change, but not all
// together: each takes the whole of its room before it holds any part or any
// table (or gives all back while it waits), so all are saved in turn, also
// where they share a table and one would hold it while another holds room.
TEST_F(ServerPosts, PostsThatEachFitWithTheRowsTheyRewriteAreSavedInTurn) {
    constexpr size_t kMB = size_t{1} << 20;
    {
        Database db(root / kDatabase);
        db.createTable("T0", {{"ID", ds::FieldType::Integer}, {"N", ds::FieldType::Integer}});
        auto shared = db.inserter("T0");
        shared.add({Value(int64_t{1}), Value(int64_t{0})});
        shared.commit();
        for (const char* table : {"L1", "L2", "L3"}) {
            db.createTable(table, {{"ID", ds::FieldType::Integer},
                                   {"N", ds::FieldType::Integer},
                                   {"A", ds::FieldType::Memo},
                                   {"B", ds::FieldType::Memo}});
            auto ins = db.inserter(table);
            ins.add({Value(int64_t{1}), Value(int64_t{0}), Value(), Value(std::string(7 * kMB, 'b'))});
            ins.commit();
        }
    }
    QueryServerOptions o;
    o.maxHeldRequestBytes = 48 * kMB;
    o.waitTimeout = 10s;
    start(o);
    // Each post's apply room is about 0.4 of the bound, its row's 0.3 (three
    // posts: 0.3 and 0.3): alone it fits, beside the others' apply rooms not.
    const auto insertThenSet = [&](const char* table, bool shared) {
        PostSpool spool;
        if (shared) {
            spool.beginTable("T0", {"ID"});
            spool.add({Change::Kind::Update, {"N"}, {Value(int64_t{1})}, {Value(int64_t{1})}});
        }
        spool.beginTable(table, {"ID"});
        spool.add({Change::Kind::Insert, {"ID", "A"}, {Value(int64_t{2}), Value(std::string(6 * kMB, 'i'))}, {}});
        spool.add({Change::Kind::Update, {"N"}, {Value(int64_t{7})}, {Value(int64_t{1})}});
        return spool;
    };
    const auto setA = [&](const char* table) {
        PostSpool spool;
        spool.beginTable(table, {"ID"});
        spool.add({Change::Kind::Update, {"A", "N"}, {Value(std::string(4 * kMB, 'a')), Value(int64_t{7})}, {Value(int64_t{1})}});
        return spool;
    };
    struct Case {
        const char* what;
        std::vector<PostSpool> posts;
        std::vector<std::string> held;  // by another program until every post holds its apply's room
        uint64_t applyRoom;             // of each post, at least
    };
    std::vector<Case> cases;
    cases.push_back({"two posts", {}, {"L1", "L2"}, 18 * kMB});
    cases.back().posts.push_back(insertThenSet("L1", false));
    cases.back().posts.push_back(insertThenSet("L2", false));
    cases.push_back({"two posts sharing a table", {}, {"T0"}, 18 * kMB});
    cases.back().posts.push_back(insertThenSet("L1", true));
    cases.back().posts.push_back(insertThenSet("L2", true));
    cases.push_back({"three posts", {}, {"L1", "L2", "L3"}, 12 * kMB});
    for (const char* table : {"L1", "L2", "L3"}) cases.back().posts.push_back(setA(table));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            Database db(root / kDatabase);
            for (const char* table : {"L1", "L2", "L3"}) db.execute(std::string("delete from ") + table + " where ID <> 1");
        }
        // Their tables held meanwhile, the posts all take their apply's room
        // first, then meet the rows they rewrite at once.
        std::vector<std::unique_ptr<testing::OtherProgram>> others;
        for (const auto& table : c.held) {
            others.push_back(std::make_unique<testing::OtherProgram>(root / kDatabase, table, "BEGIN IMMEDIATE"));
            ASSERT_TRUE(others.back()->holds());
        }
        std::vector<std::future<std::string>> told;
        for (const PostSpool& post : c.posts)
            told.push_back(std::async(std::launch::async, [&] {
                ClientConnectionPool pool(std::make_shared<TcpTransport>(settings("STANDARD")));
                return posting(pool, post);
            }));
        EXPECT_TRUE(testing::eventually(
            [&] { return server->stats().requestBytesHeld >= c.posts.size() * c.applyRoom; }));
        others.clear();
        for (auto& t : told) EXPECT_EQ(t.get(), "saved");
    }
    EXPECT_TRUE(logged().empty()) << logged();
}

// A large post waiting for its whole room beside a stream of smaller posts
// that each fit the room left: it is served in its turn, not overtaken by
// every smaller post that fits (before: refused after its wait in most runs).
TEST_F(ServerPosts, ALargePostBesideAStreamOfSmallerOnesIsSavedInItsTurn) {
    constexpr size_t kMB = size_t{1} << 20;
    {
        Database db(root / kDatabase);
        db.createTable("KEEPS", {{"ID", ds::FieldType::Integer}, {"N", ds::FieldType::Integer}, {"M", ds::FieldType::Memo}});
        auto ins = db.inserter("KEEPS");
        ins.add({Value(int64_t{1}), Value(int64_t{0}), Value(std::string(8 * kMB, 'k'))});
        ins.commit();
        db.createTable("MEMOS", {{"ID", ds::FieldType::Integer}, {"M", ds::FieldType::Memo}});
    }
    QueryServerOptions o;
    o.maxHeldRequestBytes = 24 * kMB;  // the large post's row: 16 MB of it
    o.waitTimeout = 3s;
    start(o);
    std::atomic<bool> streaming{true};
    std::atomic<int> smallSaved{0};
    std::vector<std::future<void>> stream;
    for (int client = 0; client < 4; ++client)
        stream.push_back(std::async(std::launch::async, [&, client] {
            ClientConnectionPool pool(std::make_shared<TcpTransport>(settings("STANDARD")));
            for (int64_t id = client * 100000; streaming; ++id) {
                PostSpool spool;
                spool.beginTable("MEMOS", {"ID"});
                spool.add({Change::Kind::Insert, {"ID", "M"}, {Value(id), Value(std::string(2 * kMB, 'm'))}, {}});
                if (posting(pool, spool) == "saved") ++smallSaved;
            }
        }));
    ASSERT_TRUE(testing::eventually([&] { return smallSaved >= 8; }));
    ClientConnectionPool pool(std::make_shared<TcpTransport>(settings("STANDARD")));
    for (int64_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        PostSpool spool;
        spool.beginTable("KEEPS", {"ID"});
        spool.add({Change::Kind::Update, {"N"}, {Value(n)}, {Value(int64_t{1})}});
        EXPECT_EQ(posting(pool, spool), "saved");
    }
    streaming = false;
    for (auto& s : stream) s.get();
    EXPECT_GT(smallSaved.load(), 8);
}

// A client that asks for `statement` of the posts' database and reads nothing
// of its answer until it goes: its answer holds the server's room meanwhile.
class SlowReader {
public:
    SlowReader(uint16_t port, const std::string& statement) {
        QueryRequest r;
        r.database = kDatabase;
        r.statement = statement;
        socket_ = Socket::connectTo("127.0.0.1", port, soon());
        const int small = 32768;
        ::setsockopt(socket_.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        socket_.write(frameOf(encodeRequest(r)), soon());
    }

private:
    Socket socket_;
};

// MEMOS: rows 1..n of id * `step` bytes each.
void makeMemos(const std::filesystem::path& folder, int64_t rows, size_t step) {
    Database db(folder);
    db.createTable("MEMOS", {{"ID", ds::FieldType::Integer}, {"M", ds::FieldType::Memo}});
    auto ins = db.inserter("MEMOS");
    for (int64_t id = 1; id <= rows; ++id)
        ins.add({Value(id), Value(std::string(static_cast<size_t>(id) * step, static_cast<char>('a' + id % 26)))});
    ins.commit();
}

enum class Wire { Standard, Http11, Http10 };

// A request as a client on `wire` sends it.
std::string messageOn(Wire wire, std::string_view payload) {
    if (wire == Wire::Standard) return frameOf(payload);
    return std::string("POST / HTTP/1.") + (wire == Wire::Http10 ? "0" : "1") +
           "\r\nContent-Length: " + std::to_string(payload.size()) + "\r\n\r\n" + std::string(payload);
}

// A post setting memo 1 to `bytes` bytes.
std::string memoPostOf(size_t bytes, Wire wire = Wire::Standard) {
    QueryRequest r;
    r.kind = QueryRequest::Kind::Post;
    r.database = kDatabase;
    r.table = "MEMOS";
    r.keyFields = {"ID"};
    r.changes.push_back({Change::Kind::Update, {"M"}, {Value(std::string(bytes, 'p'))}, {Value(int64_t{1})}});
    return messageOn(wire, encodeRequest(r));
}

// Whether a read of every memo through `pool` came whole; else what it was told.
std::string memosRead(ClientConnectionPool& pool, int64_t rows, size_t step) {
    try {
        ClientQuery q(&pool);
        q.setRequestDatabase(kDatabase);
        q.setQuery("select ID, M from MEMOS order by ID");
        q.open();
        for (int64_t id = 1; id <= rows; ++id, q.next()) {
            if (q.eof()) return "ended at row " + std::to_string(id);
            if (q.fieldByName("M").asString().size() != static_cast<size_t>(id) * step)
                return "row " + std::to_string(id) + " differs";
        }
        return "whole";
    } catch (const SqlError& e) {
        return e.what();
    }
}

// A slow reader's answer holds half the room, and a post whose apply needs
// more than the rest waits for it. Beside it a request that fits the free room
// is served at once, reads under way come whole however much of the room is
// kept for the post meanwhile, and once the post's client hangs up it leaves
// the queue at once (before: each waited behind the post until its wait ended).
TEST_F(ServerPosts, ARequestThatFitsIsServedBesideAPostThatCannotFitNow) {
    constexpr size_t kMB = size_t{1} << 20;
    constexpr int64_t kMemos = 8;
    constexpr size_t kStep = 96 << 10;
    makeMemos(root / kDatabase, kMemos, kStep);
    QueryServerOptions o;
    o.maxHeldRequestBytes = 10 * kMB;  // answers keep at most half of it
    o.answerMemoryBytes = 2 * kMB;
    o.waitTimeout = 10s;
    start(o);
    SlowReader slow(server->port(), "select * from MEMOS, MEMOS B");
    ASSERT_TRUE(testing::eventually([&] {
        const QueryServerStats now = server->stats();
        return now.requestsRun == 1 && now.requestsRunning == 0 && now.answerBytesInMemory >= kMB;
    }));

    // Fits beside nothing but the answer's own bytes, which the reader's room no longer pads.
    const std::string frame = memoPostOf(59 * kMB / 20);
    std::optional<Socket> poster(connect());
    poster->write(frame, soon());
    ASSERT_TRUE(testing::eventually([&] { return server->stats().requestsWaitingForRoom == 1; }));

    ClientConnectionPool pool(std::make_shared<TcpTransport>(settings("STANDARD")));
    auto began = Clock::now();
    EXPECT_EQ(rowsOf(pool), 20000);
    EXPECT_LT(Clock::now() - began, 1s);
    // One that could never fit is told so at once, not queued.
    PostSpool never;
    never.beginTable("MEMOS", {"ID"});
    never.add({Change::Kind::Update, {"M"}, {Value(std::string(4 * kMB, 'n'))}, {Value(int64_t{2})}});
    began = Clock::now();
    EXPECT_NE(posting(pool, never).find("more than this query server can ever take in one change"), std::string::npos);
    EXPECT_LT(Clock::now() - began, 1s);
    for (int read = 0; read < 3; ++read) EXPECT_EQ(memosRead(pool, kMemos, kStep), "whole") << read;
    EXPECT_EQ(server->stats().requestsWaitingForRoom, 1u);

    poster.reset();
    began = Clock::now();
    EXPECT_TRUE(testing::eventually([&] { return server->stats().requestsWaitingForRoom == 0; }));
    EXPECT_LT(Clock::now() - began, 1500ms);
}

// A slow reader's answer holds room for as long as its client takes, and a
// post whose apply needs more than the rest waits for it, while a reader of a
// memo past a megabyte takes its row's room out of turn and gives it back
// again and again. What is given back could not serve the post
// before the slow reader goes: it serves others, and `select 1` is answered at
// once whether the post's client waits, has ended its sending and reads
// nothing (as a stopped one does) or is gone, on each wire (before: after up
// to the post's whole wait). Once the slow reader goes, the post is saved in
// its turn beside the reader; one whose client is gone leaves the queue at
// once, over HTTP/1.0 too (before: it kept its place for its whole wait).
TEST_F(ServerPosts, RoomAWaitingPostCannotUseYetServesOthersOnEveryWire) {
    constexpr size_t kMB = size_t{1} << 20;
    constexpr int64_t kMemos = 8;
    constexpr size_t kStep = 96 << 10;
    makeMemos(root / kDatabase, kMemos, kStep);
    constexpr size_t kLong = 3 * kMB / 2;
    {
        Database db(root / kDatabase);
        db.createTable("LONG", {{"ID", ds::FieldType::Integer}, {"M", ds::FieldType::Memo}});
        auto ins = db.inserter("LONG");
        ins.add({Value(int64_t{1}), Value(std::string(kLong, 'l'))});
        ins.commit();
    }
    QueryServerOptions o;
    o.maxHeldRequestBytes = 10 * kMB;  // answers keep at most half of it
    o.answerMemoryBytes = 2 * kMB;
    o.waitTimeout = 10s;
    start(o);
    ClientConnectionPool pool(std::make_shared<TcpTransport>(settings("STANDARD")));
    const auto first = [&](ClientConnectionPool& through, const char* statement) {
        ClientQuery q(&through);
        q.setRequestDatabase(kDatabase);
        q.setQuery(statement);
        q.open();
        return q.fieldByName("N").value();
    };
    enum class Poster { Waits, EndedSendingAndStopped, Gone };
    for (const Wire wire : {Wire::Standard, Wire::Http11, Wire::Http10})
        for (const Poster poster : {Poster::Waits, Poster::EndedSendingAndStopped, Poster::Gone}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(wire)) + " " + std::to_string(static_cast<int>(poster)));
            // The memo the last post set is as made again.
            Database(root / kDatabase)
                .execute("update MEMOS set M = replace(hex(zeroblob(" + std::to_string(kStep / 2) + ")), '0', 'b') where ID = 1");
            const uint64_t run = server->stats().requestsRun;
            std::optional<SlowReader> slow(std::in_place, server->port(), "select * from MEMOS, MEMOS B");
            ASSERT_TRUE(testing::eventually([&] {
                const QueryServerStats now = server->stats();
                return now.requestsRun == run + 1 && now.requestsRunning == 0 && now.answerBytesInMemory >= kMB;
            }));
            std::optional<Socket> posting(connect());
            posting->write(memoPostOf(59 * kMB / 20, wire), soon());  // fits beside the answer's bytes alone
            ASSERT_TRUE(testing::eventually([&] { return server->stats().requestsWaitingForRoom == 1; }));
            std::atomic<bool> reading{true};
            auto reader = std::async(std::launch::async, [&] {
                ClientConnectionPool own(std::make_shared<TcpTransport>(settings("STANDARD")));
                int whole = 0;
                for (; reading; std::this_thread::sleep_for(20ms)) {
                    try {
                        whole += first(own, "select M as N from LONG").toString().size() == kLong;
                    } catch (const SqlError&) {
                        // Its row's room not free now: read again.
                    }
                }
                return whole;
            });
            if (poster == Poster::EndedSendingAndStopped) ::shutdown(posting->fd(), SHUT_WR);
            if (poster == Poster::Gone) posting.reset();
            const auto left = Clock::now();
            for (int ask = 0; ask < 4; ++ask) {
                std::this_thread::sleep_for(250ms);
                const auto began = Clock::now();
                EXPECT_EQ(first(pool, "select 1 as N").toInt(), 1);
                EXPECT_LT(Clock::now() - began, 1s) << ask;
            }
            if (poster == Poster::Gone) {
                EXPECT_TRUE(testing::eventually([&] { return server->stats().requestsWaitingForRoom == 0; }));
                EXPECT_LT(Clock::now() - left, 2500ms);
            } else {
                EXPECT_GE(server->stats().requestsWaitingForRoom, 1u);
                slow.reset();
                BufferedReader in(*posting);
                EXPECT_EQ(answerOn(in, wire == Wire::Standard ? StreamFormat::Standard : StreamFormat::Http).status,
                          QueryResponse::Status::Ok);
            }
            reading = false;
            EXPECT_GT(reader.get(), 0);
        }
}

// The same with scratch space: a slow reader's answer holds most of it, and a
// post declaring more than is left waits for its scratch room. Reads beside it
// keep what waits of their answers in scratch files and come whole (before:
// refused as busy with room free), and the post leaves the queue once its
// client hangs up.
TEST_F(ServerPosts, AReadBesideAPostWaitingForScratchRoomComesWhole) {
    constexpr size_t kMB = size_t{1} << 20;
    constexpr int64_t kMemos = 8;
    constexpr size_t kStep = 32 << 10;
    makeMemos(root / kDatabase, kMemos, kStep);
    testing::TempFolder scratch;
    QueryServerOptions o;
    o.scratchFolder = scratch.path();
    o.maxScratchBytes = 4 * kMB;
    o.answerMemoryBytes = 0;  // what waits of an answer goes to scratch
    o.waitTimeout = 10s;
    start(o);
    SlowReader slow(server->port(), "select * from MEMOS, MEMOS B");  // about 18 MB
    ASSERT_TRUE(testing::eventually([&] {
        const QueryServerStats now = server->stats();
        return now.requestsRun == 1 && now.requestsRunning == 0 && now.scratchBytesHeld >= kMB;
    }));

    const std::string frame = memoPostOf(7 * kMB / 2);
    std::optional<Socket> poster(connect());
    poster->write(std::string_view(frame).substr(0, 64 << 10), soon());  // it waits before its body is read
    ASSERT_TRUE(testing::eventually([&] { return server->stats().requestsWaitingForRoom == 1; }));

    ClientConnectionPool pool(std::make_shared<TcpTransport>(settings("STANDARD")));
    for (int read = 0; read < 3; ++read) EXPECT_EQ(memosRead(pool, kMemos, kStep), "whole") << read;
    EXPECT_EQ(server->stats().requestsWaitingForRoom, 1u);

    poster.reset();
    const auto began = Clock::now();
    EXPECT_TRUE(testing::eventually([&] { return server->stats().requestsWaitingForRoom == 0; }));
    EXPECT_LT(Clock::now() - began, 1500ms);
}

// Posts whose senders stop after their first bytes count what they hold
// against the bytes requests may hold, not a spool's whole memory each.
TEST_F(ServerPosts, StalledPostsCountWhatTheyHold) {
    start({});
    const std::string frame = frameOf(encodeRequest(postOf(20000, "stalled")));  // about 1.5 MB
    constexpr int kStalled = 20;
    std::vector<Socket> stalled;
    for (int i = 0; i < kStalled; ++i) {
        stalled.push_back(connect());
        stalled.back().write(std::string_view(frame).substr(0, 8192), soon());
    }
    // Each holds its start and a change's room once its first piece is in.
    ASSERT_TRUE(testing::eventually([&] { return server->stats().requestBytesHeld >= kStalled * (8u << 10); }));
    const uint64_t held = server->stats().requestBytesHeld;
    EXPECT_LT(held, uint64_t{kStalled} * (256u << 10)) << held / kStalled << " bytes each";
}

// A post held up for several times its client's time-out, by another writer
// holding its table or by a read of the table that the drive keeps (the
// post's thread held in the system, as a flush to a busy disk holds it), is
// still answered: its client is shown it is at work meanwhile.
TEST_F(ServerPosts, APostThatWaitsLongerThanItsClientsTimeOutIsStillAnswered) {
    if (!core::testing::withFileCallFaults()) return;
    start({});
    struct Case {
        const char* heldBy;
        std::function<void(const std::function<void()>& post)> heldUp;
    };
    const Case cases[] = {
        {"another writer",
         [&](const std::function<void()>& post) {
             std::promise<void> holding;
             auto blocked = std::async(std::launch::async, [&] {
                 Database other(root / kDatabase);
                 auto hold = other.inserter("BIG");
                 holding.set_value();
                 std::this_thread::sleep_for(3s);
             });
             holding.get_future().wait();
             post();
             blocked.get();
         }},
        {"the drive",
         [&](const std::function<void()>& post) {
             core::testing::holdRead("/BIG.va1", 2s);
             const auto start = std::chrono::steady_clock::now();
             post();
             core::testing::disarmFileCalls();
             EXPECT_GE(std::chrono::steady_clock::now() - start, 2s);
         }},
    };
    for (const char* format : {"STANDARD", "HTTP"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(format) + ", held up by " + c.heldBy);
            ClientConnectionPool pool(std::make_shared<TcpTransport>(clientOf(server->port(), format, 1)));
            const std::string tag = std::string("waited ") + format + " " + c.heldBy;
            c.heldUp([&] { postTables(&pool, kDatabase, {{"BIG", {"ID"}, {updateOf(1, tag)}}}); });
            EXPECT_EQ(valueAt(1), valueOf(1, tag));
        }
    }
}

TEST(ServerPostsClient, AClientWhoseServerWentMidPostIsToldWhetherItMayHaveBeenSaved) {
    struct Case {
        const char* what;
        bool readAll;       // the server took the whole request before it went
        const char* says;
    };
    const Case cases[] = {
        {"gone after the whole post came", true,
         "after the change was sent: it may have been saved or not. Open the table again (or look at its rows) to "
         "see whether it was before sending it again"},
        {"gone while it came", false, "the change was not saved"},
    };
    PostSpool spool;
    fill(spool, 100000, "gone");  // about 8 MB, more than the sockets hold
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::FakeServer fake;
        auto serve = std::async(std::launch::async, [&] {
            Socket socket(fake.acceptOne());
            BufferedReader in(socket);
            char head[20];
            in.readExact(head, sizeof head, soon());
            uint64_t length = 0;
            for (int b = 7; b >= 0; --b) length = (length << 8) | static_cast<unsigned char>(head[8 + b]);
            in.readExact(static_cast<size_t>(c.readAll ? length : 65536), soon());
            ::shutdown(socket.fd(), SHUT_RDWR);
        });
        ClientConnectionPool pool(std::make_shared<TcpTransport>(clientOf(fake.port(), "STANDARD")));
        const std::string said = posting(pool, spool);
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_NE(said.find("table BIG"), std::string::npos) << said;
        serve.get();
    }
}

TEST_F(ServerPosts, AnAnswerCarriesTheKeysOfInsertsAlone) {
    start({});
    {
        Database db(root / kDatabase);
        db.createTable("NUMBERED", {{"ID", ds::FieldType::AutoInc}, {"V", ds::FieldType::String, 80}});
    }
    // Many updates and a few inserts behind them, in one post: the answer does
    // not grow with the updates, and each insert's key comes back in its place.
    QueryRequest r = postOf(20000, "keyed");
    r.table.clear();
    r.keyFields.clear();
    std::vector<Change> inserts(3, Change{Change::Kind::Insert, {"V"}, {Value("new")}, {}});
    r.posts = {{"BIG", {"ID"}, std::move(r.changes)}, {"NUMBERED", {"ID"}, inserts}};
    r.changes.clear();
    const std::string frame = frameOf(encodeRequest(r));
    Socket s = connect();
    s.write(frame, soon());
    BufferedReader in(s);
    // Signs of the post at work may come ahead of it.
    IncomingRows signs;
    const std::string answer = receiveResponseMessage(in, StreamFormat::Standard, true, soon(), &signs);
    EXPECT_LT(answer.size(), 200u);
    const QueryResponse decoded = decodeResponse(answer);
    ASSERT_EQ(decoded.status, QueryResponse::Status::Ok) << decoded.message;
    const std::vector<InsertedKey> keys = {{20000, {Value(int64_t{1})}}, {20001, {Value(int64_t{2})}},
                                           {20002, {Value(int64_t{3})}}};
    EXPECT_EQ(decoded.insertedKeys, keys);
    // A caller of a few posts gets them per post and change, as before.
    ClientConnectionPool pool(std::make_shared<TcpTransport>(settings("HTTP")));
    const auto perPost =
        postTables(&pool, kDatabase, {{"BIG", {"ID"}, {updateOf(1, "again")}}, {"NUMBERED", {"ID"}, inserts}});
    ASSERT_EQ(perPost.size(), 2u);
    EXPECT_EQ(perPost[0], std::vector<std::vector<Value>>(1));
    const std::vector<std::vector<Value>> numbered = {{Value(int64_t{4})}, {Value(int64_t{5})}, {Value(int64_t{6})}};
    EXPECT_EQ(perPost[1], numbered);
}

// A post of inserts into a table with a key field: a tool's spool asks for
// no keys, and none is kept or sent; a request in the first form (every
// earlier client's) still gets them all.
TEST_F(ServerPosts, InsertedKeysComeOnlyToACallerThatAsks) {
    start({});
    {
        Database db(root / kDatabase);
        db.createTable("NUMBERED", {{"ID", ds::FieldType::AutoInc}, {"V", ds::FieldType::String, 80}});
    }
    constexpr int64_t kInserts = 25000;  // about 2 MB
    PostSpool spool;
    spool.beginTable("NUMBERED", {"ID"});
    for (int64_t i = 0; i < kInserts; ++i)
        spool.add({Change::Kind::Insert, {"V"}, {Value(valueOf(i, "inserted"))}, {}});
    for (const bool asks : {false, true}) {
        SCOPED_TRACE(asks ? "asks" : "asks for none");
        QueryRequest r;
        r.kind = QueryRequest::Kind::Post;
        r.database = kDatabase;
        r.spool = std::shared_ptr<const PostSpool>(&spool, [](const PostSpool*) {});
        r.insertedKeysOfSpool = asks;
        const std::string frame = frameOf(encodeRequest(r));
        Socket s = connect();
        s.write(frame, soon());
        BufferedReader in(s);
        IncomingRows signs;
        const std::string answer = receiveResponseMessage(in, StreamFormat::Standard, true, soon(), &signs);
        const QueryResponse decoded = decodeResponse(answer);
        ASSERT_EQ(decoded.status, QueryResponse::Status::Ok) << decoded.message;
        if (asks) {
            ASSERT_EQ(decoded.insertedKeys.size(), size_t{kInserts});
            EXPECT_EQ(decoded.insertedKeys.back().change, uint64_t{kInserts - 1});
            EXPECT_EQ(decoded.insertedKeys.back().key, std::vector<Value>{Value(2 * kInserts)});
        } else {
            EXPECT_LT(answer.size(), 200u);
            EXPECT_TRUE(decoded.insertedKeys.empty());
        }
    }
    // Through the project's client, the spool's form, asking for none and then for them.
    ClientConnectionPool pool(std::make_shared<TcpTransport>(settings("HTTP")));
    postTables(&pool, kDatabase, spool);
    int64_t next = 0;
    postTables(&pool, kDatabase, spool, [&](const InsertedKey& k) {
        EXPECT_EQ(k.change, uint64_t(next));
        EXPECT_EQ(k.key, std::vector<Value>{Value(3 * kInserts + 1 + next)});
        ++next;
    });
    EXPECT_EQ(next, kInserts);
    EXPECT_EQ(Database(root / kDatabase).query("select count(*) from NUMBERED").rows.value(0, 0).toInt(), 4 * kInserts);
}

// Keyed inserts over tables whose post order is not their lock order ("ins10"
// locks before "ins2"): every key is the row its change made, in change
// order, however many changes (past 1,024 the answer lists inserts alone), in
// process and over TCP, as a tool's spool and as a caller of a few posts.
TEST_F(ServerPosts, InsertedKeysOverTablesAppliedInLockOrderComeInChangeOrder) {
    start({});
    auto service = std::make_shared<QueryService>(folderUnderRoot(root.path()));
    const std::vector<std::shared_ptr<ClientTransport>> ways = {std::make_shared<LocalTransport>(service),
                                                                std::make_shared<TcpTransport>(settings("STANDARD")),
                                                                std::make_shared<TcpTransport>(settings("HTTP"))};
    struct Layout {
        std::vector<std::string> tables;
        int64_t inserts;  // into each table
    };
    std::vector<std::string> twelve;
    for (int i = 1; i <= 12; ++i) twelve.push_back("INS" + std::to_string(i));
    const std::vector<Layout> layouts = {{{"INS2", "INS1", "INS3"}, 10},
                                         {{"INS2", "INS1", "INS3"}, 400},
                                         {twelve, 10},
                                         {twelve, 150}};
    for (const Layout& layout : layouts)
        for (size_t way = 0; way < ways.size(); ++way)
            for (const bool spooled : {true, false}) {
                SCOPED_TRACE(std::to_string(layout.tables.size()) + " tables x " + std::to_string(layout.inserts) +
                             ", way " + std::to_string(way) + (spooled ? ", spooled" : ", posts"));
                Database db(root / kDatabase);
                std::vector<TablePost> posts;
                PostSpool spool;
                for (const std::string& table : layout.tables) {
                    if (db.tableExists(table)) db.dropTable(table);
                    db.createTable(table, {{"ID", ds::FieldType::AutoInc}, {"V", ds::FieldType::String, 20}});
                    posts.push_back({table, {"ID"}, {}});
                    spool.beginTable(table, {"ID"});
                    for (int64_t i = 0; i < layout.inserts; ++i) {
                        const Change c{Change::Kind::Insert,
                                       {"V"},
                                       {Value(std::to_string(posts.size() - 1) + ":" + std::to_string(i))},
                                       {}};
                        posts.back().changes.push_back(c);
                        spool.add(c);
                    }
                }
                ClientConnectionPool pool(ways[way]);
                std::vector<InsertedKey> keys;
                if (spooled) {
                    postTables(&pool, kDatabase, spool, [&](InsertedKey k) { keys.push_back(std::move(k)); });
                } else {
                    const auto perPost = postTables(&pool, kDatabase, posts);
                    uint64_t change = 0;
                    for (const auto& post : perPost)
                        for (const auto& key : post) keys.push_back({change++, key});
                }
                const auto total = static_cast<uint64_t>(layout.tables.size() * layout.inserts);
                ASSERT_EQ(keys.size(), total);
                for (uint64_t change = 0; change < total; ++change) {
                    const uint64_t table = change / layout.inserts;
                    const int64_t i = static_cast<int64_t>(change % layout.inserts);
                    // Each table is new: its rows are numbered from 1 in their changes' order.
                    ASSERT_EQ(keys[change].change, change);
                    ASSERT_EQ(keys[change].key, std::vector<Value>{Value(i + 1)}) << layout.tables[table];
                }
                const RecordSet made = db.query("select V from " + layout.tables.back() + " where ID = 1");
                EXPECT_EQ(made.rows.value(0, 0).toString(), std::to_string(layout.tables.size() - 1) + ":0");
            }
}

// A post of `inserts` keyed inserts into a new table KEYED of the database
// under `root`; what its caller is told, keys and all. `beforePost` runs once the table is made.
std::string postingKeyed(const std::filesystem::path& root, uint16_t port, int64_t inserts,
                         const std::function<void()>& beforePost = {}) {
    Database db(root / kDatabase);
    if (db.tableExists("KEYED")) db.dropTable("KEYED");
    db.createTable("KEYED", {{"ID", ds::FieldType::AutoInc}, {"V", ds::FieldType::String, 20}});
    PostSpool spool;
    spool.beginTable("KEYED", {"ID"});
    for (int64_t i = 0; i < inserts; ++i) spool.add({Change::Kind::Insert, {"V"}, {Value("v")}, {}});
    ClientConnectionPool pool(std::make_shared<TcpTransport>(clientOf(port, "STANDARD")));
    int64_t keys = 0;
    std::string said;
    if (beforePost) beforePost();
    try {
        postTables(&pool, kDatabase, spool, [&](const InsertedKey&) { ++keys; });
        said = "saved";
    } catch (const SqlError& e) {
        said = e.what();
    }
    const int64_t rows = db.query("select count(*) from KEYED").rows.value(0, 0).toInt();
    return said + " [" + std::to_string(rows) + " rows, " + std::to_string(keys) + " keys]";
}

bool has(const std::string& said, const std::string& part) { return said.find(part) != std::string::npos; }

// The server's key files lie in its scratch folder and count under its bound:
// keys that find no room there refuse the post in words, nothing changed:
// keys that could never fit beside their post's own scratch room are told
// so, keys that would fit alone are told the server is busy.
TEST_F(ServerPosts, InsertedKeysAreKeptInTheScratchFolderWithinItsBound) {
    testing::TempFolder scratch;
    QueryServerOptions o;
    o.scratchFolder = scratch.path();
    o.maxScratchBytes = 64 << 10;
    start(o);
    EXPECT_EQ(postingKeyed(root.path(), server->port(), 1000), "saved [1000 rows, 1000 keys]");
    // 40,000 keys take about 400 KB, past the bound; the post itself stays in memory.
    std::string said = postingKeyed(root.path(), server->port(), 40000);
    EXPECT_TRUE(has(said, "This post's inserted keys need more scratch space than this query server may ever keep "
                          "aside: 64 KB so far for them beside 0 KB for its changes, of 64 KB in all; nothing was "
                          "done. Post fewer inserts at a time, or ask the server's administrator to allow more "
                          "(--max-scratch-mb)"))
        << said;
    EXPECT_TRUE(has(said, "[0 rows, 0 keys]")) << said;
    {
        // Beside a post whose first bytes hold 1.7 MB of a 2 MB bound, 80,000 keys (about 500 KB) wait their turn.
        QueryServerOptions roomier = o;
        roomier.maxScratchBytes = 2 << 20;
        start(roomier);
        Socket stalled = connect();
        stalled.write(std::string_view(frameOf(encodeRequest(postOf(21000, "stalled")))).substr(0, 65536), soon());
        ASSERT_TRUE(testing::eventually([&] { return server->stats().scratchBytesHeld >= (1u << 20); }));
        said = postingKeyed(root.path(), server->port(), 80000);
        EXPECT_TRUE(has(said, "The query server is busy: the answers and posts it keeps aside hold all the scratch "
                              "space it may use (2 MB); try again shortly"))
            << said;
        EXPECT_TRUE(has(said, "[0 rows, 0 keys]")) << said;
    }
    EXPECT_EQ(postingKeyed(root.path(), server->port(), 80000), "saved [80000 rows, 80000 keys]");
    start(o);
    EXPECT_TRUE(testing::eventually([&] { return server->stats().scratchBytesHeld == 0; }));
    std::filesystem::remove_all(scratch.path());
    said = postingKeyed(root.path(), server->port(), 10);
    EXPECT_TRUE(has(said, "The inserted keys cannot be kept")) << said;
    EXPECT_TRUE(has(said, "[0 rows, 0 keys]")) << said;
}

// With the server's scratch folder full, a keyed post is refused in words,
// nothing changed; with the client's temporary folder (TMPDIR) full, it is
// told saved, and that its keys could not be kept, beside what was said of
// the saved change (its folder not flushed). A small full memory file system
// in a mount namespace of a child process.
TEST(ServerPostsFullFolders, AKeyedPostIsToldTheTruthWhenAFolderIsFull) {
    if (!core::testing::withFileCallFaults()) return;
    testing::TempFolder root, disk, roomy;
    std::filesystem::create_directories(root / kDatabase);
    const auto full = disk / "full";
    const std::string said = testing::triedInChild(
        [&] {
            return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("tmpfs", disk.path().c_str(), "tmpfs", 0, "size=1m") == 0 &&
                   std::filesystem::create_directory(full) && testing::leaveRoom(full, 0);
        },
        [&] {
            std::string wrong;
            struct Case {
                bool serverFull;
                bool folderUnflushed;
            };
            for (const Case c : {Case{true, false}, Case{false, false}, Case{false, true}}) {
                QueryServerOptions o;
                o.root = root.path();
                o.port = 0;
                o.scratchFolder = c.serverFull ? full : roomy.path();
                QueryServer server(o);
                server.start();
                if (!c.serverFull) ::setenv("TMPDIR", full.c_str(), 1);
                const std::string told = postingKeyed(root.path(), server.port(), 2000, [&] {
                    if (c.folderUnflushed) core::testing::failFolderFlushes(std::string("/") + kDatabase);
                });
                ::unsetenv("TMPDIR");
                core::testing::disarmFileCalls();
                const std::string keysNote = "The change was saved, but the keys of its inserted rows cannot be handed "
                                             "back: the answer that holds them cannot be kept: the temporary folder " +
                                             full.string() + " cannot take it (No space left on device)";
                const bool right =
                    c.serverFull ? has(told, "The inserted keys cannot be kept: their file in " + full.string() +
                                                 " cannot grow (No space left on device)") &&
                                       has(told, "[0 rows, 0 keys]")
                                 : has(told, keysNote) && has(told, "[2000 rows, 0 keys]") &&
                                       has(told, " could not be flushed to the disk (input/output error): after a "
                                                 "power cut ") == c.folderUnflushed;
                if (!right) wrong += told + "\n";
            }
            if (!wrong.empty()) throw std::runtime_error(wrong);
        });
    if (said == "not set up") GTEST_SKIP() << "no mount namespace or memory file system here";
    EXPECT_EQ(said, "done");
}

// A post longer than the server's scratch folder could hold, were every
// other scratch file of the server gone, is told so and what would let it,
// not to try again (a small memory file system in a mount namespace of a
// child process).
TEST(ServerPostsFullFolders, APostLongerThanTheScratchFolderHoldsIsToldSo) {
    testing::TempFolder root, disk;
    std::filesystem::create_directories(root / kDatabase);
    const std::string said = testing::triedInChild(
        [&] {
            return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("tmpfs", disk.path().c_str(), "tmpfs", 0, "size=1m") == 0;
        },
        [&] {
            QueryServerOptions o;
            o.root = root.path();
            o.port = 0;
            o.scratchFolder = disk.path();
            QueryServer server(o);
            server.start();
            const std::string told = postingKeyed(root.path(), server.port(), 100000);
            if (!has(told, "are more than the room its scratch folder has (") ||
                !has(told, "Send the changes in smaller posts") || has(told, "ry again") ||
                !has(told, "[0 rows, 0 keys]"))
                throw std::runtime_error(told);
        });
    if (said == "not set up") GTEST_SKIP() << "no mount namespace or memory file system here";
    EXPECT_EQ(said, "done");
}

// The answer's keys read back as they were sent, in either form, also from files.
TEST(InsertedKeysOnTheWire, ReadBackInEitherForm) {
    const std::vector<std::vector<InsertedKey>> cases = {
        {},
        {{0, {Value(int64_t{7})}}},
        {{3, {Value("a"), Value(int64_t{1})}}, {1023, {Value(int64_t{9})}}},
        {{2, {Value(int64_t{1})}}, {1024, {Value(int64_t{2})}}, {5'000'000, {Value(int64_t{3})}}},
    };
    for (const auto& keys : cases) {
        SCOPED_TRACE(keys.size());
        QueryResponse r;
        r.insertedKeys = keys;
        EXPECT_EQ(decodeResponse(encodeWholeResponse(r)).insertedKeys, keys);
        // Kept in a file as a post of two tables makes them (the later table's
        // first, locked first; a try cleared), sent from there, read back through a file.
        QueryResponse kept;
        kept.insertedKeyFile = std::make_shared<InsertedKeyFile>();
        kept.insertedKeyFile->add(9, {Value("tried")});
        kept.insertedKeyFile->clear();
        const size_t half = keys.size() / 2;
        for (size_t i = half; i < keys.size(); ++i) kept.insertedKeyFile->add(keys[i].change, keys[i].key);
        for (size_t i = 0; i < half; ++i) kept.insertedKeyFile->add(keys[i].change, keys[i].key);
        std::string bytes;
        writeResponse(encodeResponse(kept), [&](std::string_view piece) { bytes.append(piece); });
        EXPECT_EQ(decodeResponse(bytes).insertedKeys, keys);
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
        ASSERT_TRUE(file);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file.get()), bytes.size());
        std::vector<InsertedKey> back;
        decodeResponse(file.get(), std::make_shared<InsertedKeyFile>()).insertedKeyFile->forEach([&](InsertedKey k) { back.push_back(std::move(k)); });
        EXPECT_EQ(back, keys);
    }
}

// A post fed to the intake in pieces of any size keeps every change as it was
// sent; bytes that are no post are refused as soon as they show it, never
// waited for.
TEST(PostIntakeTest, DecodesAPostInPiecesOfAnySize) {
    QueryRequest several;
    several.kind = QueryRequest::Kind::Post;
    several.database = kDatabase;
    several.posts = {{"BIG", {"ID"}, postOf(300, "a").changes},
                     {"OTHER",
                      {"K1", "K2"},
                      {{Change::Kind::Insert, {"D"}, {Value(core::Date::fromYmd(2024, 2, 29))}, {}},
                       {Change::Kind::Delete, {}, {}, {Value("x"), Value(int64_t{2})}}}}};
    const std::string bytes = encodeRequest(several);
    const QueryRequest expected = decodeRequest(bytes);
    for (const size_t piece : {size_t{1}, size_t{7}, size_t{4096}, bytes.size()}) {
        SCOPED_TRACE(piece);
        auto spool = std::make_shared<PostSpool>(512);  // into its scratch file soon
        PostIntake intake(bytes.size(), spool);
        for (size_t at = 0; at < bytes.size(); at += piece) intake.take(std::string_view(bytes).substr(at, piece));
        const QueryRequest got = intake.finish();
        EXPECT_EQ(got.database, kDatabase);
        ASSERT_EQ(spool->tables().size(), expected.posts.size());
        for (size_t t = 0; t < expected.posts.size(); ++t) {
            EXPECT_EQ(spool->tables()[t].name, expected.posts[t].table);
            EXPECT_EQ(spool->tables()[t].keyFields, expected.posts[t].keyFields);
            size_t i = 0;
            spool->forEachChange(t, [&](const Change& c) {
                ASSERT_LT(i, expected.posts[t].changes.size());
                const Change& e = expected.posts[t].changes[i++];
                EXPECT_EQ(c.kind, e.kind);
                EXPECT_EQ(c.fields, e.fields);
                EXPECT_EQ(c.values, e.values);
                EXPECT_EQ(c.key, e.key);
            });
            EXPECT_EQ(i, expected.posts[t].changes.size());
        }
    }
    // Cut short, a value no table could hold, a length past the request's end.
    QueryRequest farDate = postOf(1, "d");
    farDate.changes[0].values = {Value(core::Date::fromDays(3'000'000))};
    const std::string farDateBytes = encodeRequest(farDate);
    // The table's name said to be 16,383 bytes long, in a request of a hundred.
    const std::string tiny = encodeRequest(postOf(1, "t"));
    QueryRequest noTable = postOf(0, "t");
    noTable.table.clear();
    noTable.keyFields.clear();
    const size_t nameAt = encodeRequest(noTable).size() - 3;  // its name's length, its key fields, its changes
    const std::string pastEnd = tiny.substr(0, nameAt) + "\xff\x7f" + tiny.substr(nameAt + 1);
    QueryRequest moreValues = postOf(1, "v");
    moreValues.changes[0].values.push_back(Value("unnamed"));
    const std::string moreValuesBytes = encodeRequest(moreValues);
    QueryRequest longerKey = postOf(1, "k");
    longerKey.changes[0].key.push_back(Value(int64_t{2}));
    const std::string longerKeyBytes = encodeRequest(longerKey);
    struct Bad {
        const char* what;
        std::string bytes;
        uint64_t length;
        bool atOnce;  // refused as the bytes come, not only at the end
        const char* says;
    };
    const Bad bad[] = {
        {"cut short", bytes.substr(0, bytes.size() - 1), bytes.size() - 1, false, "Malformed"},
        {"a date past the year 9999", farDateBytes, farDateBytes.size(), true, "outside the years 1 to 9999"},
        {"a length past the end", pastEnd, pastEnd.size(), true, "Malformed"},
        {"a value for no field", moreValuesBytes, moreValuesBytes.size(), true,
         "A change gives 2 values for the 1 fields it names"},
        {"a key longer than the table's", longerKeyBytes, longerKeyBytes.size(), true,
         "A change's key gives 2 values for its table's 1 key fields"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        PostIntake intake(b.length, std::make_shared<PostSpool>());
        try {
            intake.take(b.bytes);
            EXPECT_FALSE(b.atOnce) << "taken";
            intake.finish();
            ADD_FAILURE() << "finished";
        } catch (const ds::DatasetError& e) {
            EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
        }
    }
}

// A table holds no more fields than a change or a table's head may name.
TEST(PostIntakeTest, NamesAsManyFieldsAsTheEngineTakes) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    EXPECT_LE(static_cast<uint64_t>(sqlite3_limit(db, SQLITE_LIMIT_COLUMN, -1)), wire::kMostFields);
    sqlite3_close(db);
}

// The room a large change's buffer grew to goes once the change is in the
// spool, whatever follows it in the same piece, and all of it once the post is
// whole: what the server gives back while a post waits for its apply's room is
// free in truth, not kept by an intake that holds nothing.
TEST(PostIntakeTest, GivesBackALargeChangesRoom) {
    constexpr size_t kLarge = size_t{4} << 20;
    QueryRequest r = postOf(3000, "after");  // about 240 KB behind the large change
    r.changes.insert(r.changes.begin(), {Change::Kind::Update, {"V"}, {Value(std::string(kLarge, 'v'))}, {Value(0)}});
    const std::string bytes = encodeRequest(r);
    auto spool = std::make_shared<PostSpool>();
    PostIntake intake(bytes.size(), spool);
    constexpr size_t kPiece = 64 << 10;
    size_t mostAfter = 0;  // the most its buffer held once the large change was in the spool
    for (size_t at = 0; at < bytes.size(); at += kPiece) {
        const bool largeIn = spool->changes() > 0;
        intake.take(std::string_view(bytes).substr(at, kPiece));
        if (largeIn) mostAfter = std::max(mostAfter, intake.heldBytes());
    }
    EXPECT_LT(mostAfter, size_t{1} << 20);
    intake.finish();
    EXPECT_LT(intake.heldBytes(), size_t{1} << 10);
    EXPECT_EQ(spool->changes(), uint64_t{3001});
}

// A post of many megabytes through the project's client costs the server and
// the client (here one process) a few megabytes, the same whatever its size:
// the request is never held beside its spool, nor an entry kept per change.
TEST(ServerPostsMemory, APostOfAnySizeCostsLittleAndTheSameMemory) {
    if (!core::testing::inProcessOfItsOwn()) return;
    std::vector<uint64_t> grown;
    // About 8 and 32 MB; a sanitized build, which measures nothing here, takes a tenth.
    for (const int64_t whole : {int64_t{100'000}, int64_t{400'000}}) {
        const int64_t rows = whole / core::testing::kSanitizerPace;
        const auto growth = core::testing::peakResidentGrowth([rows] {
            testing::TempFolder root;
            const auto folder = root / kDatabase;
            std::filesystem::create_directories(folder);
            {
                Database db(folder);
                db.createTable("BIG", {{"ID", ds::FieldType::Integer}, {"V", ds::FieldType::String, 80}});
                db.createIndex("BIG", "BYID", {"ID"}, true);
                auto ins = db.inserter("BIG");
                for (int64_t id = 1; id <= rows; ++id) ins.add({Value(id), Value(valueOf(id, "first"))});
                ins.commit();
            }
            QueryServerOptions o;
            o.root = root.path();
            o.port = 0;
            o.maxScratchBytes = 40 << 20;  // the post's scratch file within it
            QueryServer server(o);
            server.start();
            PostSpool spool;
            fill(spool, rows, "posted");
            ClientConnectionPool pool(std::make_shared<TcpTransport>(clientOf(server.port(), "STANDARD")));
            postTables(&pool, kDatabase, spool);
            const RecordSet rs = Database(folder).query("select count(*) from BIG where V like 'posted%'");
            if (rs.rows.value(0, 0).toInt() != rows) ::_exit(3);
        });
        if (!growth) GTEST_SKIP() << "this kernel cannot reset a process's peak resident size";
        grown.push_back(*growth);
    }
    if (core::testing::kSanitizedBuild) return;
    for (const uint64_t g : grown) EXPECT_LT(g, uint64_t{24} << 20) << "peak growth " << (g >> 20) << " MB";
    EXPECT_LT(grown[1], grown[0] + (uint64_t{8} << 20))
        << "8 MB: " << (grown[0] >> 20) << " MB, 32 MB: " << (grown[1] >> 20) << " MB";
}

// A spooled post of inserts whose caller asks for their keys: every key comes
// back, and asking costs the server and the client (here one process) no more
// for 200,000 keys than for none: the server keeps them in a file as the apply
// makes them, the client the answer, read from there a piece at a time.
TEST(ServerPostsMemory, InsertedKeysAskedForCostNoMemoryHoweverMany) {
    if (!core::testing::inProcessOfItsOwn()) return;
    for (const int64_t inserts : {int64_t{20'000}, int64_t{200'000}}) {
        SCOPED_TRACE(inserts);
        std::vector<uint64_t> grown;
        for (const bool asks : {false, true}) {
            const auto growth = core::testing::peakResidentGrowth([inserts, asks] {
                testing::TempFolder root;
                std::filesystem::create_directories(root / kDatabase);
                Database(root / kDatabase)
                    .createTable("NUMBERED", {{"ID", ds::FieldType::AutoInc}, {"V", ds::FieldType::String, 20}});
                QueryServer server(QueryServerOptions{.root = root.path(), .port = 0});
                server.start();
                PostSpool spool;
                spool.beginTable("NUMBERED", {"ID"});
                for (int64_t i = 0; i < inserts; ++i) spool.add({Change::Kind::Insert, {"V"}, {Value("v")}, {}});
                ClientConnectionPool pool(std::make_shared<TcpTransport>(clientOf(server.port(), "STANDARD", 60)));
                if (!asks) return postTables(&pool, kDatabase, spool);
                int64_t next = 0;
                postTables(&pool, kDatabase, spool, [&](const InsertedKey& k) {
                    if (k.change != uint64_t(next) || k.key != std::vector<Value>{Value(next + 1)}) ::_exit(3);
                    ++next;
                });
                if (next != inserts) ::_exit(4);
            });
            if (!growth) GTEST_SKIP() << "this kernel cannot reset a process's peak resident size";
            grown.push_back(*growth);
        }
        if (core::testing::kSanitizedBuild) continue;
        EXPECT_LT(grown[1], grown[0] + (uint64_t{2} << 20))
            << "asking for the keys: " << (grown[1] >> 10) << " KB, for none: " << (grown[0] >> 10) << " KB";
    }
}

// A post of one large value, an insert or an update, costs the server about
// twice the value whether it comes over TCP or in process: the value read
// back and made, then the value and the engine's record of it, bound where it
// lies; the intake's buffer and the bytes read back are gone by then.
TEST(ServerPostsMemory, APostOfOneLargeValueCostsTheServerTwiceTheValue) {
    if (!core::testing::inProcessOfItsOwn()) return;
    constexpr size_t kValue = size_t{32} << 20;
    for (const bool insert : {true, false}) {
        SCOPED_TRACE(insert ? "insert" : "update");
        PostSpool spool;  // made here, so that what each way adds is the post's alone
        spool.beginTable("LARGE", {"ID"});
        const Value value(std::string(kValue, 'v'));
        spool.add(insert ? Change{Change::Kind::Insert, {"ID", "V"}, {Value(int64_t{2}), value}, {}}
                         : Change{Change::Kind::Update, {"V"}, {value}, {Value(int64_t{1})}});
        const auto growthOf = [&](bool overTcp) {
            return core::testing::peakResidentGrowth([&spool, overTcp, insert] {
                ::mallopt(M_MMAP_THRESHOLD, 1 << 20);  // every large block mapped afresh
                testing::TempFolder root;
                const auto folder = root / kDatabase;
                std::filesystem::create_directories(folder);
                {
                    Database db(folder);
                    db.createTable("LARGE", {{"ID", ds::FieldType::Integer}, {"V", ds::FieldType::Memo}});
                    db.createIndex("LARGE", "BYID", {"ID"}, true);
                    auto ins = db.inserter("LARGE");
                    ins.add({Value(int64_t{1}), Value("small")});
                    ins.commit();
                }
                QueryServerOptions o;
                o.root = root.path();
                o.port = 0;
                QueryServer server(o);
                server.start();
                auto service = std::make_shared<QueryService>(folderUnderRoot(root.path()));
                ClientConnectionPool pool(overTcp ? std::shared_ptr<ClientTransport>(std::make_shared<TcpTransport>(
                                                        clientOf(server.port(), "STANDARD")))
                                                  : std::make_shared<LocalTransport>(service));
                postTables(&pool, kDatabase, spool);
                const RecordSet rs = Database(folder).query(std::string("select length(V) from LARGE where ID = ") +
                                                            (insert ? "2" : "1"));
                if (rs.rows.value(0, 0).toInt() != static_cast<int64_t>(kValue)) ::_exit(3);
            });
        };
        const auto inProcess = growthOf(false);
        const auto overTcp = growthOf(true);
        if (!inProcess || !overTcp) GTEST_SKIP() << "this kernel cannot reset a process's peak resident size";
        if (core::testing::kSanitizedBuild) continue;
        for (const uint64_t growth : {*inProcess, *overTcp}) {
            // Two copies and the server's own few megabytes; a third copy would pass it.
            EXPECT_LT(growth, 8 * kValue / 3) << "in process " << (*inProcess >> 20) << " MB, over TCP "
                                              << (*overTcp >> 20) << " MB";
        }
    }
}

// A request whose counts no table could take (values without the fields to
// hold them, more field names than a table has) is refused by its counts
// before its names or values are made: each would take tens of bytes for
// the byte it takes on the wire. A statement's request that carries changes
// has them stepped over, never made. The server grows by a few megabytes.
TEST(ServerPostsMemory, ARequestOfAMillionEmptyValuesOrNamesCostsNoMemory) {
    if (!core::testing::inProcessOfItsOwn()) return;
    constexpr size_t kMillion = 1'000'000;
    const auto postOfChange = [](std::vector<std::string> keyFields, Change change) {
        QueryRequest r;
        r.kind = QueryRequest::Kind::Post;
        r.database = kDatabase;
        r.table = "BIG";
        r.keyFields = std::move(keyFields);
        r.changes.push_back(std::move(change));
        return frameOf(encodeRequest(r));
    };
    QueryRequest statement;
    statement.database = kDatabase;
    statement.statement = "select count(*) from BIG";
    statement.table = "BIG";
    statement.changes.push_back({Change::Kind::Insert, {}, std::vector<Value>(900'000), {}});  // within 1 MB
    struct Case {
        const char* what;
        std::string frame;
        const char* says;  // empty: answered with its rows
    };
    const Case cases[] = {
        {"a million values for no field",
         postOfChange({"ID"}, {Change::Kind::Insert, {}, std::vector<Value>(kMillion), {}}),
         "A change gives 1000000 values for the 0 fields it names"},
        {"a million empty field names",
         postOfChange({"ID"}, {Change::Kind::Insert, std::vector<std::string>(kMillion), std::vector<Value>(kMillion), {}}),
         "A change names 1000000 fields: no table has that many (2000 fields at most)"},
        {"a million empty key fields in a table's head",
         postOfChange(std::vector<std::string>(kMillion), {Change::Kind::Insert, {"V"}, {Value("v")}, {}}),
         "A table's head names 1000000 key fields: no table has that many (2000 fields at most)"},
        {"a statement carrying 900,000 values", frameOf(encodeRequest(statement)), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto growth = core::testing::peakResidentGrowth([&c] {
            testing::TempFolder root;
            std::filesystem::create_directories(root / kDatabase);
            Database(root / kDatabase).createTable("BIG", {{"ID", ds::FieldType::Integer}, {"V", ds::FieldType::String, 80}});
            QueryServer server(QueryServerOptions{.root = root.path(), .port = 0});
            server.start();
            Socket s = Socket::connectTo("127.0.0.1", server.port(), soon());
            s.write(c.frame, soon());
            BufferedReader in(s);
            const QueryResponse r = answerOn(in, StreamFormat::Standard);
            const bool told = *c.says ? r.message.find(c.says) != std::string::npos
                                      : r.status == QueryResponse::Status::Ok && r.result.rows.size() == 1;
            if (!told) {
                std::fprintf(stderr, "answered: %s\n", r.message.c_str());
                ::_exit(3);
            }
        });
        if (!growth) GTEST_SKIP() << "this kernel cannot reset a process's peak resident size";
        if (core::testing::kSanitizedBuild) continue;
        // The server's own few megabytes; made, the values or names take 38 to 110 MB.
        EXPECT_LT(*growth, uint64_t{12} << 20) << "peak growth " << (*growth >> 20) << " MB";
    }
}

// Posts whose items are each within every limit but many: heads naming one
// table over and over, two tables by turns, tables that do not exist, a field
// spelled in a letter case of its own by each change. Each is answered within
// seconds, its work linear in its items (one changer and one statement per
// shape of change for a table, its heads' tables told apart by hashing) and
// the server's growth within the bound; heads past what a post may ever hold
// are refused in words as they come.
TEST(ServerPostsMemory, APostsManyHeadsAndSpellingsCostWhatTheyCarry) {
    if (!core::testing::inProcessOfItsOwn()) return;
    constexpr uint64_t kMB = uint64_t{1} << 20;
    constexpr const char* kField = "ABCDEFGHIJKLMNOP";  // 2^16 spellings
    const auto frameOfSpool = [](const std::function<void(PostSpool&)>& fill) {
        PostSpool spool;
        fill(spool);
        QueryRequest head;
        head.kind = QueryRequest::Kind::Post;
        head.database = kDatabase;
        std::string payload;
        spool.writeRequest(head, [&](std::string_view piece) { payload.append(piece); });
        return frameOf(payload);
    };
    const auto insertOf = [&](int64_t id, std::string field) {
        return Change{Change::Kind::Insert, {"ID", std::move(field)}, {Value(id), Value("v")}, {}};
    };
    const auto spelled = [&](int n) {
        std::string name = kField;
        for (size_t b = 0; b < name.size(); ++b)
            if (n & (1 << b)) name[b] = static_cast<char>(name[b] + 32);
        return name;
    };
    struct Case {
        const char* what;
        std::string frame;  // made before the server, outside what is measured
        uint64_t bound;
        const char* says;  // empty: saved
        int64_t rows;      // then in WIDE
    };
    std::vector<Case> cases;
    cases.push_back({"200,000 heads naming WIDE, then one insert",
                     frameOfSpool([&](PostSpool& spool) {
                         for (int i = 0; i < 200'000; ++i) spool.beginTable(i % 2 ? "WIDE" : "wide", {"ID"});
                         spool.add(insertOf(1, kField));
                     }),
                     64 * kMB, "", 1});
    cases.push_back({"200,000 heads naming WIDE and NARROW by turns, each with an insert",
                     frameOfSpool([&](PostSpool& spool) {
                         for (int i = 0; i < 200'000; ++i) {
                             spool.beginTable(i % 2 ? "NARROW" : "WIDE", {"ID"});
                             spool.add(insertOf(i, i % 2 ? "V" : kField));
                         }
                     }),
                     64 * kMB, "", 100'000});
    cases.push_back({"the same past what a post may hold", cases.back().frame, 16 * kMB,
                     "tables' heads in turn (a head for each run of changes to one table)", 0});
    cases.push_back({"40,000 inserts, each spelling its field in its own letter case",
                     frameOfSpool([&](PostSpool& spool) {
                         spool.beginTable("WIDE", {"ID"});
                         for (int i = 0; i < 40'000; ++i) spool.add(insertOf(i, spelled(i)));
                     }),
                     32 * kMB, "", 40'000});  // a statement a spelling took 65 MB
    cases.push_back({"80,000 heads naming tables that do not exist",
                     frameOfSpool([&](PostSpool& spool) {
                         for (int i = 0; i < 80'000; ++i) spool.beginTable("NONE" + std::to_string(i), {});
                     }),
                     64 * kMB, "Table 'NONE0' not found", 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempFolder root;
        const auto folder = root / kDatabase;
        std::filesystem::create_directories(folder);
        {
            Database db(folder);
            db.createTable("WIDE", {{"ID", ds::FieldType::Integer}, {kField, ds::FieldType::String, 20}});
            db.createTable("NARROW", {{"ID", ds::FieldType::Integer}, {"V", ds::FieldType::String, 20}});
        }
        const auto growth = core::testing::peakResidentGrowth([&] {
            QueryServer server(testing::servingWithin(root.path(), c.bound));
            server.start();
            const auto began = Clock::now();
            Socket s = Socket::connectTo("127.0.0.1", server.port(), soon());
            const Deadline patient = Clock::now() + 30s * core::testing::kSanitizerPace;
            s.write(c.frame, patient);
            BufferedReader in(s);
            IncomingRows earlier;
            const QueryResponse r = decodeResponse(
                receiveResponseMessage(in, StreamFormat::Standard, true, patient, &earlier), std::move(earlier.rows));
            const bool told = *c.says ? r.message.find(c.says) != std::string::npos
                                      : r.status == QueryResponse::Status::Ok;
            if (!told) {
                std::fprintf(stderr, "answered: %s\n", r.message.c_str());
                ::_exit(3);
            }
            // Before, quadratic in the heads or spellings: 38 s to minutes.
            if (Clock::now() - began > 20s * core::testing::kSanitizerPace) ::_exit(4);
        }, core::testing::kChildDeadline * core::testing::kSanitizerPace);
        if (!growth) GTEST_SKIP() << "this kernel cannot reset a process's peak resident size";
        EXPECT_EQ(Database(folder).query("select count(*) from WIDE").rows.value(0, 0).toInt(), c.rows);
        if (core::testing::kSanitizedBuild) continue;
        // The server's own few megabytes beside the bound (5 MB for a post of one insert).
        EXPECT_LT(*growth, c.bound + 8 * kMB) << "peak growth " << (*growth >> 20) << " MB";
    }
}

// Posts that each change a small field of a row keeping a large value in a
// text field without a size (as any field may hold one) count the row the
// engine rewrites against the bound, as they do for memo fields: three at
// once, each needing most of the bound, are saved in turn, and the server's
// peak stays within the bound.
TEST(ServerPostsMemory, PostsRewritingRowsOfLargeTextsStayWithinTheBound) {
    if (!core::testing::inProcessOfItsOwn()) return;
    constexpr uint64_t kMB = uint64_t{1} << 20;
    constexpr uint64_t kBound = 64 * kMB;
    testing::TempFolder root;
    const auto folder = root / kDatabase;
    std::filesystem::create_directories(folder);
    const std::vector<std::string> tables = {"W1", "W2", "W3"};
    {
        Database db(folder);
        for (const auto& table : tables) {
            db.createTable(table, {{"ID", ds::FieldType::Integer}, {"N", ds::FieldType::Integer}, {"V", ds::FieldType::String}});
            auto ins = db.inserter(table);
            ins.add({Value(int64_t{1}), Value(int64_t{0}), Value(std::string(20 * kMB, 'v'))});
            ins.commit();
        }
    }
    const auto growth = core::testing::peakResidentGrowth([&] {
        ::mallopt(M_MMAP_THRESHOLD, 1 << 20);  // every large block mapped afresh
        QueryServer server(testing::servingWithin(root.path(), kBound));
        server.start();
        // Held meanwhile, so that the three meet their rows at once.
        std::vector<std::unique_ptr<testing::OtherProgram>> others;
        for (const auto& table : tables)
            others.push_back(std::make_unique<testing::OtherProgram>(folder, table, "BEGIN IMMEDIATE"));
        std::vector<std::future<std::string>> told;
        for (const auto& table : tables)
            told.push_back(std::async(std::launch::async, [&, table] {
                PostSpool spool;
                spool.beginTable(table, {"ID"});
                spool.add({Change::Kind::Update, {"N"}, {Value(int64_t{7})}, {Value(int64_t{1})}});
                ClientConnectionPool pool(std::make_shared<TcpTransport>(clientOf(server.port(), "STANDARD", 60)));
                return posting(pool, spool);
            }));
        if (!testing::waitForClosedGates(folder, 3)) ::_exit(3);
        others.clear();
        for (auto& t : told)
            if (const std::string said = t.get(); said != "saved") {
                std::fprintf(stderr, "%s\n", said.c_str());
                ::_exit(4);
            }
    });
    if (!growth) GTEST_SKIP() << "this kernel cannot reset a process's peak resident size";
    if (core::testing::kSanitizedBuild) return;
    // Each rewrite holds its row twice, 40 MB: one at a time within the bound, not three at once.
    EXPECT_LT(*growth, kBound) << "peak growth " << (*growth >> 20) << " MB";
}

}  // namespace
}  // namespace sql
