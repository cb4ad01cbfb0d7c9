#pragma once
// A query server in a child process of the benchmark, so that what the
// benchmark's own process holds is its client's alone and the server's
// memory is measured apart (resident.h with the child's id).

#include <sys/types.h>

#include <cstdint>
#include <filesystem>

#include "platform/sql/query_server.h"

namespace bench {

struct ServerProcess {
    pid_t pid = 0;
    uint16_t port = 0;
};

// Serves `options.root` (on any free loopback port) until this process ends.
ServerProcess startServerProcess(sql::QueryServerOptions options);

}  // namespace bench
