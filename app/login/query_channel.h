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
#include "platform/sql/tcp_transport.h"

namespace login {

// ServerIP, ServerPort, TransportFormat and ProxyURL ("KBMMWHTTPPOSTURL=" +
// it when set) of the current connection; verify transfer on, 10 retries,
// request time-out 30, connect time-out 60; the shared secret of the settings.
// Throws sql::ConnectionError for a port outside 0..65535, std::runtime_error
// when the secret file cannot be read.
sql::TcpSettings tcpSettingsFromGlobals();

class QueryChannel {
public:
    QueryChannel();
    ~QueryChannel();
    QueryChannel(const QueryChannel&) = delete;
    QueryChannel& operator=(const QueryChannel&) = delete;

    void configureTcp(sql::TcpSettings settings);
    void useTcp();
    bool onTcp() const { return onTcp_; }
    // Configures the TCP transport from the current connection and moves onto
    // it when ConnectionType is exactly "Remote"; a channel on TCP already takes
    // the new settings. An in-process channel on any other row is left as it is,
    // reading neither the port nor the shared secret.
    void followCurrentConnection();

    sql::ClientConnectionPool& pool() { return pool_; }

private:
    sql::ClientConnectionPool pool_;
    sql::TcpSettings tcp_;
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
