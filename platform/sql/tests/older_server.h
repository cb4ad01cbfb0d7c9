#pragma once
// A query server of a build before the request that tells a database's folder
// (QueryRequest::Kind::Identify), for the clients' tests: it serves
// statements and posts in the STANDARD format over the folders under its
// root, and refuses that request as malformed, as such a build does.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sql/query_service.h"

namespace sql::testing {

class OlderServer {
public:
    explicit OlderServer(const std::filesystem::path& root);
    ~OlderServer();
    OlderServer(const OlderServer&) = delete;
    OlderServer& operator=(const OlderServer&) = delete;

    uint16_t port() const { return port_; }

private:
    void accepting();
    void serving(int fd);

    QueryService service_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<int> clients_;
    std::vector<std::thread> serving_;
    std::thread accepting_;
};

}  // namespace sql::testing
