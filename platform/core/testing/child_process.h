#pragma once
// Tests of what the system refuses: folders that cannot be read or listed
// (the tests run as the superuser, whom a folder's mode does not stop) and a
// full disk (stood in for by a file-size limit). Each attempt runs in a child
// process and gives back the text it returned.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace core::testing {

// Runs `attempt` where folder modes hold: here, or for the superuser in a child
// process that has become the user "nobody". Gives what it returned; nullopt
// when no such child can be made.
std::optional<std::string> whereModesHold(const std::function<std::string()>& attempt);

// Runs `attempt` in a child whose files may grow to `bytes` at most, as on a
// full disk; gives what it returned, nullopt when the child failed.
std::optional<std::string> underFileSizeLimit(std::uint64_t bytes, const std::function<std::string()>& attempt);

// Runs `attempt` in a child that can open no more files (an open fails with
// "too many open files"); gives what it returned, nullopt when the child failed.
std::optional<std::string> withNoFileToSpare(const std::function<std::string()>& attempt);

}  // namespace core::testing
