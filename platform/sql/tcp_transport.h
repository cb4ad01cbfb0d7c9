#pragma once
// The TCP client transport: host, port, stream format "STANDARD" or "HTTP",
// and parameter lines; "KBMMWHTTPPOSTURL=<address>" makes the HTTP format
// post to that address (a proxy or relay) instead of host:port.

#include <string>
#include <vector>

#include "platform/sql/client_transport.h"
#include "platform/sql/net.h"

namespace sql {

struct TcpSettings {
    std::string host = "127.0.0.1";
    uint16_t port = 3000;
    std::string streamFormat = "STANDARD";
    std::vector<std::string> params;  // "NAME=VALUE" lines
    int connectTimeout = 60;          // seconds, for all attempts together
    int requestTimeout = 30;          // seconds to wait for an answer (longer when the statement's time-out is)
    int maxRetries = 10;              // connection attempts
    bool verifyTransfer = true;       // checksum on STANDARD messages
    std::string secret;               // sent with each request when the server requires one
    std::string secretHint;           // added to the message when the server refuses the secret
};

class TcpTransport : public ClientTransport {
public:
    // Throws SqlError for an unknown stream format or a bad post address.
    explicit TcpTransport(TcpSettings settings);
    std::unique_ptr<ClientConnection> connect() override;
    std::string serverName() const override;
    const TcpSettings& settings() const { return settings_; }

private:
    TcpSettings settings_;
    StreamFormat format_;
    HttpTarget target_;  // where requests go: host:port, or the post address
};

}  // namespace sql
