#pragma once
// The text of a crash report: what failed, when, in which program version, and
// the stack of calls where it was thrown.

#include <exception>
#include <string>
#include <vector>

namespace ui {

inline constexpr const char* kCrashReportFileName = "orvcrerror.txt";

struct CrashReport {
    std::string error;    // the exception's type and message
    std::string time;     // "yyyy-mm-dd hh:mm:ss", local time
    std::string program;  // name and version
    std::vector<std::string> stack;
};

// A report for the exception; `thrownObject` (the address a catch by reference
// bound to, or null) picks the recorded throw site.
CrashReport makeCrashReport(std::exception_ptr error, const void* thrownObject, std::string program);
// "std::runtime_error: message"; "unknown error" for a non-standard throw.
std::string describeException(std::exception_ptr error);
std::string formatCrashReport(const CrashReport& report);

}  // namespace ui
