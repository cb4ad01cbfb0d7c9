#pragma once
// The query server: serves the databases under a root folder to TCP clients
// in either stream format on one port. Each client connection being served has
// its own thread and engine connection, so a slow statement holds up only its
// own client. Bound to an address other than the loopback, it requires a
// shared secret in every request and refuses to start without one.
//
// Hostile or broken clients: a connection must deliver the start of its first
// request (with the secret) within the handshake time-out, and the secret is
// checked before the rest is read. A connection that has sent nothing yet
// counts against no limit but its own (at most maxConnections such; the one
// silent longest goes first). At most maxClients requests run at once
// and at most maxConnections connections are open (an idle pooled connection
// holds no running slot); beyond either, a client waits its turn (at most
// waitTimeout; at most maxWaiting connections) and is then told the server is
// busy. A statement stops when its client disconnects, at the server's time
// limit, or when its result grows past maxResultBytes.

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>

#include "platform/sql/query_service.h"

namespace sql {

struct QueryServerOptions {
    std::filesystem::path root;           // holds one folder per database
    std::string address = "127.0.0.1";
    uint16_t port = 3000;                 // 0: any free port (see port())
    std::string secret;
    int maxClients = 64;                    // requests run at once
    int maxConnections = 1024;              // connections open at once
    int maxWaiting = 256;                   // further connections waiting for a free slot
    std::chrono::seconds waitTimeout{15};   // a waiting connection is then told the server is busy
    std::chrono::milliseconds handshakeTimeout{5000};  // for the start of the first request
    std::chrono::seconds idleTimeout{600};  // an authenticated client idle this long is dropped
    std::chrono::seconds ioTimeout{120};    // to finish reading a request or writing an answer
    uint64_t maxStatementBytes = uint64_t{1} << 20;    // a request that runs a statement
    uint64_t maxRequestBytes = uint64_t{256} << 20;    // a post of changes
    std::chrono::seconds statementTimeout{600};        // any statement, "#T" or not; 0: none
    uint64_t maxResultBytes = uint64_t{1} << 30;       // 0: no limit
    uint64_t rowPieceBytes = uint64_t{1} << 20;        // rows go out in pieces of about this size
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
    struct Waiting {
        int fd;
        std::chrono::steady_clock::time_point since;
    };
    void acceptLoop();
    void serve(Client* client);
    void admit(int fd);         // a connection that has sent its first bytes
    void startServing(int fd);  // with clientsMutex_ held
    void reapFinished();
    void admitWaiting();
    void answerBusy(int fd);

    uint64_t allowedBytes(QueryRequest::Kind kind) const;
    QueryResponse busy() const;

    QueryServerOptions options_;
    std::shared_ptr<QueryService> service_;
    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::thread acceptThread_;
    std::atomic<bool> stopping_{false};
    std::mutex clientsMutex_;
    std::list<Client> clients_;
    std::deque<Waiting> silent_;    // accepted, nothing sent yet (accept thread only)
    std::deque<Waiting> waiting_;   // accept thread only
    std::deque<Waiting> refusing_;  // told they must go once their request is in (accept thread only)
    std::unique_ptr<std::counting_semaphore<>> running_;  // free running slots
};

}  // namespace sql
