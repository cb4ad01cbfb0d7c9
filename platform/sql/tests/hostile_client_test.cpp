// The query server under clients that hold connections, declare huge
// requests or walk away from statements: other clients still get answers and
// the server keeps its memory and threads.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <functional>
#include <future>
#include <cmath>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/testing/child_process.h"
#include "platform/sql/byte_budget.h"
#include "platform/sql/client_query.h"
#include "platform/sql/errors.h"
#include "platform/sql/net.h"
#include "platform/sql/tcp_transport.h"
#include "platform/sql/tests/post_fixture.h"
#include "platform/sql/tests/file_size_limit.h"
#include "platform/sql/tests/service_fixture.h"
#include "platform/sql/wire.h"

namespace sql {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char* kEndless = "with recursive c(n) as (select 1 union all select n + 1 from c) select count(*) as n from c";

Deadline soon() { return Clock::now() + 5s; }

// A request as its format carries it, with a checksum in STANDARD: made
// before the socket it goes over connects, as every client's is (the server
// drops a connection whose request has not begun within its handshake time).
std::string messageOf(const QueryRequest& r, StreamFormat format = StreamFormat::Standard) {
    const std::string body = encodeRequest(r);
    if (format == StreamFormat::Http)
        return "POST / HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    std::string frame("KMQ1\1\0\0\0", 8);
    for (int k = 0; k < 8; ++k) frame.push_back(static_cast<char>((body.size() >> (8 * k)) & 0xff));
    const auto crc = static_cast<uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    for (int k = 0; k < 4; ++k) frame.push_back(static_cast<char>((crc >> (8 * k)) & 0xff));
    return frame + body;
}

// One request (made by messageOf) and its answer over a socket of the test's own.
QueryResponse exchange(Socket& s, const std::string& message, StreamFormat format = StreamFormat::Standard) {
    s.write(message, soon());
    BufferedReader in(s);
    IncomingRows earlier;
    std::string answer = receiveResponseMessage(in, format, true, soon(), &earlier);
    return decodeResponse(std::move(answer), std::move(earlier.rows));
}

class HostileClients : public ::testing::Test {
protected:
    void start(QueryServerOptions o) {
        o.root = fixture.root();
        o.port = 0;
        server = std::make_unique<QueryServer>(o);
        server->start();
    }
    Socket connect() { return Socket::connectTo("127.0.0.1", server->port(), soon()); }
    // Whether `count` requests have run to their end, none running (in time for a sanitizer build on a
    // loaded machine; a second or two otherwise).
    bool statementsDone(size_t count) {
        return testing::eventually(
            [&] { return server->stats().requestsRun == count && server->stats().requestsRunning == 0; }, 120s);
    }
    // Many more sockets than the server keeps, each sending one of `starts` and
    // never reading, opened again and again while `ask` runs real requests.
    // The flood goes three rounds over its sockets, and on until `ask` has
    // asked `asks` times; each ask sees the flood at work. Gives how many
    // were sent.
    int whileFlooded(const std::vector<std::string>& starts, int asks, const std::function<void(int)>& ask) {
        constexpr size_t kSockets = 300;
        std::atomic<int> asked{0}, sent{0};
        std::atomic<bool> over{false};
        std::thread flood([&] {
            std::vector<Socket> sockets(kSockets);
            // At most 200 rounds, so a stuck client cannot keep it going.
            for (int round = 0; round < 200 && (round < 3 || asked < asks); ++round)
                for (size_t i = 0; i < sockets.size(); ++i) {
                    try {
                        sockets[i] = connect();
                        sockets[i].write(starts[i % starts.size()], soon());
                        ++sent;
                    } catch (const SqlError&) {
                    }
                    std::this_thread::sleep_for(1ms);  // a pace, not an order
                }
            over = true;
        });
        // Every socket has been opened once before the first ask.
        EXPECT_TRUE(testing::eventually([&] { return sent >= static_cast<int>(kSockets) || over; }));
        for (; !over; ++asked) ask(asked);
        flood.join();
        EXPECT_GE(asked.load(), asks) << "the flood ended before the real requests were asked";
        return sent;
    }
    QueryRequest request(std::string statement, std::string secret = {}) const {
        QueryRequest r;
        r.database = "HOTEL1";
        r.secret = std::move(secret);
        r.statement = std::move(statement);
        return r;
    }
    std::string firstName(const std::string& secret = {}, std::string format = "STANDARD") {
        TcpSettings t;
        t.port = server->port();
        t.streamFormat = std::move(format);
        t.secret = secret;
        t.connectTimeout = 3;
        t.requestTimeout = 5;
        t.maxRetries = 1;
        ClientConnectionPool pool(std::make_shared<TcpTransport>(t));
        ClientQuery q(&pool);
        q.setRequestDatabase("HOTEL1");
        q.setQuery("select * from USERS order by NAME");
        q.open();
        return q.fieldByName("NAME").asString();
    }

    testing::ServiceFixture fixture;
    std::unique_ptr<QueryServer> server;
};

int64_t residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
    return 0;
}

TEST_F(HostileClients, SilentSocketsLockNobodyOutAndAPooledConnectionStays) {
    QueryServerOptions o;
    o.maxConnections = 64;  // the silent sockets take every connection
    o.handshakeTimeout = 1000ms;
    start(o);
    const std::string first = messageOf(request("select 1 as n")), second = messageOf(request("select 2 as n"));
    Socket pooled = connect();
    ASSERT_EQ(exchange(pooled, first).status, QueryResponse::Status::Ok);

    std::vector<Socket> silent;
    for (int i = 0; i < 64; ++i) silent.push_back(connect());
    auto began = Clock::now();
    EXPECT_EQ(firstName(), "Ann Admin");
    EXPECT_LT(Clock::now() - began, 4s);

    // Once the silent sockets are dropped (told the server is busy when one
    // made room, or at the handshake time-out), the authenticated connection,
    // as idle as they, still serves.
    char b[256];
    while (silent.front().readSome(b, sizeof b, soon()) > 0) {
    }
    EXPECT_EQ(exchange(pooled, second).status, QueryResponse::Status::Ok);
}

// The head of a STANDARD frame declaring `length` bytes, without a checksum.
std::string frameHead(uint64_t length) {
    std::string f("KMQ1\0\0\0\0", 8);
    for (int k = 0; k < 8; ++k) f.push_back(static_cast<char>((length >> (8 * k)) & 0xff));
    return f + std::string(4, '\0');
}

std::string httpHead(uint64_t length) {
    return "POST / HTTP/1.1\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

// Short header lines that make up exactly `bytes` bytes (at least 10).
std::string padding(size_t bytes) {
    std::string lines;
    while (bytes - lines.size() > 110) lines += "X-Pad: " + std::string(91, 'p') + "\r\n";
    return lines + "X-Pad: " + std::string(bytes - lines.size() - 9, 'q') + "\r\n";
}

// Starts of requests that stop short of what the server reads before it
// admits a connection: its format mark, sizes and screened start.
std::vector<std::string> unfinishedStarts() {
    QueryRequest r;
    r.database = "HOTEL1";
    r.statement = "select 1";
    const std::string body = encodeRequest(r);
    const std::string frame = frameHead(body.size());
    const std::string http = httpHead(body.size());
    return {"",
            "K",
            frame.substr(0, 12),
            frame,
            frame + body.substr(0, body.size() - 1),
            "POST / HTTP/1.1\r\nContent-Len",
            http + body.substr(0, 5)};
}

// The largest request in the cases below.
constexpr uint64_t kMostBytes = 1 << 20;

struct StartCase {
    std::string bytes;
    RequestStart is;
    std::optional<std::string> sees = {};  // what the screen sees at admission
    std::string answer = {};               // refused: the HTTP status, or the start of the reason
};

constexpr const char* kBadRequest = "400 Bad Request";

// First bytes of connections and what the server makes of them.
std::vector<StartCase> startCases() {
    using enum RequestStart;
    using namespace std::string_literals;
    const auto frame = frameHead;
    const std::string screened(kScreenedBytes, 'x');
    const std::string longHead = "POST / HTTP/1.1\r\n" + std::string(kRequestStartHead, 'y');
    const std::string line = "POST / HTTP/1.1\r\n";
    return {
        {frame(10) + "0123456789", Whole, "0123456789"},
        {frame(10000) + screened, Screened, screened},
        {frame(10000) + screened.substr(1), Partial},
        {frame(kMostBytes + 1), Refused, {}, "Request too large"},  // before any body
        {"POST / HTTP/1.1\nContent-Length: 3\n\nabc", Whole, "abc"},
        {"POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nab", Partial},
        {httpHead(900) + screened, Whole, screened.substr(0, 900)},
        {"POST / HTTP/1.1\r\nHost: h\r\n\r\n", Refused, {}, "411 Length Required"},
        // A body is framed by its length alone: a chunked one needs a length instead, any
        // other coding is refused, never framed by the length beside it.
        {line + "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\nabc", Refused, {}, "411 Length Required"},
        {line + "Transfer-Encoding: gzip\r\nContent-Length: 3\r\n\r\nabc", Refused, {}, kBadRequest},
        {line + "Content-Length: 3\r\nTransfer-Encoding: identity\r\n\r\nabc", Refused, {}, kBadRequest},
        {httpHead(kMostBytes + 1), Refused, {}, "413 Payload Too Large"},
        // A length given twice alike is taken; HTTP refuses any other form, which a
        // proxy in front could read otherwise.
        {line + "Content-Length: 3\r\nContent-Length: 3\r\n\r\nabc", Whole, "abc"},
        {line + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", Refused, {}, kBadRequest},
        {line + "Content-Length: +3\r\n\r\nabc", Refused, {}, kBadRequest},
        {line + "Content-Length: 3, 3\r\n\r\nabc", Refused, {}, kBadRequest},
        {line + "Content-Length: x\r\n", Refused, {}, kBadRequest},
        {line + "Content-Length : 3\r\n\r\nabc", Refused, {}, kBadRequest},
        {line + " Content-Length: 3\r\n\r\nabc", Refused, {}, kBadRequest},
        {line + "Host: a\0b\r\nContent-Length: 3\r\n\r\nabc"s, Refused, {}, kBadRequest},
        {"POST\r\nContent-Length: 3\r\n\r\nabc", Refused, {}, kBadRequest},
        {"POST /\r\nContent-Length: 3\r\n\r\nabc", Refused, {}, kBadRequest},
        {"POST  / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", Refused, {}, kBadRequest},
        {"POST / HTTP/1.1 x\r\nContent-Length: 3\r\n\r\nabc", Refused, {}, kBadRequest},
        // A head that does not end within its limit, in one line or in many short ones.
        {longHead, Refused, {}, "431 Request Header Fields Too Large"},
        {longHead.substr(0, kRequestStartHead - 1), Partial},
        {line + padding(kRequestStartHead), Refused, {}, "431 Request Header Fields Too Large"},
        // A head that ends exactly at its limit is in; one byte longer, it is not.
        {line + padding(kRequestStartHead - 17 - 19 - 2) + "Content-Length: 4\r\n\r\nabcd", Whole, "abcd"},
        {line + padding(kRequestStartHead - 17 - 19 - 1) + "Content-Length: 4\r\n\r\nabcd", Refused, {},
         "431 Request Header Fields Too Large"},
        {"GET / HTTP/1.1\r\n", Refused, {}, "405 Method Not Allowed"},
        {"POSTED / HTTP/1.1\r\n", Refused, {}, "405 Method Not Allowed"},
        {"\x7f\x7f\x7f\x7f", Refused, {}, ""},  // neither format: dropped unanswered
        {"\x7f\x7f\x7f", Partial},
    };
}

TEST(RequestStartTest, AConnectionIsAdmittedOnceItsRequestsStartIsIn) {
    for (const auto& start : unfinishedStarts())
        EXPECT_EQ(requestStart(start, kMostBytes).start, RequestStart::Partial) << start;
    for (const auto& c : startCases()) {
        SCOPED_TRACE(c.bytes.substr(0, 60));
        const FirstRequest first = requestStart(c.bytes, kMostBytes);
        EXPECT_EQ(first.start, c.is);
        ASSERT_EQ(first.screened.has_value(), c.sees.has_value());
        EXPECT_EQ(first.httpStatus.empty() ? first.reason.substr(0, c.answer.size()) : first.httpStatus, c.answer);
        if (!c.sees) continue;
        EXPECT_EQ(first.screened->payload, *c.sees);
        EXPECT_EQ(first.screened->format, c.bytes[0] == 'P' ? StreamFormat::Http : StreamFormat::Standard);
    }
}

TEST_F(HostileClients, AKeptConnectionsLaterHeadsAreHeldToTheSameForm) {
    start({});
    const std::string selectOne = messageOf(request("select 1 as n"), StreamFormat::Http);
    for (const auto& c : startCases()) {
        if (c.answer != kBadRequest) continue;
        SCOPED_TRACE(c.bytes.substr(0, 60));
        Socket s = connect();
        ASSERT_EQ(exchange(s, selectOne, StreamFormat::Http).status, QueryResponse::Status::Ok);
        s.write(c.bytes, soon());
        BufferedReader in(s);
        EXPECT_EQ(in.readLine(200, soon()), "HTTP/1.1 400 Bad Request");
    }
}

// Two ends of a connection, without the network.
std::pair<Socket, Socket> socketPair() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) throw std::runtime_error("no socket pair");
    return {Socket(ends[0]), Socket(ends[1])};
}

// Reads the requests `send` writes to the other end, as a serving thread
// does; `each` sees each one and the reader after it.
void readRequests(int count, const std::function<void(Socket&)>& send, const RequestLimits& limits,
                  const std::function<void(const IncomingMessage&, const BufferedReader&)>& each) {
    auto [client, server] = socketPair();
    std::thread sender([&, &client = client] {
        try {
            send(client);
        } catch (const SqlError&) {
            // The reader stopped early: its failure is reported there.
        }
    });
    struct Joined {
        std::thread& sender;
        Socket& server;
        ~Joined() {
            server.shutdownBoth();
            sender.join();
        }
    } joined{sender, server};
    BufferedReader in(server);
    for (int i = 0; i < count; ++i) {
        std::optional<IncomingMessage> msg = receiveRequestMessage(server, in, limits, {});
        ASSERT_TRUE(msg);
        each(*msg, in);
    }
}

RequestLimits aMinute() {
    RequestLimits limits;
    limits.firstByte = limits.screened = Clock::now() + 60s;
    limits.readTimeout = 60s;
    limits.maxBytes = uint64_t{1} << 30;
    return limits;
}

TEST(ConnectionReader, PipelinedRequestsLeaveItsBufferFlat) {
    // Requests of exactly one read's 16,384 bytes, a long header line and a short
    // body each, after a short one, sent in writes of another size: reads of the
    // socket end where the writes do, hardly ever where a request does.
    const std::string tail = "\r\nContent-Length: 10\r\n\r\n0123456789";
    const std::string lead = "POST / HTTP/1.1\r\nX-Pad: ";
    const std::string request = lead + std::string(16384 - lead.size() - tail.size(), 'p') + tail;
    constexpr int kRequests = 3000;
    constexpr size_t kWrite = 10007;
    size_t most = 0;
    readRequests(
        kRequests + 1,
        [&](Socket& client) {
            std::string unsent = httpHead(3) + "abc";
            for (int i = 0; i < kRequests; ++i) {
                unsent += request;
                for (; unsent.size() >= kWrite; unsent.erase(0, kWrite))
                    client.write(std::string_view(unsent).substr(0, kWrite), Clock::now() + 60s);
            }
            client.write(unsent, Clock::now() + 60s);
        },
        aMinute(), [&](const IncomingMessage&, const BufferedReader& in) { most = std::max(most, in.heldBytes()); });
    // What the reader holds stays within a few reads, however many requests came.
    EXPECT_LE(most, 4 * 16384u);
}

TEST(ConnectionReader, ARequestsRoomCountsWhatItsBufferHolds) {
    for (const uint64_t length : {uint64_t{16385}, uint64_t{200001}, uint64_t{1000000}}) {
        SCOPED_TRACE(length);
        ByteBudget budget(uint64_t{1} << 30);
        const std::atomic<bool> never{false};
        uint64_t most = 0;
        {
            ByteLease lease(budget, never);
            RequestLimits limits = aMinute();
            limits.room = [&](uint64_t bytes) {
                most = std::max(most, bytes);
                return lease.hold(bytes, Clock::now() + 60s);
            };
            const std::string sent = frameHead(length) + std::string(length, 'x');
            readRequests(
                1, [&](Socket& client) { client.write(sent, Clock::now() + 60s); }, limits,
                [&](const IncomingMessage& msg, const BufferedReader&) {
                    ASSERT_EQ(msg.payload.size(), length);
                    // Counted: what its buffer holds, and both buffers while the bytes moved to a larger one.
                    EXPECT_EQ(budget.held(), msg.payload.capacity());
                    EXPECT_GT(most, msg.payload.capacity());
                });
        }
        EXPECT_EQ(budget.held(), 0u);
    }
}

TEST_F(HostileClients, SocketsThatReconnectWithUnfinishedRequestsPushNoClientOut) {
    QueryServerOptions o;
    o.maxConnections = 32;
    o.maxWaiting = 4;
    o.handshakeTimeout = 1000ms;
    start(o);
    const std::string first = messageOf(request("select 1 as n")), second = messageOf(request("select 2 as n"));
    Socket pooled = connect();  // admitted before the flood: never dropped to make room
    ASSERT_EQ(exchange(pooled, first).status, QueryResponse::Status::Ok);
    // Far more sockets than connections, queue and refusals together, each
    // sending the start of a request but never all of it and opened again
    // every few hundred milliseconds, while real clients come and go.
    const int floods = whileFlooded(unfinishedStarts(), 6, [&](int asked) {
        // Nothing is running: none is told the server is busy, none waits past its 5 s.
        const char* format = asked % 2 ? "HTTP" : "STANDARD";
        try {
            EXPECT_EQ(firstName({}, format), "Ann Admin");
        } catch (const SqlError& e) {
            ADD_FAILURE() << format << ": " << e.what();
        }
    });
    EXPECT_GT(floods, 600) << "the flood outnumbered the connections many times over";
    EXPECT_EQ(exchange(pooled, second).status, QueryResponse::Status::Ok);
}

TEST_F(HostileClients, WrongSecretsAreRefusedBeforeTheyTakeAConnection) {
    std::atomic<int> refusals{0};
    QueryServerOptions o;
    o.secret = "s3cret";
    o.maxConnections = 32;
    o.maxWaiting = 4;
    o.refusalSent = [&] { ++refusals; };
    start(o);
    // Requests with a wrong secret, whole or their screened start only, in both
    // formats; each socket stays open without reading until it is opened again.
    const std::string whole = encodeRequest(request("select 1", "wrong"));
    const std::string longer = encodeRequest(request(std::string(3 * kScreenedBytes, ' ') + "select 1", "wrong"));
    const std::string starts[] = {frameHead(whole.size()) + whole, httpHead(whole.size()) + whole,
                                  frameHead(longer.size()) + longer.substr(0, kScreenedBytes),
                                  httpHead(longer.size()) + longer.substr(0, kScreenedBytes)};
    const int floods = whileFlooded({std::begin(starts), std::end(starts)}, 6, [&](int asked) {
        // None is told the server is busy; a wrong secret still hears why it is refused.
        const char* format = asked % 2 ? "HTTP" : "STANDARD";
        try {
            EXPECT_EQ(firstName("s3cret", format), "Ann Admin");
        } catch (const SqlError& e) {
            ADD_FAILURE() << format << ": " << e.what();
        }
        try {
            firstName("wrong", format);
            ADD_FAILURE() << format << ": a wrong secret was let in";
        } catch (const AccessError& e) {
            EXPECT_NE(std::string(e.what()).find("not the server's"), std::string::npos) << e.what();
        }
    });
    EXPECT_GT(floods, 600) << "the flood outnumbered the connections many times over";

    // A client refused while it still sends a long request reads the refusal,
    // not a reset, however long the rest takes it. Its request is made before it
    // connects: a connection that sends nothing for the handshake's time is dropped.
    const std::string body = encodeRequest(request(std::string(16 << 20, ' ') + "select 1", "wrong"));
    Socket s = connect();
    const int before = refusals;
    s.write(frameHead(body.size()) + body.substr(0, kScreenedBytes), soon());
    // Behind the flood's last connections, however slowly the server takes them.
    ASSERT_TRUE(testing::eventually([&] { return refusals > before; }, 60s));
    s.write(std::string_view(body).substr(kScreenedBytes), Clock::now() + 60s);
    BufferedReader in(s);
    QueryResponse r = decodeResponse(receiveResponseMessage(in, StreamFormat::Standard, true, soon()));
    EXPECT_EQ(r.status, QueryResponse::Status::Unauthorized);
    EXPECT_NE(r.message.find("not the server's"), std::string::npos) << r.message;
}

TEST_F(HostileClients, AWrongSecretSentSlowlyStillReadsItsRefusal) {
    std::atomic<int> refusals{0};
    QueryServerOptions o;
    o.secret = "s3cret";
    o.refusalSent = [&] { ++refusals; };
    start(o);
    // Refused at its start, on a connection's first request (before admission)
    // or a later one, in both formats, each sends the rest of its long request
    // in small writes for longer than the server once drained a refused client.
    const std::string body = encodeRequest(request(std::string(200000, ' ') + "select 1", "wrong"));
    struct Case {
        StreamFormat format;
        bool later;
    };
    const Case cases[] = {{StreamFormat::Standard, false},
                          {StreamFormat::Http, false},
                          {StreamFormat::Standard, true},
                          {StreamFormat::Http, true}};
    std::vector<Socket> sockets;
    for (const Case& c : cases) {
        const std::string first = messageOf(request("select 1", "s3cret"), c.format);
        sockets.push_back(connect());
        if (c.later) {
            ASSERT_EQ(exchange(sockets.back(), first, c.format).status, QueryResponse::Status::Ok);
        }
        const std::string head = c.format == StreamFormat::Http ? httpHead(body.size()) : frameHead(body.size());
        sockets.back().write(head + body.substr(0, kScreenedBytes), soon());
    }
    ASSERT_TRUE(testing::eventually([&] { return refusals == static_cast<int>(std::size(cases)); }));
    std::vector<std::future<std::string>> said;
    for (size_t i = 0; i < std::size(cases); ++i)
        said.push_back(std::async(std::launch::async, [&, i]() -> std::string {
            try {
                constexpr size_t kWrite = 16384;
                for (size_t at = kScreenedBytes; at < body.size(); at += kWrite) {
                    sockets[i].write(std::string_view(body).substr(at, kWrite), soon());
                    std::this_thread::sleep_for(125ms);
                }
                BufferedReader in(sockets[i]);
                return decodeResponse(receiveResponseMessage(in, cases[i].format, true, soon())).message;
            } catch (const SqlError& e) {
                return std::string("no answer: ") + e.what();
            }
        }));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string message = said[i].get();
        EXPECT_EQ(message.rfind("Access denied", 0), 0u) << "case " << i << ": " << message;
    }
}

TEST_F(HostileClients, AClientThatExpects100ContinueIsAskedForItsBodyOnceItsHeadPasses) {
    start({});
    const std::string body = encodeRequest(request("select 1 as n"));
    const std::string selectOne = messageOf(request("select 1 as n"), StreamFormat::Http);
    const std::string expect = "POST / HTTP/1.1\r\nExpect: 100-continue\r\n";
    const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
    struct Case {
        std::string head;
        std::string answer;  // before the body
    };
    const Case cases[] = {
        {expect + length + "\r\n", "HTTP/1.1 100 Continue"},
        // A refused head hears its refusal instead.
        {expect + "Content-Length: 99999999999\r\n\r\n", "HTTP/1.1 413 Payload Too Large"},
        {expect + "Transfer-Encoding: chunked\r\n\r\n", "HTTP/1.1 411 Length Required"},
        {expect + "Transfer-Encoding: gzip\r\n" + length + "\r\n", "HTTP/1.1 400 Bad Request"},
    };
    for (const bool later : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE((later ? "a later request: " : "") + c.head);
            Socket s = connect();
            if (later) {
                ASSERT_EQ(exchange(s, selectOne, StreamFormat::Http).status, QueryResponse::Status::Ok);
            }
            s.write(c.head, soon());
            BufferedReader in(s);
            EXPECT_EQ(in.readLine(200, soon()), c.answer);
            if (c.answer != "HTTP/1.1 100 Continue") continue;
            EXPECT_EQ(in.readLine(200, soon()), "");
            s.write(body, soon());
            EXPECT_EQ(in.readLine(200, soon()), "HTTP/1.1 200 OK");
        }
}

TEST_F(HostileClients, BeyondTheLimitsClientsAreToldTheServerIsBusy) {
    // The message gives what really runs, not the limit.
    auto expectBusy = [&](const char* format, const std::string& says) {
        try {
            firstName({}, format);
            ADD_FAILURE() << format;
        } catch (const AccessError& e) {
            EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
        }
    };
    // Every connection taken and no room to wait: answered at once.
    QueryServerOptions o;
    o.maxConnections = 1;
    o.maxWaiting = 0;
    start(o);
    {
        // A pooled connection holds the one connection, running nothing.
        const std::string selectOne = messageOf(request("select 1 as n"));
        Socket holder = connect();
        ASSERT_EQ(exchange(holder, selectOne).status, QueryResponse::Status::Ok);
        for (const char* format : {"STANDARD", "HTTP"})
            expectBusy(format, "busy (0 requests running, 1 connection open)");
    }
    // The one running slot held by a long statement: a request waits its turn, then hears the same.
    o = {};
    o.maxClients = 1;
    o.waitTimeout = 1s;
    start(o);
    const std::string endless = messageOf(request(kEndless));
    Socket slow = connect();
    slow.write(endless, soon());
    ASSERT_TRUE(testing::eventually([&] { return server->stats().requestsRunning == 1; }));
    expectBusy("STANDARD", "busy (1 request running, 2 connections open)");
}

TEST_F(HostileClients, AClientRefusedWhileStillSendingReadsItsAnswerAfterSendingAll) {
    // Refused with no room to wait, and after waiting its turn too long: the client
    // sends its whole request before it reads, and reads the answer, not a reset.
    struct Case {
        const char* name;
        int maxWaiting;
    };
    for (const Case c : {Case{"no room to wait", 0}, Case{"waited too long", 1}}) {
        SCOPED_TRACE(c.name);
        QueryServerOptions o;
        o.maxConnections = 1;
        o.maxWaiting = c.maxWaiting;
        o.waitTimeout = 1s;
        o.maxStatementBytes = o.maxRequestBytes = 32 << 20;
        start(o);
        const std::string selectOne = messageOf(request("select 1 as n"));
        Socket holder = connect();
        ASSERT_EQ(sql::exchange(holder, selectOne).status, QueryResponse::Status::Ok);
        const std::string large = messageOf(request(std::string(16 << 20, ' ') + "select 1 as n"));
        Socket s = connect();
        QueryResponse r;
        ASSERT_NO_THROW(r = sql::exchange(s, large));
        EXPECT_EQ(r.status, QueryResponse::Status::Refused);
        EXPECT_NE(r.message.find("busy"), std::string::npos) << r.message;
    }
}

TEST_F(HostileClients, HugeDeclaredLengthsCostNoMemoryBeforeTheSecret) {
    QueryServerOptions o;
    o.secret = "s3cret";
    start(o);
    const int64_t before = residentKb();
    std::vector<Socket> sockets;
    for (int i = 0; i < 8; ++i) {
        // A frame declaring 250 MB, then the start of a request without the secret.
        const std::string frame = frameHead(uint64_t{250} << 20);
        std::string body = encodeRequest(request("select 1"));
        body.resize(kScreenedBytes, 'x');  // all the server reads before it refuses
        sockets.push_back(connect());
        sockets.back().write(frame + body, soon());
    }
    for (auto& s : sockets) {
        BufferedReader in(s);
        QueryResponse r = decodeResponse(receiveResponseMessage(in, StreamFormat::Standard, true, soon()));
        EXPECT_EQ(r.status, QueryResponse::Status::Unauthorized);
        EXPECT_NE(r.message.find("none was sent"), std::string::npos) << r.message;
    }
    EXPECT_LT(residentKb() - before, 16 * 1024);

    // With the secret, a statement request is still held to a statement's size.
    const std::string tooLong = messageOf(request(std::string(2 << 20, ' ') + "select 1", "s3cret"));
    Socket s = connect();
    QueryResponse r = exchange(s, tooLong);
    EXPECT_EQ(r.status, QueryResponse::Status::Refused);
    EXPECT_NE(r.message.find("too large"), std::string::npos) << r.message;
    EXPECT_EQ(firstName("s3cret"), "Ann Admin");
}

// Short header lines past the head's limit, the head never ended.
std::string endlessHead() { return "POST / HTTP/1.1\r\n" + padding(kRequestStartHead); }

TEST_F(HostileClients, HeadsPastTheLimitAreRefusedBeforeAdmission) {
    for (const std::string secret : {"s3cret", ""}) {
        SCOPED_TRACE("secret '" + secret + "'");
        QueryServerOptions o;
        o.secret = secret;
        o.maxConnections = 8;
        o.maxWaiting = 2;
        o.handshakeTimeout = 60s;  // an admitted head would hold its connection past the test
        o.waitTimeout = 1s;
        start(o);
        // Three times as many as the server admits, each answered and left open.
        std::vector<Socket> heads;
        for (int i = 0; i < 3 * o.maxConnections; ++i) {
            heads.push_back(connect());
            heads.back().write(endlessHead(), soon());
            BufferedReader in(heads.back());
            ASSERT_EQ(in.readLine(200, soon()), "HTTP/1.1 431 Request Header Fields Too Large");
        }
        EXPECT_EQ(server->stats().connectionsAdmitted, 0u);
        EXPECT_EQ(firstName(secret, "HTTP"), "Ann Admin");
        EXPECT_EQ(firstName(secret), "Ann Admin");
    }
}

TEST_F(HostileClients, ARequestsRoomGrowsWithWhatArrives) {
    QueryServerOptions o;
    o.secret = "s3cret";
    start(o);
    // Admitted clients that declare a statement of almost 1 MB and send 8 KB of it.
    const std::string body = encodeRequest(request(std::string(1000000, ' ') + "select 1", "s3cret"));
    constexpr uint64_t kClients = 16, kSent = 8192;
    std::vector<Socket> stalled;
    for (uint64_t i = 0; i < kClients; ++i) {
        stalled.push_back(connect());
        stalled.back().write(frameHead(body.size()) + body.substr(0, kSent), soon());
    }
    ASSERT_TRUE(testing::eventually([&] { return server->stats().requestBytesHeld >= kClients * kSent; }))
        << server->stats().requestBytesHeld;
    // Room for what came (at most twice over, and a first piece), not for what was declared.
    EXPECT_LE(server->stats().requestBytesHeld, kClients * (2 * kSent + 16384));
    stalled.clear();  // gone, they give their room back
    EXPECT_TRUE(testing::eventually([&] { return server->stats().requestBytesHeld == 0; }));
}

TEST_F(HostileClients, ARequestBeyondTheBytesHeldAtOnceIsRefusedUntilRoomComesFree) {
    QueryServerOptions o;
    o.maxStatementBytes = o.maxRequestBytes = 256 << 10;
    o.maxHeldRequestBytes = 0;  // as little as may be: twice the largest request
    o.waitTimeout = 1s;
    start(o);
    const QueryRequest big = request(std::string(200000, ' ') + "select 1 as n");
    const std::string body = encodeRequest(big), message = messageOf(big);
    Socket holder = connect();  // sends most of its request and stops
    holder.write(frameHead(body.size()) + body.substr(0, 190000), soon());
    ASSERT_TRUE(testing::eventually([&] { return server->stats().requestBytesHeld >= 190000; }));
    {
        Socket s = connect();
        QueryResponse r = exchange(s, message);
        EXPECT_EQ(r.status, QueryResponse::Status::Refused);
        EXPECT_NE(r.message.find("holds as many bytes of requests as it may (512 KB at once)"), std::string::npos)
            << r.message;
        EXPECT_NE(r.message.find("try again"), std::string::npos) << r.message;
    }
    holder = Socket();  // gone: its room comes free
    ASSERT_TRUE(testing::eventually([&] { return server->stats().requestBytesHeld == 0; }));
    Socket s = connect();
    EXPECT_EQ(exchange(s, message).status, QueryResponse::Status::Ok);
}

TEST_F(HostileClients, ALowOpenFileLimitServesAFairShareAndSaysSo) {
    // Pooled clients that stay open and idle, then clients that come and go.
    constexpr int kPooled = 40, kPassing = 20;
    const auto outcome = core::testing::underOpenFileLimit(1024, [&]() -> std::string {
        try {
            QueryServerOptions o;
            o.waitTimeout = 2s;
            start(o);
            const std::string selectOne = messageOf(request("select 1 as n"));
            std::vector<Socket> pooled;
            int served = 0;
            for (int i = 0; i < kPooled; ++i) {
                pooled.push_back(connect());
                served += exchange(pooled.back(), selectOne).status == QueryResponse::Status::Ok;
            }
            for (int i = 0; i < kPassing; ++i) served += firstName() == "Ann Admin";
            const std::string said = std::to_string(served) + "\n" +
                                     std::to_string(server->options().maxConnections) + "\n" + server->limitNote();
            server.reset();  // its threads end before the child does
            return said;
        } catch (const std::exception& e) {
            server.reset();
            return std::string("failed: ") + e.what();
        }
    });
    ASSERT_TRUE(outcome);
    std::istringstream lines(*outcome);
    int served = 0, allowed = 0;
    std::string note;
    lines >> served >> allowed;
    std::getline(lines >> std::ws, note);
    EXPECT_EQ(served, kPooled + kPassing) << *outcome;
    EXPECT_GE(allowed, 200) << *outcome;  // a fair share of the 1,024 asked for
    const std::string allows =
        "open-file limit of 1024 allows " + std::to_string(allowed) + " connections (1024 configured)";
    for (const std::string& says : {allows, std::string("ulimit -n"), std::string("LimitNOFILE=")})
        EXPECT_NE(note.find(says), std::string::npos) << note;
}

// Reads what the other end sends until it closes.
std::string readToEnd(int fd) {
    std::string all;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n > 0) all.append(buffer, static_cast<size_t>(n));
        else if (errno != EINTR) break;
    }
    return all;
}

// Runs a query server over the fixture's root in a child process that may
// have `files` files open, and `clients` in a process of their own, forked
// from it before the server's threads start (each fork from one thread, as
// the thread sanitizer asks; the clients need few files). `clients` gives one
// line per client and may call its `act` to run `act` beside the server.
// Gives the server's note on its limit, then the clients' lines.
std::vector<std::string> servedUnderFileLimit(
    const testing::ServiceFixture& fixture, uint64_t files, const std::function<void()>& act,
    const std::function<std::string(uint16_t port, const std::function<void()>& act)>& clients) {
    const uint16_t port = testing::closedPort();
    const auto outcome = core::testing::underOpenFileLimit(files, [&]() -> std::string {
        int toServer[2], toClients[2];
        if (::pipe(toServer) != 0 || ::pipe(toClients) != 0) return "no pipe";
        const pid_t clientsProcess = ::fork();
        if (clientsProcess < 0) return "no process for the clients";
        char b = 0;
        if (clientsProcess == 0) {
            ::close(toServer[0]);
            ::close(toClients[1]);
            if (::read(toClients[0], &b, 1) != 1) ::_exit(1);  // the server never came up
            const std::string said = "R" + clients(port, [&] {
                char c = 'A';
                if (::write(toServer[1], &c, 1) != 1 || ::read(toClients[0], &c, 1) != 1) ::_exit(1);
            });
            ::_exit(::write(toServer[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 1);
        }
        ::close(toServer[1]);
        ::close(toClients[0]);
        QueryServerOptions o;
        o.root = fixture.root();
        o.port = port;
        o.waitTimeout = 1s;
        QueryServer server(o);
        server.start();
        std::string said;
        for (b = 'S'; ::write(toClients[1], &b, 1) == 1 && ::read(toServer[0], &b, 1) == 1 && b == 'A'; b = 'D')
            act();
        if (b == 'R') said = readToEnd(toServer[0]);
        int status = 0;
        while (::waitpid(clientsProcess, &status, 0) < 0 && errno == EINTR) {
        }
        server.stop();  // its threads end before the child does
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) said += "\nthe clients' process failed";
        return server.limitNote() + "\n" + said;
    });
    std::vector<std::string> lines;
    std::istringstream text(outcome.value_or(""));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    if (lines.empty()) lines.emplace_back();
    return lines;
}

// The answer to a request on a connection of its own, or why there was none, on one line.
std::string answerOrFailure(uint16_t port, const QueryRequest& r, StreamFormat format,
                            std::chrono::milliseconds pause) {
    std::string said;
    try {
        const std::string message = messageOf(r, format);
        Socket s = Socket::connectTo("127.0.0.1", port, soon());
        std::this_thread::sleep_for(pause);
        const QueryResponse answer = exchange(s, message, format);
        said = answer.status == QueryResponse::Status::Ok ? "served" : answer.message;
    } catch (const std::exception& e) {
        said = std::string("no answer: ") + e.what();
    }
    std::replace(said.begin(), said.end(), '\n', ' ');
    return said + "\n";
}

TEST_F(HostileClients, UnderALowOpenFileLimitEveryClientIsAnswered) {
    // Rounds of clients at once, both formats; on a busy machine a client sends a moment after it connected.
    constexpr int kRounds = 3, kClients = 30;
    const auto lines = servedUnderFileLimit(fixture, 64, {}, [&](uint16_t port, auto&) {
        std::string said;
        for (int round = 0; round < kRounds; ++round) {
            std::vector<std::future<std::string>> clients;
            for (int i = 0; i < kClients; ++i)
                clients.push_back(std::async(std::launch::async, [&, i] {
                    return answerOrFailure(port, request("select * from USERS order by NAME"),
                                           i % 2 ? StreamFormat::Http : StreamFormat::Standard,
                                           std::chrono::milliseconds(20 + i % 5 * 20));
                }));
            for (auto& c : clients) said += c.get();
        }
        return said;
    });
    EXPECT_NE(lines[0].find("open-file limit of 64"), std::string::npos) << lines[0];
    int served = 0, busy = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        const bool told = lines[i].find("is busy (") != std::string::npos ||
                          lines[i].find("open-file limit (") != std::string::npos;
        if (lines[i] == "served") ++served;
        else if (told) ++busy;
        else ADD_FAILURE() << lines[i];
    }
    EXPECT_GT(served, 0);
    EXPECT_EQ(served + busy, kRounds * kClients);
}

TEST_F(HostileClients, WithEveryDescriptorTakenClientsAreToldSo) {
    constexpr int kClients = 6;
    const auto lines = servedUnderFileLimit(
        fixture, 64,
        [] {
            // Files the server does not know of take every descriptor left.
            while (::open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
            }
        },
        [&](uint16_t port, const std::function<void()>& takeEveryDescriptor) {
            std::string said;
            Socket pooled;  // open to the end: its descriptor in the server stays taken
            try {
                const std::string selectOne = messageOf(request("select 1 as n"));
                const std::string users = messageOf(request("select * from USERS"));
                pooled = Socket::connectTo("127.0.0.1", port, soon());
                said += exchange(pooled, selectOne).status == QueryResponse::Status::Ok ? "served\n" : "not served\n";
                takeEveryDescriptor();
                // A request of a connection already in has no descriptor for its
                // tables; new connections have none at all.
                said += exchange(pooled, users).message + "\n";
            } catch (const std::exception& e) {
                said += std::string("no answer: ") + e.what() + "\n";
            }
            std::vector<std::future<std::string>> clients;
            for (int i = 0; i < kClients; ++i)
                clients.push_back(std::async(std::launch::async, [&, i] {
                    return answerOrFailure(port, request("select 1 as n"),
                                           i % 2 ? StreamFormat::Http : StreamFormat::Standard, 0ms);
                }));
            for (auto& c : clients) said += c.get();
            return said;
        });
    ASSERT_EQ(lines.size(), 3u + kClients) << lines[0];
    EXPECT_EQ(lines[1], "served");
    for (size_t i = 2; i < lines.size(); ++i)
        EXPECT_NE(lines[i].find("open-file limit (64) allows; try again shortly"), std::string::npos) << lines[i];
}

// Under a low open-file limit (13 connections, 3 waiting), more clients than
// the server keeps connections for read their answers and then send on for
// seconds. Their connections end once their answers are in their systems,
// so real clients asking meanwhile are served (before: each lingered while
// its client sent, up to 5 s, and the real clients were told the server is
// busy).
TEST_F(HostileClients, ClientsSendingOnAfterTheirAnswersCostRealClientsNoTurn) {
    constexpr int kSendingOn = 16, kReal = 10;
    const auto lines = servedUnderFileLimit(fixture, 64, {}, [&](uint16_t port, auto&) {
        const std::string selectOne = messageOf(request("select 1 as n"));
        std::atomic<int> answered{0};
        std::vector<std::future<void>> sendingOn;
        for (int i = 0; i < kSendingOn; ++i)
            sendingOn.push_back(std::async(std::launch::async, [&] {
                try {
                    Socket s = Socket::connectTo("127.0.0.1", port, soon());
                    exchange(s, selectOne);
                    ++answered;
                    for (const auto until = Clock::now() + 4s; Clock::now() < until;) {
                        s.write("more", soon());
                        std::this_thread::sleep_for(50ms);
                    }
                } catch (const std::exception&) {
                    ++answered;  // refused, or its connection ended: it sends no more
                }
            }));
        std::string said;
        if (!testing::eventually([&] { return answered == kSendingOn; }, 3s)) said += "the clients sending on had no answers\n";
        for (int i = 0; i < kReal; ++i)
            said += answerOrFailure(port, request("select 1 as n"), i % 2 ? StreamFormat::Http : StreamFormat::Standard,
                                    50ms);
        for (auto& c : sendingOn) c.get();
        return said;
    });
    EXPECT_NE(lines[0].find("allows 13 connections"), std::string::npos) << lines[0];
    ASSERT_EQ(lines.size(), 1u + kReal) << lines.back();
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i], "served") << i;
}

// A database of twelve tables that a post changes at once (T1..T12, each
// holding "before"), and BIG, whose rows joined with T1's make an answer of
// about 8 MB: more than the sockets between a server and a client hold.
constexpr int kPostedTables = 12;
constexpr int64_t kBigRows = 40000;
constexpr const char* kBigAnswer = "select B.ID, B.TXT, T.V from BIG B, T1 T order by B.ID";

std::string bigText(int64_t id) { return std::string(200, static_cast<char>('a' + id % 26)) + std::to_string(id); }

void makeBigDatabase(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    testing::makeTables(folder, kPostedTables);
    Database db(folder);
    db.createTable("BIG", {{"ID", ds::FieldType::Integer}, {"TXT", ds::FieldType::String, 220}});
    auto rows = db.inserter("BIG", {"ID", "TXT"});
    for (int64_t id = 0; id < kBigRows; ++id) rows.add({Value(id), Value(bigText(id))});
    rows.commit();
}

// Whether an answer holds every row of kBigAnswer as it read before the post:
// empty when it does, else what differs.
std::string wholeBigAnswer(const QueryResponse& r) {
    if (r.status != QueryResponse::Status::Ok) return "failed: " + r.message;
    if (r.result.rows.size() != static_cast<size_t>(kBigRows)) return std::to_string(r.result.rows.size()) + " rows";
    for (size_t row = 0; row < r.result.rows.size(); ++row) {
        const auto id = static_cast<int64_t>(row);
        if (r.result.rows.value(row, 0).toInt() != id || r.result.rows.value(row, 1).toString() != bigText(id) ||
            r.result.rows.value(row, 2).toString() != "before")
            return "row " + std::to_string(row) + " differs";
    }
    return {};
}

enum class Wire { Standard, Http, Http10 };

StreamFormat formatOf(Wire wire) { return wire == Wire::Standard ? StreamFormat::Standard : StreamFormat::Http; }

// A request as a client on `wire` sends it.
std::string messageOn(Wire wire, const QueryRequest& r) {
    if (wire != Wire::Http10) return messageOf(r, formatOf(wire));
    const std::string body = encodeRequest(r);
    return "POST / HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A client that asks kBigAnswer of the database BIG and reads nothing of the
// answer until told to; its receiving buffer kept small.
class StalledReader {
public:
    StalledReader(uint16_t port, Wire wire, const char* statement = kBigAnswer) : wire_(wire) {
        QueryRequest r;
        r.database = "BIG";
        r.statement = statement;
        const std::string message = messageOn(wire, r);
        socket_ = Socket::connectTo("127.0.0.1", port, soon());
        const int small = 32768;
        ::setsockopt(socket_.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        socket_.write(message, soon());
    }
    // Shuts its sending side, as a client does that has sent all it will (`nc -N`).
    void shutSending() { ::shutdown(socket_.fd(), SHUT_WR); }
    QueryResponse read() {
        BufferedReader in(socket_);
        IncomingRows earlier;
        std::string answer = receiveResponseMessage(in, format(), true, Clock::now() + 60s, &earlier);
        return decodeResponse(std::move(answer), std::move(earlier.rows));
    }

private:
    StreamFormat format() const { return formatOf(wire_); }
    Wire wire_;
    Socket socket_;
};

TEST_F(HostileClients, AClientThatStopsReadingHoldsUpNoPostAndNoReader) {
    QueryServerOptions o;
    o.maxClients = 2;  // as many as the stalled readers
    start(o);
    const std::filesystem::path folder = fixture.databaseFolder("BIG");
    makeBigDatabase(folder);
    std::vector<StalledReader> stalled;
    for (const Wire wire : {Wire::Standard, Wire::Http}) stalled.emplace_back(server->port(), wire);
    // Their statements are done, their answers waiting, while they read nothing.
    ASSERT_TRUE(statementsDone(stalled.size())) << "the stalled readers' statements still run";

    // Posts over twelve tables, other readers of that database and of another
    // one go on as if they were not there.
    TcpSettings t;
    t.port = server->port();
    ClientConnectionPool pool(std::make_shared<TcpTransport>(t));
    const auto began = Clock::now();
    postTables(&pool, "BIG", testing::changeEveryTable(kPostedTables));
    EXPECT_EQ(testing::contents(folder, kPostedTables), testing::expected(kPostedTables, true));
    ClientQuery q(&pool);
    q.setRequestDatabase("BIG");
    q.setQuery("select count(*) as N from T1");
    q.open();
    EXPECT_EQ(q.fieldByName("N").asInteger(), 2);
    EXPECT_EQ(firstName(), "Ann Admin");
    EXPECT_LT(Clock::now() - began, 3s);

    // Back, each reads its whole answer as the database was when it asked.
    for (auto& reader : stalled) EXPECT_EQ(wholeBigAnswer(reader.read()), "");
    EXPECT_TRUE(testing::eventually([&] {
        return server->stats().answerBytesInMemory + server->stats().answerBytesInScratch == 0;
    }));
}

TEST_F(HostileClients, AnswersWaitingForTheirClientsStayWithinTheBytesHeld) {
    QueryServerOptions o;
    o.maxStatementBytes = o.maxRequestBytes = 256 << 10;
    o.maxHeldRequestBytes = 4 << 20;  // answers keep at most half of it in memory
    o.answerMemoryBytes = 1 << 20;
    o.rowPieceBytes = 256 << 10;
    start(o);
    makeBigDatabase(fixture.databaseFolder("BIG"));
    // Six answers of 8 MB each, over each wire, wait for clients that read nothing.
    std::vector<StalledReader> stalled;
    for (int i = 0; i < 6; ++i) stalled.emplace_back(server->port(), static_cast<Wire>(i % 3));
    ASSERT_TRUE(statementsDone(stalled.size())) << "the stalled readers' statements still run";
    const QueryServerStats held = server->stats();
    EXPECT_GE(held.answerBytesInMemory + held.answerBytesInScratch, 6 * (3u << 20));
    EXPECT_LE(held.answerBytesInMemory, 2u << 20);
    EXPECT_LE(held.requestBytesHeld, 4u << 20);
    // Requests still find room.
    EXPECT_EQ(firstName(), "Ann Admin");
    for (auto& reader : stalled) EXPECT_EQ(wholeBigAnswer(reader.read()), "");
    EXPECT_TRUE(testing::eventually([&] {
        const QueryServerStats now = server->stats();
        return now.answerBytesInMemory + now.answerBytesInScratch + now.requestBytesHeld == 0;
    }));
}

TEST_F(HostileClients, AStalledClientOfAStatementThatFailedHearsOnlyTheFailure) {
    QueryServerOptions o;
    o.maxResultBytes = 6 << 20;  // the big answer fails when most of it was read
    start(o);
    makeBigDatabase(fixture.databaseFolder("BIG"));
    std::vector<StalledReader> stalled;
    for (const Wire wire : {Wire::Standard, Wire::Http, Wire::Http10}) stalled.emplace_back(server->port(), wire);
    ASSERT_TRUE(statementsDone(stalled.size()));
    // What had not begun to go out is dropped: at most a piece of rows each still waits.
    const QueryServerStats held = server->stats();
    EXPECT_LE(held.answerBytesInMemory + held.answerBytesInScratch, 2 * (o.rowPieceBytes + 65536));
    for (auto& reader : stalled) {
        const QueryResponse r = reader.read();
        EXPECT_EQ(r.status, QueryResponse::Status::Failed);
        EXPECT_NE(r.message.find("larger than 6 MB"), std::string::npos) << r.message;
    }
}

using testing::FileSizeLimit;

TEST_F(HostileClients, AnAnswerThatFindsNoRoomIsRefusedInWordsNeverCut) {
    struct Case {
        const char* runsOut;
        uint64_t maxScratchBytes;
        std::optional<rlim_t> fileSize;  // every file's, while the answers are read
        bool folderRemoved;              // after the start
        QueryResponse::Status status;
        const char* says;
        const char* logged;
    };
    const Case cases[] = {
        {"the scratch bound", 1 << 20, std::nullopt, false, QueryResponse::Status::Refused,
         "The query server is busy: the answers and posts it keeps aside hold all the scratch space it may use (1 MB)",
         "an answer was refused as busy"},
        {"the scratch folder's room", uint64_t{1} << 30, 0, false, QueryResponse::Status::Failed,
         "cannot keep this answer while its client takes it: its scratch file cannot grow (File too large)",
         "an answer failed: its scratch file cannot grow"},
        {"the scratch folder", uint64_t{1} << 30, std::nullopt, true, QueryResponse::Status::Failed,
         "cannot keep this answer while its client takes it: no scratch file can be made (No such file or directory)",
         "an answer failed: no scratch file can be made"},
    };
    makeBigDatabase(fixture.databaseFolder("BIG"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runsOut);
        std::mutex logMutex;
        std::string log;
        QueryServerOptions o;
        o.answerMemoryBytes = 0;  // what waits goes to scratch, as when other answers hold the memory
        o.rowPieceBytes = 256 << 10;
        o.maxScratchBytes = c.maxScratchBytes;
        o.log = [&](const std::string& line) {
            std::lock_guard lock(logMutex);
            log += line + "\n";
        };
        testing::TempFolder scratch;
        o.scratchFolder = scratch.path();
        start(o);
        if (c.folderRemoved) std::filesystem::remove_all(scratch.path());
        std::optional<FileSizeLimit> full;
        if (c.fileSize) full.emplace(*c.fileSize);
        // Clients that read nothing while most of their 8 MB answers wait (read
        // in the table's order: the engine writes no file of its own for them).
        std::vector<StalledReader> stalled;
        for (const Wire wire : {Wire::Standard, Wire::Http, Wire::Http10})
            stalled.emplace_back(server->port(), wire, "select ID, TXT from BIG");
        ASSERT_TRUE(statementsDone(stalled.size()));
        full.reset();
        for (auto& reader : stalled) {
            SCOPED_TRACE("wire " + std::to_string(&reader - stalled.data()));
            QueryResponse r;
            ASSERT_NO_THROW(r = reader.read()) << "the answer was cut";
            EXPECT_EQ(r.status, c.status) << r.message;
            EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
        }
        std::lock_guard lock(logMutex);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_NE(log.find("(scratch folder " + server->options().scratchFolder.string() + ")"), std::string::npos)
            << log;
    }
}

TEST_F(HostileClients, AClientThatShutsItsSendingSideStillGetsItsWholeAnswer) {
    start({});
    makeBigDatabase(fixture.databaseFolder("BIG"));
    for (const Wire wire : {Wire::Standard, Wire::Http, Wire::Http10}) {
        StalledReader reader(server->port(), wire);
        reader.shutSending();
        EXPECT_EQ(wholeBigAnswer(reader.read()), "") << static_cast<int>(wire);
    }
}

TEST_F(HostileClients, AStatementStopsWhenItsClientLeaves) {
    QueryServerOptions o;
    o.maxClients = 1;
    start(o);
    for (const Wire wire : {Wire::Standard, Wire::Http, Wire::Http10}) {
        {
            const std::string endless = messageOn(wire, request(kEndless));
            Socket s = connect();
            s.write(endless, soon());
            ASSERT_TRUE(testing::eventually([&] { return server->stats().requestsRunning == 1; }));
        }  // gone mid-statement: its slot must come free
        auto began = Clock::now();
        EXPECT_EQ(firstName(), "Ann Admin");
        EXPECT_LT(Clock::now() - began, 3s);
    }
}

// A post waiting for the running slot whose client hangs up leaves the wait
// at once, on every wire, and is never applied, however soon the slot comes
// free (before: it waited on and was applied for a client that was gone).
TEST_F(HostileClients, APostWaitingForARunningSlotWhoseClientLeftIsNeverApplied) {
    QueryServerOptions o;
    o.maxClients = 1;
    start(o);
    const std::filesystem::path folder = fixture.databaseFolder("POSTS");
    std::filesystem::create_directories(folder);
    testing::makeTables(folder, 1);
    QueryRequest post;
    post.kind = QueryRequest::Kind::Post;
    post.database = "POSTS";
    post.table = testing::tableName(1);
    post.keyFields = {"ID"};
    post.changes.push_back({Change::Kind::Update, {"V"}, {Value("after")}, {Value(int64_t{1})}});
    for (const Wire wire : {Wire::Standard, Wire::Http, Wire::Http10}) {
        SCOPED_TRACE(static_cast<int>(wire));
        Database(folder).execute("update " + testing::tableName(1) + " set V = 'before'");
        std::optional<Socket> endless(connect());
        endless->write(messageOf(request(kEndless)), soon());
        ASSERT_TRUE(testing::eventually([&] { return server->stats().requestsRunning == 1; }));
        const uint64_t held = server->stats().requestBytesHeld;
        {
            Socket poster = connect();
            poster.write(messageOn(wire, post), soon());
            ASSERT_TRUE(testing::eventually([&] { return server->stats().requestBytesHeld > held; }));
        }  // gone while its post waits
        std::this_thread::sleep_for(1s);
        endless.reset();  // the slot comes free
        EXPECT_TRUE(testing::eventually([&] {
            return server->stats().requestsRunning == 0 && server->stats().requestBytesHeld == 0;
        }));
        EXPECT_EQ(testing::contents(folder, 1), testing::expected(1, false));
    }
}

// Values a program could not hold, or only as something else: a date past the
// year 9999 (its serial number past the whole numbers it is kept in), numbers
// beyond a whole-number field, serial numbers beyond any date. A text of a
// megabyte where a number or a date goes, or as a key no row has, is quoted
// by its start: the message is for a person, whatever the value's size.
TEST_F(HostileClients, AValueBeyondWhatTheProgramHoldsIsRefusedInWords) {
    start({});
    const std::filesystem::path folder = fixture.databaseFolder("VALUES");
    std::filesystem::create_directories(folder);
    Database(folder).createTable("KINDS", {{"ID", ds::FieldType::AutoInc},
                                           {"N", ds::FieldType::Integer},
                                           {"D", ds::FieldType::Date},
                                           {"T", ds::FieldType::Time},
                                           {"S", ds::FieldType::String, 20}});
    const std::string megabyte(1 << 20, '7');
    struct Case {
        const char* field;
        Value value;
        std::string says;
    };
    const Case cases[] = {
        {"N", Value(core::Date::fromDays(INT32_MAX)), "outside the years 1 to 9999"},
        {"D", Value(core::Date::fromDays(3'000'000)), "outside the years 1 to 9999"},
        {"T", Value(core::DateTime{core::Date::fromDays(INT32_MIN + 1), 0}), "outside the years 1 to 9999"},
        {"N", Value(1e300), "is not a whole number this field can hold"},
        {"N", Value("-1e19"), "is not a whole number this field can hold"},
        {"N", Value(std::nan("")), "is not a whole number this field can hold"},
        {"D", Value(int64_t{1} << 40), "is not a date"},
        {"D", Value(int64_t{INT32_MIN} + 5), "is not a date"},
        {"D", Value(-1e300), "is not a date"},
        {"N", Value(megabyte + "x"), "'" + megabyte.substr(0, 60) + "...' is not a whole number (field N)"},
        {"D", Value(megabyte), "'" + megabyte.substr(0, 60) + "...' is not a date (field D)"},
        {"S", Value(std::string(21, 's')), "'sssssssssssssssssssss' is 21 characters long, more than the 20 this field "
                                           "holds (field S)"},
        {"S", Value(megabyte), "'" + megabyte.substr(0, 60) + "...' is 1048576 characters long, more than the 20"},
        {"S", Value("\u00e9" + std::string(20, 'e')), "is 21 characters long"},
    };
    TcpSettings t;
    t.port = server->port();
    ClientConnectionPool pool(std::make_shared<TcpTransport>(t));
    const auto refusal = [&](bool remote, const std::string& table, const std::vector<std::string>& keys,
                             const std::vector<Change>& changes) -> std::string {
        try {
            if (remote) postTables(&pool, "VALUES", {{table, keys, changes}});
            else Database(folder).applyChanges(table, keys, changes);
            return "stored";
        } catch (const SqlError& e) {
            EXPECT_LT(std::string(e.what()).size(), size_t{1} << 10);
            return e.what();
        }
    };
    for (const bool remote : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(remote ? "over TCP: " : "in process: ") + c.field + " " +
                         std::to_string(&c - cases));
            const std::string said =
                refusal(remote, "KINDS", {"ID"}, {{Change::Kind::Insert, {c.field}, {c.value}, {}}});
            EXPECT_NE(said.find(c.says), std::string::npos) << said.substr(0, 200);
        }
        const std::string said =
            refusal(remote, "KINDS", {"S"}, {{Change::Kind::Update, {"N"}, {Value(int64_t{1})}, {Value(megabyte)}}});
        EXPECT_NE(said.find("No row has the key '" + megabyte.substr(0, 60) + "...'"), std::string::npos)
            << said.substr(0, 200);
    }
    EXPECT_EQ(Database(folder).query("select count(*) as N from KINDS").rows.value(0, 0).toInt(), 0);
    // Rows inserted in bulk are held to the same; twenty characters in more bytes fit.
    Database db(folder);
    EXPECT_THROW(db.inserter("KINDS", {"S"}).add({Value(std::string(21, 's'))}), SqlError);
    db.applyChanges("KINDS", {"ID"}, {{Change::Kind::Insert, {"S"}, {Value("\u00e9" + std::string(19, 'e'))}, {}}});
    EXPECT_EQ(db.query("select length(S) as N from KINDS").rows.value(0, 0).toInt(), 20);
}

TEST_F(HostileClients, TheServerLimitsTimeAndResultSize) {
    QueryServerOptions o;
    o.statementTimeout = 1s;
    o.maxResultBytes = 1 << 20;
    o.rowPieceBytes = 4096;  // the oversized result has gone out in part when it fails
    start(o);
    struct Case {
        std::string statement;
        QueryResponse::Status status;
        const char* says;
    };
    const Case cases[] = {
        {kEndless, QueryResponse::Status::TimedOut, "time-out after 1000 ms"},
        {std::string("#T 600000 ") + kEndless, QueryResponse::Status::TimedOut, "time-out after 1000 ms"},
        // Rows of 1 KB: past the size long before the time-out, also on a slow build.
        {"with recursive c(n) as (select 1 union all select n + 1 from c) select n, printf('%01000d', n) from c",
         QueryResponse::Status::Failed, "larger than 1 MB"},
        // One row past the size is held to it as many are.
        {"select printf('%02000000d', 1)", QueryResponse::Status::Failed, "larger than 1 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        const std::string message = messageOf(request(c.statement));
        Socket s = connect();
        auto began = Clock::now();
        QueryResponse r = exchange(s, message);
        EXPECT_LT(Clock::now() - began, 3s);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
    }
}

}  // namespace
}  // namespace sql
