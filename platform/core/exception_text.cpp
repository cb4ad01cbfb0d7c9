/*
 * Turns a captured exception into one line by rethrowing it: a standard exception yields its
 * demangled dynamic type and message, any other throw only its type, asked of the runtime.
 */
#include "platform/core/exception_text.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace core {
namespace {

std::string typeName(const std::type_info& type) {
    int status = 0;
    char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    // Falls back to the mangled name when demangling fails.
    std::string name = status == 0 && readable ? readable : type.name();
    std::free(readable);
    return name;
}

}  // namespace

std::string describeException(const std::exception_ptr& error) {
    if (!error) return "unknown error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return typeName(typeid(e)) + ": " + e.what();
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        return type ? "unknown error of type " + typeName(*type) : "unknown error";
    }
}

}  // namespace core
