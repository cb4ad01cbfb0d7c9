#pragma once
// A root folder with the hotel database "HOTEL1", a query service over it, a
// query server on the loopback serving the same root, and client transports
// of every kind that reach them.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sql/client_transport.h"
#include "platform/sql/query_server.h"
#include "platform/sql/tests/closed_port.h"
#include "platform/sql/tests/temp_folder.h"

namespace sql::testing {

enum class Way {
    InProcess,
    TcpStandard,
    TcpStandardPostUrlIgnored,  // the post address only concerns the HTTP format
    TcpHttp,
    TcpHttpViaPostUrl,          // host:port lead nowhere; the post address reaches the server
};

std::vector<Way> allWays();
std::string wayName(Way way);

class ServiceFixture {
public:
    ServiceFixture();
    ~ServiceFixture();
    std::shared_ptr<ClientTransport> transport(Way way);
    std::filesystem::path databaseFolder(const std::string& name) const { return root_ / name; }
    const std::filesystem::path& root() const { return root_.path(); }
    uint16_t serverPort();
    QueryServer& server();

private:
    TempFolder root_;
    TempFolder outside_;
    std::shared_ptr<QueryService> service_;
    std::unique_ptr<QueryServer> server_;
};

// A listening socket on the loopback that does whatever the test makes it do.
class FakeServer {
public:
    FakeServer();
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;
    int acceptOne();
    uint16_t port() const { return port_; }

private:
    int fd_;
    uint16_t port_;
};

// Waits until `condition` holds, looking again every few milliseconds; false
// when it still does not after `within`.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds within = std::chrono::seconds(20));

}  // namespace sql::testing
