#pragma once
// The connection pool of one window and its two transports: the in-process
// transport bound to the local data module, and the TCP transport configured
// from the current connection. The pool starts in-process; once moved to TCP
// it stays there for the life of the window.

#include <memory>
#include <string>
#include <vector>

#include "platform/sql/client_query.h"
#include "platform/sql/client_transport.h"

namespace login {

struct TcpSettings {
    std::string host;
    int port = 0;
    std::string streamFormat;         // "STANDARD" or "HTTP"
    std::vector<std::string> params;  // "KBMMWHTTPPOSTURL=" + proxy when one is set
};

// ServerIP, ServerPort, TransportFormat and ProxyURL of the current connection.
TcpSettings tcpSettingsFromGlobals();

class QueryChannel {
public:
    QueryChannel();
    ~QueryChannel();
    QueryChannel(const QueryChannel&) = delete;
    QueryChannel& operator=(const QueryChannel&) = delete;

    void configureTcp(TcpSettings settings);
    void useTcp();
    bool onTcp() const { return onTcp_; }
    // Configures the TCP transport from the current connection and moves onto
    // it when ConnectionType is exactly "Remote".
    void followCurrentConnection();

    sql::ClientConnectionPool& pool() { return pool_; }

private:
    sql::ClientConnectionPool pool_;
    TcpSettings tcp_;
    bool onTcp_ = false;
};

// A client query that carries its own channel: what the user window opens.
class ChannelQuery : public sql::ClientQuery {
public:
    ChannelQuery() { setConnectionPool(&channel_.pool()); }
    QueryChannel& channel() { return channel_; }

private:
    QueryChannel channel_;
};

inline constexpr const char* kRemoteConnection = "Remote";

}  // namespace login
