#pragma once
// Tests of what the system refuses: folders that cannot be read or listed
// (the tests run as the superuser, whom a folder's mode does not stop) and a
// full disk (stood in for by a file-size limit). Each attempt runs in a child
// process and gives back the text it returned.
//
// A child that does not come back with its text (a crash, an exception, an
// exit from the code under test, a sanitizer's abort) throws ChildFailed,
// which fails the calling test. Only a child that cannot be set up (no user to
// become) gives nullopt, which a test may skip on.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace core::testing {

class ChildFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs `attempt` in a child process where folder modes hold: for the superuser
// a child that has become the user "nobody", for anyone else a child as
// themselves. Gives what it returned; nullopt when the superuser's child
// cannot become "nobody".
std::optional<std::string> whereModesHold(const std::function<std::string()>& attempt);

// Runs `attempt` in a child whose files may grow to `bytes` at most, as on a
// full disk; gives what it returned, nullopt when the limit cannot be set.
std::optional<std::string> underFileSizeLimit(std::uint64_t bytes, const std::function<std::string()>& attempt);

// Runs `attempt` in a child that may have at most `files` open files (soft
// and hard limit); gives what it returned, nullopt when the child failed.
std::optional<std::string> underOpenFileLimit(std::uint64_t files, const std::function<std::string()>& attempt);

}  // namespace core::testing
