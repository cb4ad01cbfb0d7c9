#pragma once
// Whether a program takes connections at a host's port: asked by connecting
// and hanging up at once.

#include <cstdint>
#include <string>

namespace core {

// Whether a TCP connection to `port` of any of `host`'s addresses is taken;
// a peer that answers nothing is waited for two seconds at most.
bool acceptsConnections(const std::string& host, uint16_t port);

}  // namespace core
