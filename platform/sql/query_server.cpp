#include "platform/sql/query_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core/text.h"
#include "platform/sql/errors.h"
#include "platform/sql/net.h"
#include "platform/sql/wire.h"

namespace sql {
namespace {

using Clock = std::chrono::steady_clock;

QueryResponse refusal(std::string message) {
    QueryResponse r;
    r.status = QueryResponse::Status::Refused;
    r.message = std::move(message);
    return r;
}

}  // namespace

bool QueryServer::isLoopback(const std::string& address) {
    if (core::equalsNoCase(address, "localhost")) return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, address.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

QueryServer::QueryServer(QueryServerOptions options) : options_(std::move(options)) {
    std::error_code ec;
    if (options_.root.empty() || !std::filesystem::is_directory(options_.root, ec))
        throw SqlError("Root folder '" + options_.root.string() + "' not found");
    if (!isLoopback(options_.address) && options_.secret.empty())
        throw SqlError("A shared secret is required to serve on " + options_.address +
                       " (only the loopback address may go without one)");
    auto root = std::filesystem::canonical(options_.root);
    service_ = std::make_shared<QueryService>(folderUnderRoot(root), ServiceOptions{options_.secret, root, &stopping_});
}

QueryServer::~QueryServer() { stop(); }

void QueryServer::start() {
    if (listenFd_ >= 0) return;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    std::string service = std::to_string(options_.port);
    int rc = ::getaddrinfo(options_.address.c_str(), service.c_str(), &hints, &list);
    if (rc != 0) throw SqlError("Unknown address '" + options_.address + "': " + gai_strerror(rc));
    std::string error = "no address";
    for (addrinfo* a = list; a && listenFd_ < 0; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 64) == 0) {
            listenFd_ = fd;
        } else {
            error = std::strerror(errno);
            ::close(fd);
        }
    }
    ::freeaddrinfo(list);
    if (listenFd_ < 0) throw SqlError("Cannot listen on " + options_.address + ":" + service + ": " + error);
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &len);
    port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    if (::pipe2(wakePipe_, O_CLOEXEC) != 0) throw SqlError("Cannot start the server");
    stopping_ = false;
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

void QueryServer::stop() {
    if (listenFd_ < 0) return;
    stopping_ = true;
    char b = 0;
    [[maybe_unused]] auto n = ::write(wakePipe_[1], &b, 1);
    if (acceptThread_.joinable()) acceptThread_.join();
    {
        std::lock_guard lock(clientsMutex_);
        for (auto& c : clients_)
            if (!c.done) ::shutdown(c.fd, SHUT_RDWR);
    }
    for (auto& c : clients_)
        if (c.thread.joinable()) c.thread.join();
    clients_.clear();
    ::close(listenFd_);
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
    listenFd_ = wakePipe_[0] = wakePipe_[1] = -1;
}

void QueryServer::reapFinished() {
    std::lock_guard lock(clientsMutex_);
    for (auto it = clients_.begin(); it != clients_.end();) {
        if (it->done) {
            it->thread.join();
            it = clients_.erase(it);
        } else {
            ++it;
        }
    }
}

void QueryServer::acceptLoop() {
    while (!stopping_) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        int rc = ::poll(fds, 2, 1000);
        reapFinished();
        if (rc <= 0 || !(fds[0].revents & POLLIN)) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(clientsMutex_);
        if (static_cast<int>(clients_.size()) >= options_.maxClients) {
            ::close(fd);  // too many clients: the caller sees a lost connection
            continue;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Client& c = clients_.emplace_back();
        c.fd = fd;
        c.thread = std::thread([this, client = &c] { serve(client); });
    }
}

void QueryServer::serve(Client* client) {
    Socket socket(client->fd);
    BufferedReader in(socket);
    try {
        while (!stopping_) {
            auto msg = receiveRequestMessage(socket, in, Clock::now() + options_.idleTimeout,
                                             std::chrono::duration_cast<std::chrono::milliseconds>(options_.ioTimeout),
                                             options_.maxRequestBytes);
            if (!msg) break;
            QueryResponse response;
            try {
                response = service_->handle(decodeRequest(msg->payload));
            } catch (const std::exception& e) {
                response = refusal(std::string("Malformed request: ") + e.what());
            }
            EncodedResponse out = encodeResponse(response);
            sendResponseMessage(socket, *msg, out.head, out.rows, Clock::now() + options_.ioTimeout);
            if (!msg->keepAlive) break;
        }
    } catch (const std::exception&) {
        // The client went away or sent garbage: only its own connection ends.
    }
    socket.shutdownBoth();
    {
        // The fd is closed by the socket; stop() must not shut it down afterwards.
        std::lock_guard lock(clientsMutex_);
        client->done = true;
    }
}

}  // namespace sql
