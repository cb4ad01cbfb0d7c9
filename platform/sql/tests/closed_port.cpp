/*
 * Finds a loopback TCP port that refuses connections: it binds a socket with port zero so the
 * system picks a free port, reads back which port that was, then closes it without ever listening.
 */
#include "platform/sql/tests/closed_port.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sql::testing {

uint16_t closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);  // bound, never listened: connecting is refused
    return ntohs(a.sin_port);
}

}  // namespace sql::testing
