/*
 * Sets up the pieces that SQL tests share: a temporary root with the hotel database in HOTEL1, a
 * second copy outside the root reached through the link ESCAPE, an in-process QueryService over
 * the root, and a QueryServer on the loopback that starts on first need. transport(Way) gives a
 * test a client for each Way; each TCP way asks serverPort(), which calls server() and so starts
 * the server. FakeServer is a bare listening loopback socket that tests accept from by hand, and
 * eventually polls a condition against a deadline.
 */
#include "platform/sql/tests/service_fixture.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "platform/sql/tcp_transport.h"
#include "platform/sql/tests/hotel_fixture.h"

namespace sql::testing {

// Lists each of the five Way values once, so a test looping over them covers every transport.
std::vector<Way> allWays() {
    return {Way::InProcess, Way::TcpStandard, Way::TcpStandardPostUrlIgnored, Way::TcpHttp, Way::TcpHttpViaPostUrl};
}

std::string wayName(Way way) {
    switch (way) {
        case Way::InProcess: return "InProcess";
        case Way::TcpStandard: return "TcpStandard";
        case Way::TcpStandardPostUrlIgnored: return "TcpStandardPostUrlIgnored";
        case Way::TcpHttp: return "TcpHttp";
        case Way::TcpHttpViaPostUrl: return "TcpHttpViaPostUrl";
    }
    // Reached only for a value outside the named cases, since each case returns.
    return "Unknown";
}

FakeServer::FakeServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 4);
    // sin_port stays zero from the value-initialisation, so bind lets the system pick a free port;
    // getsockname then writes the chosen port back into a.
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
}

FakeServer::~FakeServer() { ::close(fd_); }

// The accepted descriptor is not kept here, so the caller closes it; -1 means accept4 failed.
int FakeServer::acceptOne() { return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC); }

ServiceFixture::ServiceFixture() {
    std::filesystem::create_directories(root_ / "HOTEL1");
    writeHotelDatabase(root_ / "HOTEL1");
    writeHotelDatabase(outside_.path());
    // Puts a name inside the root that leads to a database outside it.
    std::filesystem::create_directory_symlink(outside_.path(), root_ / "ESCAPE");
    service_ = std::make_shared<QueryService>(folderUnderRoot(root_.path()), ServiceOptions{{}, root_.path()});
}

ServiceFixture::~ServiceFixture() = default;

uint16_t ServiceFixture::serverPort() { return server().port(); }

// Port 0 lets the system choose; the server is built and started at most once, on the first call.
QueryServer& ServiceFixture::server() {
    if (!server_) {
        QueryServerOptions o;
        o.root = root_.path();
        o.port = 0;
        o.rowPieceBytes = 200;  // results of more than a few rows arrive in pieces
        server_ = std::make_unique<QueryServer>(o);
        server_->start();
    }
    return *server_;
}

bool eventually(const std::function<bool()>& condition, std::chrono::seconds within) {
    // The condition is checked before the deadline, so it runs at least once even when within is
    // zero, and a true result returns without sleeping.
    for (auto until = std::chrono::steady_clock::now() + within; !condition();) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::shared_ptr<ClientTransport> ServiceFixture::transport(Way way) {
    // In-process needs no server, so this way never starts one.
    if (way == Way::InProcess) return std::make_shared<LocalTransport>(service_);
    TcpSettings s;
    s.host = "127.0.0.1";
    s.port = serverPort();
    s.connectTimeout = 5;
    s.maxRetries = 2;
    std::string url = "KBMMWHTTPPOSTURL=http://127.0.0.1:" + std::to_string(s.port) + "/relay";
    switch (way) {
        case Way::TcpStandardPostUrlIgnored:
            // Standard format with a post address at closedPort(): host and port still name the
            // live server.
            s.params = {"KBMMWHTTPPOSTURL=http://127.0.0.1:" + std::to_string(closedPort()) + "/"};
            break;
        case Way::TcpHttp: s.streamFormat = "HTTP"; break;
        case Way::TcpHttpViaPostUrl:
            s.streamFormat = "HTTP";
            // Host and port lead nowhere, so only the post address in url, which holds the live
            // port, can reach the server.
            s.port = closedPort();
            s.params = {url};
            break;
        default: break;
    }
    return std::make_shared<TcpTransport>(s);
}

}  // namespace sql::testing
