#pragma once
// A port on the loopback where nothing listens: connecting to it is refused.

#include <cstdint>

namespace sql::testing {

uint16_t closedPort();

}  // namespace sql::testing
