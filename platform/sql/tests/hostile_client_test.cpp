// The query server under clients that hold connections, declare huge
// requests or walk away from statements: other clients still get answers and
// the server keeps its memory and threads.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

#include "platform/sql/client_query.h"
#include "platform/sql/errors.h"
#include "platform/sql/net.h"
#include "platform/sql/tcp_transport.h"
#include "platform/sql/tests/service_fixture.h"
#include "platform/sql/wire.h"

namespace sql {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char* kEndless = "with recursive c(n) as (select 1 union all select n + 1 from c) select count(*) as n from c";

class HostileClients : public ::testing::Test {
protected:
    void start(QueryServerOptions o) {
        o.root = fixture.root();
        o.port = 0;
        server = std::make_unique<QueryServer>(o);
        server->start();
    }
    Socket connect() { return Socket::connectTo("127.0.0.1", server->port(), soon()); }
    static Deadline soon() { return Clock::now() + 5s; }
    QueryRequest request(std::string statement, std::string secret = {}) const {
        QueryRequest r;
        r.database = "HOTEL1";
        r.secret = std::move(secret);
        r.statement = std::move(statement);
        return r;
    }
    // One request and its answer over a socket of the test's own.
    static QueryResponse exchange(Socket& s, const QueryRequest& r) {
        sendRequestMessage(s, StreamFormat::Standard, {}, encodeRequest(r), true, soon());
        BufferedReader in(s);
        RowStore earlier;
        auto onPiece = [&](std::string payload) { addRowPiece(earlier, std::move(payload)); };
        std::string answer = receiveResponseMessage(in, StreamFormat::Standard, true, soon(), onPiece);
        return decodeResponse(std::move(answer), std::move(earlier));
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
    Socket pooled = connect();
    ASSERT_EQ(exchange(pooled, request("select 1 as n")).status, QueryResponse::Status::Ok);

    std::vector<Socket> silent;
    for (int i = 0; i < 64; ++i) silent.push_back(connect());
    auto began = Clock::now();
    EXPECT_EQ(firstName(), "Ann Admin");
    EXPECT_LT(Clock::now() - began, 4s);

    // Idle past the handshake time-out, the authenticated connection still serves.
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(exchange(pooled, request("select 2 as n")).status, QueryResponse::Status::Ok);
    char b;
    EXPECT_EQ(silent.front().readSome(&b, 1, soon()), 0u) << "a silent socket is dropped";
}

TEST_F(HostileClients, SocketsThatReconnectWithoutSendingPushNoClientOut) {
    QueryServerOptions o;
    o.maxConnections = 32;
    o.maxWaiting = 4;
    o.handshakeTimeout = 1000ms;
    start(o);
    // Far more silent sockets than connections, queue and refusals together,
    // each opened again every 200 ms, while real clients come and go.
    std::atomic<bool> done{false};
    std::thread reconnecting([&] {
        std::vector<Socket> silent(200);
        for (auto until = Clock::now() + 3s; !done && Clock::now() < until;)
            for (auto& s : silent) {
                try {
                    s = connect();
                } catch (const SqlError&) {
                }
                if (done) break;
                std::this_thread::sleep_for(1ms);
            }
    });
    std::this_thread::sleep_for(300ms);
    for (int i = 0; i < 5; ++i) {
        auto began = Clock::now();
        try {
            EXPECT_EQ(firstName(), "Ann Admin");
        } catch (const SqlError& e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_LT(Clock::now() - began, 2s) << "nothing is running: no client waits";
    }
    done = true;
    reconnecting.join();
}

TEST_F(HostileClients, BeyondTheLimitsClientsAreToldTheServerIsBusy) {
    auto expectBusy = [&](const char* format) {
        try {
            firstName({}, format);
            ADD_FAILURE() << format;
        } catch (const AccessError& e) {
            EXPECT_NE(std::string(e.what()).find("busy"), std::string::npos) << e.what();
        }
    };
    // Every connection taken and no room to wait: answered at once.
    QueryServerOptions o;
    o.maxConnections = 1;
    o.maxWaiting = 0;
    start(o);
    {
        // The holder has begun its request: a connection that has sent nothing takes no slot.
        Socket holder = connect();
        holder.write("POST / HT", soon());
        std::this_thread::sleep_for(100ms);
        for (const char* format : {"STANDARD", "HTTP"}) expectBusy(format);
    }
    // The one running slot held by a long statement: a request waits its turn, then hears the same.
    o = {};
    o.maxClients = 1;
    o.waitTimeout = 1s;
    start(o);
    Socket slow = connect();
    sendRequestMessage(slow, StreamFormat::Standard, {}, encodeRequest(request(kEndless)), true, soon());
    std::this_thread::sleep_for(200ms);
    expectBusy("STANDARD");
}

TEST_F(HostileClients, HugeDeclaredLengthsCostNoMemoryBeforeTheSecret) {
    QueryServerOptions o;
    o.secret = "s3cret";
    start(o);
    const int64_t before = residentKb();
    std::vector<Socket> sockets;
    for (int i = 0; i < 8; ++i) {
        // A frame declaring 250 MB, then the start of a request without the secret.
        std::string frame("KMQ1\0\0\0\0", 8);
        uint64_t length = uint64_t{250} << 20;
        for (int k = 0; k < 8; ++k) frame.push_back(static_cast<char>((length >> (8 * k)) & 0xff));
        frame += std::string(4, '\0');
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
    Socket s = connect();
    QueryResponse r = exchange(s, request(std::string(2 << 20, ' ') + "select 1", "s3cret"));
    EXPECT_EQ(r.status, QueryResponse::Status::Refused);
    EXPECT_NE(r.message.find("too large"), std::string::npos) << r.message;
    EXPECT_EQ(firstName("s3cret"), "Ann Admin");
}

TEST_F(HostileClients, AStatementStopsWhenItsClientLeaves) {
    QueryServerOptions o;
    o.maxClients = 1;
    start(o);
    {
        Socket s = connect();
        sendRequestMessage(s, StreamFormat::Standard, {}, encodeRequest(request(kEndless)), true, soon());
        std::this_thread::sleep_for(300ms);
    }  // gone mid-statement: its slot must come free
    auto began = Clock::now();
    EXPECT_EQ(firstName(), "Ann Admin");
    EXPECT_LT(Clock::now() - began, 3s);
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
        {"with recursive c(n) as (select 1 union all select n + 1 from c) select n, printf('%0100d', n) from c",
         QueryResponse::Status::Failed, "larger than 1 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        Socket s = connect();
        auto began = Clock::now();
        QueryResponse r = exchange(s, request(c.statement));
        EXPECT_LT(Clock::now() - began, 3s);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
    }
}

}  // namespace
}  // namespace sql
