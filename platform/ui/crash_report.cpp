/*
 * Gathers a crash report's parts (the exception's description, the local time, the program string
 * and the throw-site stack) and renders them as the plain text that is shown, saved, printed and
 * mailed.
 */
#include "platform/ui/crash_report.h"

#include <cstdlib>
#include <ctime>

#include "platform/core/exception_text.h"
#include "platform/ui/throw_stack.h"

namespace ui {
namespace {

std::string localTimeText() {
    std::time_t t = std::time(nullptr);
    std::tm parts{};
    localtime_r(&t, &parts);
    char text[32];
    // 32 bytes hold the format's 19 characters plus the terminating zero.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

}  // namespace

std::string describeException(std::exception_ptr error) { return core::describeException(error); }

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
    // An empty stack still gets a line, so that section is never blank.
    if (report.stack.empty()) out += "  (not available)\n";
    for (const auto& frame : report.stack) out += "  " + frame + "\n";
    return out;
}

}  // namespace ui
