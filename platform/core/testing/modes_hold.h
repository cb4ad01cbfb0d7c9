#pragma once
// Tests of folders that cannot be read or listed: the tests run as the
// superuser, whom a folder's mode does not stop.

#include <functional>
#include <optional>
#include <string>

namespace core::testing {

// Runs `attempt` where folder modes hold: here, or for the superuser in a child
// process that has become the user "nobody". Gives what it returned; nullopt
// when no such child can be made.
std::optional<std::string> whereModesHold(const std::function<std::string()>& attempt);

}  // namespace core::testing
