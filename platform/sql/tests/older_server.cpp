#include "platform/sql/tests/older_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "platform/sql/net.h"
#include "platform/sql/wire.h"

namespace sql::testing {

OlderServer::OlderServer(const std::filesystem::path& root) : service_(folderUnderRoot(root)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        throw std::runtime_error("the older server cannot listen");
    port_ = ntohs(a.sin_port);
    accepting_ = std::thread([this] { accepting(); });
}

OlderServer::~OlderServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    accepting_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int fd : clients_) ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : serving_) t.join();
    ::close(listener_);
}

void OlderServer::accepting() {
    while (!stopping_) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (stopping_) return;
            continue;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        clients_.push_back(fd);
        serving_.emplace_back([this, fd] { serving(fd); });
    }
}

void OlderServer::serving(int fd) {
    Socket socket(fd);
    // Out of the list before the socket closes its descriptor, which another may take then.
    struct Gone {
        OlderServer& server;
        int fd;
        ~Gone() {
            std::lock_guard<std::mutex> lock(server.mutex_);
            std::erase(server.clients_, fd);
        }
    } gone{*this, fd};
    BufferedReader in(socket);
    const auto soon = [] { return std::chrono::steady_clock::now() + std::chrono::seconds(30); };
    try {
        for (;;) {
            // A STANDARD frame: its mark, flags, the payload's length and its checksum, then the payload.
            const std::string head = in.readExact(20, soon());
            uint64_t length = 0;
            for (int b = 7; b >= 0; --b) length = (length << 8) | static_cast<uint8_t>(head[8 + b]);
            const QueryRequest request = decodeRequest(in.readExact(static_cast<size_t>(length), soon()));
            if (request.kind == QueryRequest::Kind::Identify) {
                // Its kind is past those this build reads: refused as such a build refuses it, and hung up on.
                QueryResponse refused;
                refused.status = QueryResponse::Status::Refused;
                refused.message = "Malformed request: Malformed message";
                sendResponseMessage(socket, IncomingMessage{}, encodeWholeResponse(refused), {}, soon());
                return;
            }
            sendResponseMessage(socket, IncomingMessage{}, encodeWholeResponse(service_.handle(request)), {}, soon());
        }
    } catch (const std::exception&) {
        // The client hung up, or the server stops.
    }
}

}  // namespace sql::testing
