/*
 * Probes whether anything listens at a host's TCP port. Each resolved address is tried in turn
 * with a fresh stream socket, and the loop stops at the first connect that succeeds. Every socket
 * is closed at once.
 */
#include "platform/core/listening.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace core {

bool acceptsConnections(const std::string& host, uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    // A name or port that cannot be resolved counts as not listening.
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0) return false;
    bool taken = false;
    for (addrinfo* a = list; a && !taken; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        // A blocking connect honours the send timeout, so an address that never answers holds the
        // loop for two seconds before the next one is tried.
        const timeval wait{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        taken = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
        ::close(fd);
    }
    ::freeaddrinfo(list);
    return taken;
}

}  // namespace core
