#pragma once
// How client queries reach a query service: a transport makes connections,
// the connection pool keeps a few of them for reuse and hands requests to
// them. The in-process transport calls a service object of this program; the
// TCP transport (tcp_transport.h) talks to a query server.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sql/query_service.h"

namespace sql {

class ClientConnection {
public:
    virtual ~ClientConnection() = default;
    // Throws ConnectionError when the exchange fails, TimeoutError when the
    // answer does not come in time, NotSent when the request did not go whole.
    // (Taken whole: a post's changes are moved in, never copied.)
    virtual QueryResponse exchange(QueryRequest request) = 0;
    // Whether the connection can serve another request (an idle peer may have hung up).
    virtual bool reusable() const = 0;
};

class ClientTransport {
public:
    virtual ~ClientTransport() = default;
    // A connection; the TCP transport's opens once its first request is made
    // ready to send (a server drops a connection whose request does not begin
    // soon), so a failure to connect comes from its exchange.
    virtual std::unique_ptr<ClientConnection> connect() = 0;
    // Names the server in messages ("host:port"); empty for a service of this
    // program, which a message names by its database alone.
    virtual std::string serverName() const = 0;
};

// Bound to a service object of this program.
class LocalTransport : public ClientTransport {
public:
    explicit LocalTransport(std::shared_ptr<const QueryService> service);
    std::unique_ptr<ClientConnection> connect() override;
    std::string serverName() const override { return {}; }

private:
    std::shared_ptr<const QueryService> service_;
};

// Keeps up to maxConnections connections of its transport; idle ones are
// reused while younger than maxCacheAge seconds.
class ClientConnectionPool {
public:
    explicit ClientConnectionPool(std::shared_ptr<ClientTransport> transport = nullptr);
    ~ClientConnectionPool();
    ClientConnectionPool(const ClientConnectionPool&) = delete;
    ClientConnectionPool& operator=(const ClientConnectionPool&) = delete;

    // Switching the transport drops the idle connections of the old one.
    void setTransport(std::shared_ptr<ClientTransport> transport);
    std::shared_ptr<ClientTransport> transport() const;
    void setMaxConnections(int n);
    void setMaxCacheAge(int seconds);
    void setCacheEnabled(bool on);
    int maxConnections() const { return maxConnections_; }
    int maxCacheAge() const { return maxCacheAge_; }
    bool cacheEnabled() const { return cacheEnabled_; }

    // Sends one request over a free connection; throws NotSent when there is
    // no transport, none becomes free or none can be made.
    QueryResponse send(QueryRequest request);
    std::string serverName() const;

private:
    struct Idle {
        std::unique_ptr<ClientConnection> connection;
        std::chrono::steady_clock::time_point since;
        std::shared_ptr<ClientTransport> transport;
    };
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::shared_ptr<ClientTransport> transport_;
    std::vector<Idle> idle_;
    int busy_ = 0;
    int maxConnections_ = 5;
    int maxCacheAge_ = 600;
    bool cacheEnabled_ = true;
};

}  // namespace sql
