/*
 * Forks a child that runs a query server on a port the kernel picks and sends the parent that port
 * through one pipe. A second pipe, whose write end only the parent keeps open, holds the child
 * until the parent exits.
 */
#include "tools/bench-support/server_process.h"

#include <unistd.h>

#include <cstdlib>

namespace bench {

ServerProcess startServerProcess(sql::QueryServerOptions options) {
    int portPipe[2], lifePipe[2];
    if (::pipe(portPipe) != 0 || ::pipe(lifePipe) != 0) std::exit(1);
    ServerProcess server;
    server.pid = ::fork();
    if (server.pid == 0) {
        ::close(portPipe[0]);
        ::close(lifePipe[1]);
        options.port = 0;
        sql::QueryServer running(options);
        running.start();
        const uint16_t port = running.port();
        if (::write(portPipe[1], &port, sizeof port) != sizeof port) std::_Exit(1);
        char c;
        // read returns 0 once the parent's write end closes, at its exit; _Exit then ends the
        // child without running exit handlers.
        while (::read(lifePipe[0], &c, 1) > 0) {  // until the parent is gone
        }
        std::_Exit(0);
    }
    ::close(portPipe[1]);
    ::close(lifePipe[0]);  // the write end stays open as long as this process lives
    if (::read(portPipe[0], &server.port, sizeof server.port) != sizeof server.port) std::exit(1);
    ::close(portPipe[0]);
    return server;
}

}  // namespace bench
