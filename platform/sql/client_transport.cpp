/*
 * Client requests go through the pool to connections made by its transport. The pool caps how many
 * connections are busy at once, reuses an idle one when it comes from the same transport, is young
 * enough and is still reusable, and otherwise asks the transport for a new one. One mutex guards
 * the transport, the idle list and the busy count, and freed_ wakes a sender waiting for a slot.
 * LocalTransport's connections call the bound service's handle() directly, and can always be
 * reused.
 */
#include "platform/sql/client_transport.h"

#include "platform/sql/errors.h"

namespace sql {
namespace {

class LocalConnection : public ClientConnection {
public:
    explicit LocalConnection(std::shared_ptr<const QueryService> service) : service_(std::move(service)) {}
    QueryResponse exchange(QueryRequest request) override { return service_->handle(request); }
    bool reusable() const override { return true; }

private:
    std::shared_ptr<const QueryService> service_;
};

}  // namespace

LocalTransport::LocalTransport(std::shared_ptr<const QueryService> service) : service_(std::move(service)) {}

std::unique_ptr<ClientConnection> LocalTransport::connect() {
    if (!service_) throw ConnectionError("The in-process transport is bound to no query service");
    return std::make_unique<LocalConnection>(service_);
}

ClientConnectionPool::ClientConnectionPool(std::shared_ptr<ClientTransport> transport)
    : transport_(std::move(transport)) {}

ClientConnectionPool::~ClientConnectionPool() = default;

void ClientConnectionPool::setTransport(std::shared_ptr<ClientTransport> transport) {
    // Declared before the lock, so the dropped connections are destroyed only after the mutex is
    // released.
    std::vector<Idle> dropped;
    std::lock_guard lock(mutex_);
    transport_ = std::move(transport);
    dropped.swap(idle_);
}

std::shared_ptr<ClientTransport> ClientConnectionPool::transport() const {
    std::lock_guard lock(mutex_);
    return transport_;
}

void ClientConnectionPool::setMaxConnections(int n) {
    std::lock_guard lock(mutex_);
    // Values below 1 become 1.
    maxConnections_ = n < 1 ? 1 : n;
}

void ClientConnectionPool::setMaxCacheAge(int seconds) {
    std::lock_guard lock(mutex_);
    maxCacheAge_ = seconds;
}

void ClientConnectionPool::setCacheEnabled(bool on) {
    std::lock_guard lock(mutex_);
    cacheEnabled_ = on;
    if (!on) idle_.clear();
}

std::string ClientConnectionPool::serverName() const {
    auto t = transport();
    return t ? t->serverName() : std::string("no transport");
}

QueryResponse ClientConnectionPool::send(QueryRequest request) {
    std::unique_ptr<ClientConnection> conn;
    std::shared_ptr<ClientTransport> transport;
    {
        std::unique_lock lock(mutex_);
        if (!transport_) throw NotSent("No transport set on the connection pool");
        // Waits up to 60 seconds for an idle connection or a free slot; e.g. with the limit at 5,
        // 5 busy and none idle, it waits for a release.
        if (!freed_.wait_for(lock, std::chrono::seconds(60), [&] { return !idle_.empty() || busy_ < maxConnections_; }))
            throw NotSent("No free connection to " + (transport_->serverName().empty() ? std::string("the database")
                                                                                             : transport_->serverName()));
        transport = transport_;
        auto now = std::chrono::steady_clock::now();
        // Taken from the back, so the most recently used comes first; older, unusable ones or
        // those of another transport are discarded on the way.
        while (!idle_.empty()) {
            Idle entry = std::move(idle_.back());
            idle_.pop_back();
            if (entry.transport == transport && now - entry.since < std::chrono::seconds(maxCacheAge_) &&
                entry.connection->reusable()) {
                conn = std::move(entry.connection);
                break;
            }
        }
        // Counted before unlocking, so the slot stays held while a new connection is made.
        ++busy_;
    }
    auto release = [&](std::unique_ptr<ClientConnection> keep) {
        std::lock_guard lock(mutex_);
        --busy_;
        // Kept for reuse only while caching is on and the transport did not change during the
        // exchange.
        if (keep && cacheEnabled_ && transport == transport_)
            idle_.push_back({std::move(keep), std::chrono::steady_clock::now(), transport});
        freed_.notify_one();
    };
    try {
        if (!conn) {
            try {
                conn = transport->connect();
            } catch (const NotSent&) {
                throw;
            } catch (const SqlError& e) {
                // No connection, so nothing of the request went.
                throw NotSent(e.what());
            }
        }
        // The connection goes back for reuse only after an exchange that succeeded.
        QueryResponse response = conn->exchange(std::move(request));
        release(std::move(conn));
        return response;
    } catch (...) {
        release(nullptr);  // a failed connection is not reused
        throw;
    }
}

}  // namespace sql
