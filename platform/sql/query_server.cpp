#include "platform/sql/query_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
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

// Whether a connection's first bytes have come (false: nothing yet, or it hung up).
bool hasSentBytes(int fd) {
    char first;
    return ::recv(fd, &first, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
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
    ServiceOptions serviceOptions{options_.secret, root, &stopping_};
    serviceOptions.statementTimeout = options_.statementTimeout;
    serviceOptions.maxResultBytes = options_.maxResultBytes;
    serviceOptions.rowPieceBytes = options_.rowPieceBytes;
    serviceOptions.inventory = true;
    service_ = std::make_shared<QueryService>(folderUnderRoot(root), serviceOptions);
    running_ = std::make_unique<std::counting_semaphore<>>(std::max(1, options_.maxClients));
    // Each connection takes a file descriptor (and a request a few more, for its tables).
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        // As many again for connections that have not sent a byte yet.
        rlim_t wanted = 2 * static_cast<rlim_t>(options_.maxConnections) + 16 * static_cast<rlim_t>(options_.maxClients) + 64;
        if (files.rlim_cur < wanted && files.rlim_cur < files.rlim_max) {
            files.rlim_cur = std::min(wanted, files.rlim_max);
            ::setrlimit(RLIMIT_NOFILE, &files);
        }
        auto room = (static_cast<int64_t>(files.rlim_cur) - 16 * options_.maxClients - 64) / 2;
        options_.maxConnections = static_cast<int>(std::clamp<int64_t>(room, 1, options_.maxConnections));
    }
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
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0) {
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
    for (const auto& w : waiting_) ::close(w.fd);
    for (const auto& w : refusing_) ::close(w.fd);
    for (const auto& w : silent_) ::close(w.fd);
    silent_.clear();
    waiting_.clear();
    refusing_.clear();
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
        std::vector<pollfd> fds = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        for (const auto& r : refusing_) fds.push_back({r.fd, POLLIN, 0});
        const size_t firstSilent = fds.size();
        for (const auto& w : silent_) fds.push_back({w.fd, POLLIN, 0});
        const bool timed = !waiting_.empty() || !refusing_.empty() || !silent_.empty();
        int rc = ::poll(fds.data(), fds.size(), timed ? 100 : 1000);
        reapFinished();
        auto now = Clock::now();
        // A refused client is answered once its request is in (or after a second), so
        // the answer is not lost to a connection reset.
        for (size_t i = refusing_.size(); i-- > 0;) {
            if (rc <= 0 || !fds[i + 2].revents) {
                if (now - refusing_[i].since < std::chrono::seconds(1)) continue;
            }
            answerBusy(refusing_[i].fd);
            refusing_.erase(refusing_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        // A connection that has sent its first bytes (or hung up) takes its turn;
        // one silent past the handshake time-out is dropped without an answer.
        std::deque<Waiting> stillSilent;
        for (size_t i = 0; i < silent_.size(); ++i) {
            const int fd = silent_[i].fd;
            if (rc > 0 && fds[firstSilent + i].revents) {
                if (hasSentBytes(fd)) admit(fd);
                else ::close(fd);  // hung up without a word
            } else if (now - silent_[i].since > options_.handshakeTimeout) {
                ::close(fd);
            } else {
                stillSilent.push_back(silent_[i]);
            }
        }
        silent_ = std::move(stillSilent);
        admitWaiting();
        if (rc <= 0 || !(fds[0].revents & POLLIN)) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors: the pending connection stays queued; do not spin on it.
            if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Until it sends, a connection takes neither a slot nor a place in the
        // queue: sockets that connect and say nothing cannot push clients out.
        // Beyond the limit the one silent longest goes.
        silent_.push_back({fd, Clock::now()});
        // One whose first bytes came since the poll is admitted, never dropped.
        while (static_cast<int>(silent_.size()) > options_.maxConnections) {
            const int oldest = silent_.front().fd;
            silent_.pop_front();
            if (hasSentBytes(oldest)) {
                admit(oldest);
            } else {
                ::close(oldest);
                break;
            }
        }
    }
}

void QueryServer::admit(int fd) {
    std::lock_guard lock(clientsMutex_);
    if (waiting_.empty() && static_cast<int>(clients_.size()) < options_.maxConnections) {
        startServing(fd);
    } else if (static_cast<int>(waiting_.size()) < options_.maxWaiting) {
        waiting_.push_back({fd, Clock::now()});
    } else if (static_cast<int>(refusing_.size()) < options_.maxWaiting + 64) {
        refusing_.push_back({fd, Clock::now()});
    } else {
        ::close(fd);
    }
}

void QueryServer::startServing(int fd) {
    Client& c = clients_.emplace_back();
    c.fd = fd;
    c.thread = std::thread([this, client = &c] { serve(client); });
}

// Waiting connections take the slots that came free, oldest first; those that
// waited too long are told the server is busy.
void QueryServer::admitWaiting() {
    std::vector<int> busy;
    {
        std::lock_guard lock(clientsMutex_);
        while (!waiting_.empty() && static_cast<int>(clients_.size()) < options_.maxConnections) {
            startServing(waiting_.front().fd);
            waiting_.pop_front();
        }
        auto now = Clock::now();
        while (!waiting_.empty() && now - waiting_.front().since > options_.waitTimeout) {
            busy.push_back(waiting_.front().fd);
            waiting_.pop_front();
        }
    }
    for (int fd : busy) answerBusy(fd);
}

// Answers in the format the client's first bytes show (STANDARD when none came)
// without waiting on it, then closes.
void QueryServer::answerBusy(int fd) {
    Socket socket(fd);
    char start[4] = {};
    ssize_t n = ::recv(fd, start, sizeof start, MSG_PEEK);
    IncomingMessage as;
    if (n == 4 && std::string_view(start, 4) == "POST") as.format = StreamFormat::Http;
    as.keepAlive = false;
    // What the client sent is read and dropped, so the close does not reset the answer away.
    char sink[16384];
    for (int i = 0; i < 64 && ::recv(fd, sink, sizeof sink, 0) > 0; ++i) {
    }
    QueryResponse r = busy();
    try {
        sendResponseMessage(socket, as, encodeWholeResponse(std::move(r)), {},
                            Clock::now() + std::chrono::milliseconds(200));
        ::shutdown(fd, SHUT_WR);
    } catch (const std::exception&) {
    }
}

QueryResponse QueryServer::busy() const {
    return refusal("The query server is busy (" + std::to_string(options_.maxClients) +
                   " requests running); try again shortly");
}

uint64_t QueryServer::allowedBytes(QueryRequest::Kind kind) const {
    return kind == QueryRequest::Kind::Post ? options_.maxRequestBytes : options_.maxStatementBytes;
}

void QueryServer::serve(Client* client) {
    Socket socket(client->fd);
    BufferedReader in(socket);
    // Whether the peer has hung up (or the server is stopping) while its statement runs.
    auto abandoned = [fd = client->fd] {
        pollfd p{fd, POLLRDHUP, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
    };
    bool authenticated = false;
    try {
        while (!stopping_) {
            // Until a request has passed the secret, the client gets seconds, not minutes.
            auto now = Clock::now();
            RequestLimits limits;
            limits.firstByte = authenticated ? now + options_.idleTimeout : now + options_.handshakeTimeout;
            limits.screened = authenticated ? Deadline::max() : limits.firstByte;
            limits.readTimeout = std::chrono::duration_cast<std::chrono::milliseconds>(options_.ioTimeout);
            limits.maxBytes = std::max(options_.maxRequestBytes, options_.maxStatementBytes);
            std::optional<QueryResponse> refused;
            auto screen = [&](std::string_view start, uint64_t length) {
                try {
                    RequestHead head = decodeRequestHead(start);
                    refused = service_->refusal(head);
                    if (!refused && length > allowedBytes(head.kind))
                        refused = refusal("Request too large (" + std::to_string(length) + " bytes; at most " +
                                          std::to_string(allowedBytes(head.kind)) + ")");
                } catch (const std::exception& e) {
                    refused = refusal(std::string("Malformed request: ") + e.what());
                }
                return !refused;
            };
            auto msg = receiveRequestMessage(socket, in, limits, screen);
            if (!msg) break;
            if (refused) {
                // Refused before its body was read: answer and hang up.
                msg->keepAlive = false;
                sendResponseMessage(socket, *msg, encodeWholeResponse(std::move(*refused)), {},
                                    Clock::now() + options_.ioTimeout);
                // The rest of the request is read and dropped for a moment, so that a
                // client still sending gets to read the answer instead of a reset.
                ::shutdown(client->fd, SHUT_WR);
                char sink[65536];
                auto until = Clock::now() + std::chrono::seconds(1);
                while (Clock::now() < until && socket.readSome(sink, sizeof sink, until) > 0) {
                }
                break;
            }
            QueryResponse response;
            // Rows go out while the statement reads on, so neither side waits for the whole result.
            AnswerStream answer(socket, *msg, options_.ioTimeout);
            auto pieces = [&](RowStore& rows) {
                const std::string head = encodeRowPieceHead(rows);
                std::vector<std::string_view> payload{head};
                for (auto part : rows.pieces()) payload.push_back(part);
                answer.sendPiece(payload);
            };
            if (!running_->try_acquire_for(options_.waitTimeout)) {
                response = busy();
            } else {
                try {
                    // An HTTP/1.0 client cannot take a chunked body: it gets the answer whole.
                    const bool inPieces = msg->format == StreamFormat::Standard || !msg->http10;
                    response = service_->handle(decodeRequest(msg->payload), abandoned,
                                                inPieces ? RowPieces(pieces) : RowPieces());
                } catch (const std::exception& e) {
                    response = refusal(std::string("Malformed request: ") + e.what());
                }
                running_->release();
            }
            authenticated = true;
            EncodedResponse out = encodeResponse(response);
            answer.finish(out.head, out.rows);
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
