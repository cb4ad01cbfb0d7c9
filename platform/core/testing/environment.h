#pragma once
// An environment variable set for the length of a test.

#include <optional>
#include <string>

namespace core::testing {

// Sets `name` to `value` while alive, then puts back what was there (or unsets it).
class ScopedVariable {
public:
    ScopedVariable(std::string name, const std::string& value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace core::testing
