#pragma once
// An exception as a crash report names it: its type, readable, and its message.

#include <exception>
#include <string>

namespace core {

// "std::runtime_error: message"; "unknown error of type T" for a non-standard throw.
std::string describeException(const std::exception_ptr& error);

}  // namespace core
