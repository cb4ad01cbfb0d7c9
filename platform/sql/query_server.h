#pragma once
// The query server: serves the databases under a root folder to TCP clients
// in either stream format on one port. Each client connection has its own
// thread and engine connection, so a slow statement holds up only its own
// client. Bound to an address other than the loopback, it requires a shared
// secret in every request and refuses to start without one.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/sql/query_service.h"

namespace sql {

struct QueryServerOptions {
    std::filesystem::path root;           // holds one folder per database
    std::string address = "127.0.0.1";
    uint16_t port = 3000;                 // 0: any free port (see port())
    std::string secret;
    int maxClients = 64;
    std::chrono::seconds idleTimeout{600};  // an idle client is dropped after this
    std::chrono::seconds ioTimeout{120};    // to finish reading a request or writing an answer
    uint64_t maxRequestBytes = uint64_t{256} << 20;
};

class QueryServer {
public:
    // Throws SqlError when the root is missing or a non-loopback address has no secret.
    explicit QueryServer(QueryServerOptions options);
    ~QueryServer();
    QueryServer(const QueryServer&) = delete;
    QueryServer& operator=(const QueryServer&) = delete;

    // Binds and listens, then accepts on a thread of its own; throws SqlError when binding fails.
    void start();
    void stop();
    uint16_t port() const { return port_; }

    static bool isLoopback(const std::string& address);

private:
    struct Client {
        std::thread thread;
        std::atomic<bool> done{false};
        int fd = -1;
    };
    void acceptLoop();
    void serve(Client* client);
    void reapFinished();

    QueryServerOptions options_;
    std::shared_ptr<QueryService> service_;
    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::thread acceptThread_;
    std::atomic<bool> stopping_{false};
    std::mutex clientsMutex_;
    std::list<Client> clients_;
};

}  // namespace sql
