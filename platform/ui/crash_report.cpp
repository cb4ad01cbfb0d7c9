#include "platform/ui/crash_report.h"

#include <cxxabi.h>

#include <cstdlib>
#include <ctime>
#include <typeinfo>

#include "platform/ui/throw_stack.h"

namespace ui {
namespace {

std::string typeName(const std::type_info& type) {
    int status = 0;
    char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : type.name();
    std::free(readable);
    return name;
}

std::string localTimeText() {
    std::time_t t = std::time(nullptr);
    std::tm parts{};
    localtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

}  // namespace

std::string describeException(std::exception_ptr error) {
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

CrashReport makeCrashReport(std::exception_ptr error, const void* thrownObject, std::string program) {
    CrashReport r;
    r.error = describeException(error);
    r.time = localTimeText();
    r.program = std::move(program);
    r.stack = throwSiteStack(thrownObject);
    return r;
}

std::string formatCrashReport(const CrashReport& report) {
    std::string out;
    out += "Error: " + report.error + "\n";
    out += "Time: " + report.time + "\n";
    out += "Program: " + report.program + "\n";
    out += "Stack of calls where the error was raised:\n";
    if (report.stack.empty()) out += "  (not available)\n";
    for (const auto& frame : report.stack) out += "  " + frame + "\n";
    return out;
}

}  // namespace ui
