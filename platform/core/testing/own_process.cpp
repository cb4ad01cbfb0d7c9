#include "platform/core/testing/own_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/testing/child_process.h"

extern char** environ;

namespace core::testing {

namespace {

// Names the test the process was started for.
constexpr const char* kAloneVariable = "CORE_TESTING_ALONE_FOR";

// The process's test may run for as long as a sanitizer build needs.
constexpr std::chrono::milliseconds kTestDeadline{600'000};

std::string currentTestName() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test) throw ChildFailed("inProcessOfItsOwn is called from outside a test");
    return std::string(test->test_suite_name()) + "." + test->name();
}

// The lines of a test binary's output that say why a test failed or was skipped.
std::string verdictLines(const std::string& output) {
    std::string kept;
    size_t at = 0;
    bool inFailure = false;
    while (at < output.size()) {
        const size_t end = std::min(output.find('\n', at), output.size());
        const std::string line = output.substr(at, end - at);
        at = end + 1;
        if (line.rfind("[", 0) == 0) inFailure = false;
        if (line.find("Failure") != std::string::npos || line.find("Skipped") != std::string::npos) inFailure = true;
        if (inFailure || line.rfind("[  FAILED  ]", 0) == 0 || line.rfind("[  SKIPPED ]", 0) == 0) kept += line + "\n";
    }
    return kept.empty() ? output : kept;
}

}  // namespace

bool aloneInProcess() {
    const char* startedFor = std::getenv(kAloneVariable);
    if (startedFor) return currentTestName() == startedFor;
    return ::testing::UnitTest::GetInstance()->test_to_run_count() == 1;
}

bool inProcessOfItsOwn() {
    if (aloneInProcess()) return true;
    const std::string name = currentTestName();
    const std::string filter = "--gtest_filter=" + name;
    const std::string marker = std::string(kAloneVariable) + "=" + name;
    std::vector<char*> argv{const_cast<char*>("/proc/self/exe"), const_cast<char*>(filter.c_str()),
                            const_cast<char*>("--gtest_color=no"), nullptr};
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, kAloneVariable, std::strlen(kAloneVariable)) != 0) env.push_back(*e);
    env.push_back(const_cast<char*>(marker.c_str()));
    env.push_back(nullptr);

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw ChildFailed(std::string("No pipe for a test's own process: ") + std::strerror(errno));
    ChildProcess child(
        [&] {
            ::dup2(ends[1], STDOUT_FILENO);
            ::dup2(ends[1], STDERR_FILENO);
            ::execve("/proc/self/exe", argv.data(), env.data());
            ::_exit(127);
        },
        kTestDeadline);
    ::close(ends[1]);
    std::string output;
    try {
        output = child.readToEnd(ends[0]);
    } catch (...) {
        ::close(ends[0]);
        throw;
    }
    ::close(ends[0]);
    const int status = child.wait();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << name << " in a process of its own " << fateOf(status) << ":\n" << verdictLines(output);
    } else if (output.find("[  SKIPPED ]") != std::string::npos) {
        std::printf("%s", verdictLines(output).c_str());
    }
    return false;
}

}  // namespace core::testing
