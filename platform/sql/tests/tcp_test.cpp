// What only the TCP side has: the shared secret, the loopback rule, many
// clients at once, and clients or servers that misbehave.

#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <optional>
#include <thread>

#include "platform/core/text.h"
#include "platform/sql/client_query.h"
#include "platform/sql/database.h"
#include "platform/sql/errors.h"
#include "platform/sql/net.h"
#include "platform/sql/post_spool.h"
#include "platform/sql/posts_folder.h"
#include "platform/sql/tcp_transport.h"
#include "platform/sql/tests/service_fixture.h"
#include "platform/sql/wire.h"

namespace sql {
namespace {

using namespace std::chrono_literals;
using testing::ServiceFixture;

TcpSettings loopback(uint16_t port, std::string format = "STANDARD") {
    TcpSettings s;
    s.port = port;
    s.streamFormat = std::move(format);
    s.connectTimeout = 3;
    s.requestTimeout = 5;
    s.maxRetries = 2;
    return s;
}

std::string firstName(ClientConnectionPool& pool, const std::string& text = "select * from USERS order by NAME") {
    ClientQuery q(&pool);
    q.setRequestDatabase("HOTEL1");
    q.setQuery(text);
    q.open();
    return q.fieldByName("NAME").asString();
}

// Runs a statement that takes far longer than its time-out; it must fail.
std::future<void> slowStatement(ClientConnectionPool& pool, int timeoutMs) {
    return std::async(std::launch::async, [&pool, timeoutMs] {
        ClientQuery q(&pool);
        q.setRequestDatabase("HOTEL1");
        q.setQuery("#T " + std::to_string(timeoutMs) +
                   " with recursive c(n) as (select 1 union all select n + 1 from c where n < 10000000000) "
                   "select count(*) as n from c");
        EXPECT_THROW(q.open(), SqlError);
    });
}

using testing::FakeServer;

// A request of 100,000 rows, about 20 MB.
std::string largeAnswersRequest() {
    QueryRequest r;
    r.database = "HOTEL1";
    r.statement = "with recursive c(n) as (select 1 union all select n + 1 from c where n < 100000) "
                  "select n, printf('%0200d', n) as filler from c";
    return encodeRequest(r);
}

TEST(QueryServerTest, SharedSecretGuardsTheQueryAndTheInventory) {
    ServiceFixture f;
    QueryServerOptions o;
    o.root = f.root();
    o.port = 0;
    o.secret = "correct horse";
    QueryServer server(o);
    server.start();
    const std::vector<ServiceEntry> both = {{kInventoryServiceName, kServiceVersion}, {kServiceName, kServiceVersion}};
    for (const char* format : {"STANDARD", "HTTP"}) {
        SCOPED_TRACE(format);
        for (const char* given : {"", "wrong horse", "correct horsE"}) {
            TcpSettings s = loopback(server.port(), format);
            s.secret = given;
            ClientConnectionPool pool(std::make_shared<TcpTransport>(s));
            EXPECT_THROW(firstName(pool), AccessError);
            EXPECT_THROW(listServices(&pool), AccessError);
        }
        TcpSettings s = loopback(server.port(), format);
        s.secret = "correct horse";
        ClientConnectionPool pool(std::make_shared<TcpTransport>(s));
        EXPECT_EQ(firstName(pool), "Ann Admin");
        EXPECT_EQ(listServices(&pool), both);
    }
    // A service without the inventory refuses the request, naming what it serves.
    ClientConnectionPool plain(f.transport(testing::Way::InProcess));
    try {
        listServices(&plain);
        ADD_FAILURE();
    } catch (const AccessError& e) {
        EXPECT_NE(std::string(e.what()).find("only KBMMW_QUERY"), std::string::npos) << e.what();
    }
}

TEST(QueryServerTest, OnlyTheLoopbackMayGoWithoutSecret) {
    ServiceFixture f;
    for (const char* address : {"127.0.0.1", "127.5.5.5", "::1", "localhost"}) {
        EXPECT_TRUE(QueryServer::isLoopback(address)) << address;
        EXPECT_NO_THROW(QueryServer({f.root(), address, 0})) << address;
    }
    for (const char* address : {"0.0.0.0", "::", "192.168.1.10", "example.com"}) {
        EXPECT_FALSE(QueryServer::isLoopback(address)) << address;
        EXPECT_THROW(QueryServer({f.root(), address, 0}), SqlError) << address;
        EXPECT_NO_THROW(QueryServer({f.root(), address, 0, "s3cret"})) << address;
    }
    EXPECT_THROW(QueryServer({f.root() / "missing", "127.0.0.1", 0}), SqlError);
}

TEST(QueryServerTest, ASlowStatementHoldsUpNoOtherClient) {
    ServiceFixture f;
    ClientConnectionPool slowPool(f.transport(testing::Way::TcpStandard));
    ClientConnectionPool quickPool(f.transport(testing::Way::TcpHttp));
    auto slow = slowStatement(slowPool, 3000);
    ASSERT_TRUE(testing::eventually([&] { return f.server().stats().requestsRunning == 1; }));
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(firstName(quickPool), "Ann Admin");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(slow.wait_for(10s), std::future_status::ready);
}

TEST(QueryServerTest, ClientsThatMisbehaveHarmOnlyThemselves) {
    ServiceFixture f;
    uint16_t port = f.serverPort();
    auto soon = [] { return std::chrono::steady_clock::now() + 10s; };
    {
        // Asks for a large answer and hangs up after its first bytes.
        const std::string body = largeAnswersRequest();
        Socket s = Socket::connectTo("127.0.0.1", port, soon());
        sendRequestMessage(s, StreamFormat::Standard, {}, body, true, soon());
        char some[100];
        ASSERT_GT(s.readSome(some, sizeof some, soon()), 0u);
    }
    {
        Socket s = Socket::connectTo("127.0.0.1", port, soon());
        s.write(std::string(64, '\x7f'), soon());  // garbage: the connection is dropped
        char b;
        EXPECT_EQ(s.readSome(&b, 1, soon()), 0u);
    }
    {
        Socket s = Socket::connectTo("127.0.0.1", port, soon());
        s.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n", soon());
        BufferedReader in(s);
        EXPECT_EQ(in.readLine(200, soon()), "HTTP/1.1 405 Method Not Allowed");
    }
    {
        Socket s = Socket::connectTo("127.0.0.1", port, soon());
        const std::string absurd("KMQ1\0\0\0\0\xff\xff\xff\xff\xff\xff\xff\x7f\0\0\0\0", 20);
        s.write(absurd, soon());  // a length no request may have: refused before admission
        BufferedReader in(s);
        QueryResponse r = decodeResponse(receiveResponseMessage(in, StreamFormat::Standard, true, soon()));
        EXPECT_EQ(r.status, QueryResponse::Status::Refused);
        EXPECT_NE(r.message.find("Request too large"), std::string::npos) << r.message;
    }
    ClientConnectionPool pool(f.transport(testing::Way::TcpStandard));
    EXPECT_EQ(firstName(pool), "Ann Admin");
}

TEST(QueryServerTest, AnHttp10ClientGetsTheAnswerWhole) {
    ServiceFixture f;  // its server sends rows in small pieces to clients that can take them
    auto soon = [] { return std::chrono::steady_clock::now() + 10s; };
    QueryRequest r;
    r.database = "HOTEL1";
    r.statement = "with recursive c(n) as (select 1 union all select n + 1 from c where n < 1000) select n from c";
    const std::string body = encodeRequest(r);
    Socket s = Socket::connectTo("127.0.0.1", f.serverPort(), soon());
    s.write("POST / HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body, soon());
    BufferedReader in(s);
    EXPECT_EQ(in.readLine(200, soon()), "HTTP/1.1 200 OK");
    std::optional<size_t> length;
    for (std::string line; !(line = in.readLine(1000, soon())).empty();) {
        EXPECT_EQ(core::toLower(line).find("chunked"), std::string::npos) << line;
        if (core::toLower(line).rfind("content-length:", 0) == 0) length = std::stoul(line.substr(15));
    }
    ASSERT_TRUE(length);
    // Every row, those read ahead of the head among them, behind the head.
    const QueryResponse answer = decodeResponse(in.readExact(*length, soon()));
    ASSERT_EQ(answer.result.rows.size(), 1000u);
    for (size_t row = 0; row < 1000; ++row) EXPECT_EQ(answer.result.rows.value(row, 0).toInt(), static_cast<int64_t>(row + 1));
}

// A client that sends on after its request (a pipelined request the server
// will not read, as an HTTP/1.0 connection ends with its answer) still reads
// its whole answer: the connection's end sends none of it away in a reset,
// also when the client stops reading near its answer's end for longer than
// the server once waited at a connection's end (5 s), sending on meanwhile
// (before: the last megabyte was lost).
TEST(QueryServerTest, AClientThatSendsOnAfterItsLastRequestReadsItsWholeAnswer) {
    ServiceFixture f;
    auto soon = [] { return std::chrono::steady_clock::now() + 20s; };
    // More than the sockets hold, so the server's last bytes are still on their way at its end.
    const std::string body = largeAnswersRequest();
    const std::string more = "POST / HTTP/1.0\r\nContent-Length: 4\r\n\r\nmore";
    for (const bool stops : {false, true}) {
        SCOPED_TRACE(stops ? "stops reading near the end, sending on" : "sends once");
        Socket s = Socket::connectTo("127.0.0.1", f.serverPort(), soon());
        if (stops) {
            // What waits for it is held by the server's system, not its own.
            const int small = 32768;
            ::setsockopt(s.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
        s.write("POST / HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body, soon());
        std::this_thread::sleep_for(200ms);  // the request read
        s.write(more, soon());
        std::this_thread::sleep_for(500ms);  // the answer sent as far as the sockets hold it
        BufferedReader in(s);
        EXPECT_EQ(in.readLine(200, soon()), "HTTP/1.1 200 OK");
        std::optional<size_t> length;
        for (std::string line; !(line = in.readLine(1000, soon())).empty();)
            if (core::toLower(line).rfind("content-length:", 0) == 0) length = std::stoul(line.substr(15));
        ASSERT_TRUE(length);
        // Read slowly, as a busy client does: the server ends while its last bytes wait to go.
        std::string bytes(*length, '\0');
        const size_t stopAt = stops ? bytes.size() - (1 << 20) : bytes.size();
        for (size_t at = 0; at < bytes.size();) {
            if (at == stopAt)
                for (const auto until = std::chrono::steady_clock::now() + 6s; std::chrono::steady_clock::now() < until;) {
                    try {
                        s.write(more, soon());
                    } catch (const ConnectionError&) {
                        break;  // ended once all of the answer is in this client's system
                    }
                    std::this_thread::sleep_for(100ms);
                }
            const size_t n = std::min<size_t>(256 << 10, (at < stopAt ? stopAt : bytes.size()) - at);
            in.readExact(bytes.data() + at, n, soon());
            at += n;
            std::this_thread::sleep_for(2ms);
        }
        EXPECT_EQ(decodeResponse(bytes).result.rows.size(), 100000u);
    }
}

TEST(QueryServerTest, UnreachableSilentAndLostServersAreReported) {
    uint16_t nobody = testing::closedPort();
    ClientConnectionPool refused(std::make_shared<TcpTransport>(loopback(nobody)));
    try {
        firstName(refused);
        ADD_FAILURE();
    } catch (const ConnectionError& e) {
        EXPECT_NE(std::string(e.what()).find("127.0.0.1:" + std::to_string(nobody)), std::string::npos) << e.what();
    }

    FakeServer silent;
    TcpSettings s = loopback(silent.port());
    s.requestTimeout = 1;
    ClientConnectionPool waiting(std::make_shared<TcpTransport>(s));
    auto start = std::chrono::steady_clock::now();
    auto accepted = std::async(std::launch::async, [&] { return silent.acceptOne(); });
    EXPECT_THROW(firstName(waiting), TimeoutError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
    ::close(accepted.get());

    FakeServer hangsUp;
    ClientConnectionPool lost(std::make_shared<TcpTransport>(loopback(hangsUp.port(), "HTTP")));
    auto closer = std::async(std::launch::async, [&] {
        int fd = hangsUp.acceptOne();
        char buf[64];
        [[maybe_unused]] auto n = ::read(fd, buf, sizeof buf);
        ::close(fd);
    });
    EXPECT_THROW(firstName(lost), ConnectionError);
    closer.get();

    EXPECT_THROW(TcpTransport({"h", 1, "BINARY"}), SqlError);
    TcpSettings bad = loopback(1, "HTTP");
    bad.params = {"KBMMWHTTPPOSTURL=https://relay.example/"};
    EXPECT_THROW(TcpTransport{bad}, SqlError);
}

// A server answering a STANDARD frame of several megabytes, its checksum
// right or not: the client checks it as the bytes arrive, piece by piece.
TEST(QueryServerTest, AnswersCorruptedInTransferAreRefused) {
    QueryResponse answer;
    answer.result.fields = {{"NOTE", ds::FieldType::Memo}};
    answer.result.rows = RowStore(1);
    for (int i = 0; i < 3000; ++i) answer.result.rows.appendRow({Value(std::string(1000, static_cast<char>('a' + i % 26)))});
    const std::string payload = encodeWholeResponse(answer);
    const auto rightCrc = static_cast<uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(payload.data()), static_cast<uInt>(payload.size())));
    for (const bool corrupted : {false, true}) {
        SCOPED_TRACE(corrupted ? "corrupted" : "intact");
        FakeServer server;
        auto serve = std::async(std::launch::async, [&] {
            const int fd = server.acceptOne();
            Socket socket(fd);
            BufferedReader in(socket);
            const Deadline deadline = std::chrono::steady_clock::now() + 5s;
            char head[20];
            in.readExact(head, sizeof head, deadline);
            uint64_t length = 0;
            std::memcpy(&length, head + 8, 8);
            in.readExact(static_cast<size_t>(length), deadline);
            std::string frame("KMQ1");
            auto put = [&](uint64_t v, int bytes) {
                for (int b = 0; b < bytes; ++b) frame.push_back(static_cast<char>((v >> (8 * b)) & 0xff));
            };
            put(1, 4);  // with a checksum
            put(payload.size(), 8);
            put(corrupted ? rightCrc ^ 1 : rightCrc, 4);
            socket.write(frame + payload, deadline);
            char c;
            while (socket.readSome(&c, 1, deadline) > 0) {  // until the client hangs up
            }
        });
        {
            ClientConnectionPool pool(std::make_shared<TcpTransport>(loopback(server.port())));
            ClientQuery q(&pool);
            q.setRequestDatabase("HOTEL1");
            q.setQuery("select NOTE from NOTES");
            if (corrupted) {
                try {
                    q.open();
                    ADD_FAILURE() << "opened";
                } catch (const ConnectionError& e) {
                    EXPECT_NE(std::string(e.what()).find("corrupted"), std::string::npos) << e.what();
                }
            } else {
                q.open();
                EXPECT_EQ(q.recordCount(), 3000);
                q.last();
                EXPECT_EQ(q.fieldByName("NOTE").asString(), std::string(1000, static_cast<char>('a' + 2999 % 26)));
            }
        }
        serve.get();
    }
}

// Pieces of rows ahead of an answer are read straight into the client's
// rows, several to a block and a piece past a block's size in one of its own;
// a piece that lies about its rows is refused, and the rows taken before it
// stay as they were.
TEST(QueryServerTest, RowPiecesAreTakenWholeOrRefused) {
    // A piece of `count` texts of `size` bytes from number `first` on, its head claiming `claimed` rows of `columns`.
    auto piece = [](int first, int count, size_t size, int claimed, int columns = 1) {
        RowStore rows(1), head(columns);
        for (int i = first; i < first + count; ++i) rows.appendRow({Value(std::to_string(i) + std::string(size, '.'))});
        for (int i = 0; i < claimed; ++i) head.appendRow(std::vector<Value>(static_cast<size_t>(columns)));
        std::string payload = encodeRowPieceHead(head);
        for (auto part : rows.pieces()) payload += part;
        return payload;
    };
    auto feed = [](IncomingRows& in, const std::string& payload) {
        std::memcpy(in.room(payload.size()), payload.data(), payload.size());
        in.take(payload.size());
    };
    auto expectRows = [](const RowStore& rows, int count, size_t bigAt = SIZE_MAX) {
        ASSERT_EQ(rows.size(), static_cast<size_t>(count));
        for (size_t i = 0; i < rows.size(); ++i) {
            const std::string text = rows.value(i, 0).toString();
            ASSERT_EQ(text.substr(0, text.find('.')), std::to_string(i)) << "row " << i;
            ASSERT_EQ(text.size() > (8u << 20), i == bigAt) << "row " << i;
        }
    };
    IncomingRows in;
    int taken = 0;
    for (int p = 0; p < 20; ++p, taken += 1000) feed(in, piece(taken, 1000, 500, 1000));  // 10 MB
    feed(in, piece(taken++, 1, 9u << 20, 1));
    for (int p = 0; p < 3; ++p, taken += 10) feed(in, piece(taken, 10, 10, 10));
    expectRows(in.rows, taken, 20000);

    struct Lie {
        const char* what;
        std::string payload;
    };
    const Lie lies[] = {
        {"a row more than it holds", piece(taken, 10, 10, 11)},
        {"a row fewer than it holds", piece(taken, 10, 10, 9)},
        {"another number of columns", piece(taken, 10, 10, 10, 2)},
        {"no head", std::string(1, '\x80')},
    };
    for (const Lie& lie : lies) {
        SCOPED_TRACE(lie.what);
        EXPECT_THROW(feed(in, lie.payload), std::exception);
        expectRows(in.rows, taken, 20000);
    }
    feed(in, piece(taken, 10, 10, 10));
    expectRows(in.rows, taken + 10, 20000);
    IncomingRows first;  // the first piece gives the columns
    EXPECT_THROW(feed(first, piece(0, 10, 10, 10, 2)), std::exception);
    feed(first, piece(0, 10, 10, 10));
    expectRows(first.rows, 10);
}

TEST(QueryServerTest, PooledConnectionsAreReusedAndReplacedWhenStale) {
    ServiceFixture f;
    uint16_t port = f.serverPort();
    ClientConnectionPool pool(std::make_shared<TcpTransport>(loopback(port)));
    EXPECT_EQ(firstName(pool), "Ann Admin");
    EXPECT_EQ(firstName(pool), "Ann Admin");
    // A server restart leaves the cached connection dead; the next request makes a new one.
    QueryServerOptions o;
    o.root = f.root();
    o.port = 0;
    auto other = std::make_unique<QueryServer>(o);
    other->start();
    ClientConnectionPool second(std::make_shared<TcpTransport>(loopback(other->port())));
    EXPECT_EQ(firstName(second), "Ann Admin");
    other.reset();
    EXPECT_THROW(firstName(second), ConnectionError);
}

// A spooled post whose scratch file fails a read, as it is made before its
// connection opens or as it is sent: told so, and that nothing was saved.
TEST(QueryServerTest, APostWhoseSpoolCannotBeReadBackIsToldNotSaved) {
    ServiceFixture f;
    Database(f.databaseFolder("HOTEL1")).createTable("NOTES", {{"ID", ds::FieldType::Integer}, {"V", ds::FieldType::Memo}});
    PostSpool spool;
    spool.beginTable("NOTES", {"ID"});
    for (int64_t id = 1; id <= 30; ++id)  // 3 MB: read back from its file a megabyte at a time
        spool.add({Change::Kind::Insert, {"ID", "V"}, {Value(id), Value(std::string(100000, 'v'))}, {}});
    struct SeamGone {
        ~SeamGone() { setFileSystemSeam({}); }
    } seamGone;
    for (const int failing : {1, 5}) {  // a read of its first pass, or of its second (while it is sent)
        SCOPED_TRACE(failing);
        int reads = 0;
        setFileSystemSeam([&](std::string_view call) -> std::optional<int> {
            if (call == "read post" && ++reads == failing) return EIO;
            return std::nullopt;
        });
        ClientConnectionPool pool(f.transport(testing::Way::TcpStandard));
        try {
            postTables(&pool, "HOTEL1", spool);
            ADD_FAILURE() << "saved";
        } catch (const SqlError& e) {
            EXPECT_NE(std::string(e.what()).find("The post's changes cannot be read back from their file: Input/output "
                                                 "error; the change was not saved"),
                      std::string::npos)
                << e.what();
        }
    }
    const RecordSet rows = Database(f.databaseFolder("HOTEL1")).query("select count(*) from NOTES");
    EXPECT_EQ(rows.rows.value(0, 0).toInt(), 0);
}

// A client on a busy processor may take longer to make its request (encode a
// post, read back its spool) than the server gives a new connection to begin
// one, or than it keeps a pooled connection idle: the client has it ready
// before it opens or picks its connection, in every form and both formats.
TEST(QueryServerTest, ARequestSlowToMakeIsServed) {
    ServiceFixture f;
    {
        Database db(f.databaseFolder("HOTEL1"));
        for (const char* table : {"NOTES", "MORE"})
            db.createTable(table, {{"ID", ds::FieldType::Integer}, {"V", ds::FieldType::Memo}});
    }
    QueryServerOptions o;
    o.root = f.root();
    o.port = 0;
    o.handshakeTimeout = 100ms;
    o.idleTimeout = 1s;
    QueryServer server(o);
    server.start();
    std::atomic<int> making{250};  // ms each pass over a request's bytes takes
    setRequestMakingSeam([&] { std::this_thread::sleep_for(std::chrono::milliseconds(making.load())); });
    struct SeamGone {
        ~SeamGone() { setRequestMakingSeam({}); }
    } seamGone;
    int64_t id = 0;
    // Inserts of 100 KB values: past the bytes a request keeps from its first pass.
    const auto inserts = [&](int n) {
        std::vector<Change> changes;
        for (int i = 0; i < n; ++i)
            changes.push_back({Change::Kind::Insert, {"ID", "V"}, {Value(++id), Value(std::string(100000, 'v'))}, {}});
        return changes;
    };
    const auto spooled = [&](PostSpool& spool) {
        spool.beginTable("NOTES", {"ID"});
        for (const Change& c : inserts(15)) spool.add(c);  // 1.5 MB: read back from its scratch file
    };
    struct Request {
        const char* what;
        std::function<void(ClientConnectionPool&)> make;
        bool again;  // then once more on the connection kept from it
    };
    const Request requests[] = {
        {"a statement", [](ClientConnectionPool& pool) { EXPECT_EQ(firstName(pool), "Ann Admin"); }, true},
        {"a post", [&](ClientConnectionPool& pool) { postTables(&pool, "HOTEL1", {{"NOTES", {"ID"}, inserts(3)}}); },
         true},
        {"a post of two tables",
         [&](ClientConnectionPool& pool) {
             postTables(&pool, "HOTEL1", {{"NOTES", {"ID"}, inserts(2)}, {"MORE", {"ID"}, inserts(2)}});
         },
         false},
        {"a spooled post",
         [&](ClientConnectionPool& pool) {
             PostSpool spool;
             spooled(spool);
             postTables(&pool, "HOTEL1", spool);
         },
         false},
        {"a spooled post asking its keys",
         [&](ClientConnectionPool& pool) {
             PostSpool spool;
             spooled(spool);
             int keys = 0;
             postTables(&pool, "HOTEL1", spool, [&](const InsertedKey&) { ++keys; });
             EXPECT_EQ(keys, 15);
         },
         false},
    };
    for (const char* format : {"STANDARD", "HTTP"})
        for (const Request& r : requests) {
            SCOPED_TRACE(std::string(format) + ", " + r.what);
            ClientConnectionPool pool(std::make_shared<TcpTransport>(loopback(server.port(), format)));
            const auto served = [&](int ms) {
                making = ms;
                try {
                    r.make(pool);
                } catch (const std::exception& e) {
                    ADD_FAILURE() << e.what();
                }
            };
            served(250);
            // Made while the server drops the connection kept from the first, idle past its second.
            if (r.again) served(1200);
        }
    const RecordSet rows = Database(f.databaseFolder("HOTEL1")).query("select count(*) from NOTES");
    EXPECT_EQ(rows.rows.value(0, 0).toInt(), 2 * (3 + 3 + 2 + 15 + 15));
}

}  // namespace
}  // namespace sql

namespace sql {
namespace {

TEST(QueryServerTest, StoppingInterruptsRunningStatements) {
    ServiceFixture f;
    QueryServerOptions o;
    o.root = f.root();
    o.port = 0;
    auto server = std::make_unique<QueryServer>(o);
    server->start();
    ClientConnectionPool pool(std::make_shared<TcpTransport>(loopback(server->port())));
    auto slow = slowStatement(pool, 600000);
    ASSERT_TRUE(testing::eventually([&] { return server->stats().requestsRunning == 1; }));
    auto start = std::chrono::steady_clock::now();
    server.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(slow.wait_for(5s), std::future_status::ready);
}

}  // namespace
}  // namespace sql
