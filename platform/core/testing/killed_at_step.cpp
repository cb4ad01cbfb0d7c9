#include "platform/core/testing/killed_at_step.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>

namespace core::testing {

TestBinaryRun runKilledAtStep(const std::vector<std::string>& arguments, const std::string& match, int step,
                              std::vector<std::string> settings) {
    settings.push_back(std::string("LD_PRELOAD=") + CORE_TESTING_KILLAT);
    settings.push_back("KILLAT_MATCH=" + match);
    settings.push_back("KILLAT_N=" + std::to_string(step));
    // A sanitizer's runtime asks to come first among the libraries loaded.
    const char* asan = std::getenv("ASAN_OPTIONS");
    settings.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") +
                       "verify_asan_link_order=0");
    return runTestBinary(arguments, settings);
}

bool killedAtStep(const TestBinaryRun& run) { return WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGKILL; }

}  // namespace core::testing
