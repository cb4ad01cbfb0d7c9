/*
 * Runs the test binary with the KILLAT library preloaded, adding settings that give it a match and
 * a step. runKilledAtStep waits for that run; killedAtStep tells whether it ended by SIGKILL.
 * startStoppedAtStep adds KILLAT_HOW=stop and gives back the run as a ChildProcess that has
 * stopped itself.
 */
#include "platform/core/testing/killed_at_step.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cstdlib>

namespace core::testing {

TestBinaryRun runKilledAtStep(const std::vector<std::string>& arguments, const std::string& match, int step,
                              std::vector<std::string> settings) {
    // The preload settings go after the caller's own.
    for (auto& s : preloading(CORE_TESTING_KILLAT)) settings.push_back(std::move(s));
    settings.push_back("KILLAT_MATCH=" + match);
    settings.push_back("KILLAT_N=" + std::to_string(step));
    return runTestBinary(arguments, settings);
}

// Only SIGKILL counts: an exit or another signal means the run did not end at the step.
bool killedAtStep(const TestBinaryRun& run) { return WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGKILL; }

std::unique_ptr<ChildProcess> startStoppedAtStep(const std::vector<std::string>& arguments, const std::string& match,
                                                 int step, std::vector<std::string> settings) {
    for (auto& s : preloading(CORE_TESTING_KILLAT)) settings.push_back(std::move(s));
    settings.push_back("KILLAT_MATCH=" + match);
    settings.push_back("KILLAT_N=" + std::to_string(step));
    settings.push_back("KILLAT_HOW=stop");
    auto child = std::make_unique<ChildProcess>([&] {
        // The child's output goes to /dev/null.
        const int none = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(none, STDOUT_FILENO);
        ::dup2(none, STDERR_FILENO);
        execTestBinary(arguments, settings);
    });
    // Returns only once the run has stopped itself; where it ends first or the deadline passes
    // this throws ChildFailed, and the unique_ptr's destructor ends the child.
    child->waitUntilStopped();
    return child;
}

}  // namespace core::testing
