/*
 * Sets an environment variable for a scope; the earlier value, kept as a copy, is put back at the
 * end, or the variable is unset where none existed.
 */
#include "platform/core/testing/environment.h"

#include <stdlib.h>

namespace core::testing {

ScopedVariable::ScopedVariable(std::string name, const std::string& value) : name_(std::move(name)) {
    if (const char* v = ::getenv(name_.c_str())) previous_ = v;
    ::setenv(name_.c_str(), value.c_str(), 1);
}

ScopedVariable::~ScopedVariable() {
    if (previous_) ::setenv(name_.c_str(), previous_->c_str(), 1);
    else ::unsetenv(name_.c_str());
}

}  // namespace core::testing
