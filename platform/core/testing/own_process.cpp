/*
 * Reruns this test binary through /proc/self/exe with chosen arguments and environment overrides,
 * collecting its combined output and wait status. inProcessOfItsOwn builds on this. A test that
 * finds itself alone continues. Being alone means the CORE_TESTING_ALONE_FOR variable names it, or
 * it is the only test selected. Otherwise the test reruns itself under a gtest filter with that
 * variable set, and the parent reports the child's failure or skip.
 */
#include "platform/core/testing/own_process.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Throws outside a running test, since the name serves as both the gtest filter and the marker's
// value.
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
    // A line containing "Failure" or "Skipped" opens a block that is kept until the next line
    // starting with '['. gtest's FAILED and SKIPPED summary lines are kept on their own. For
    // example, "x.cc:5: Failure", two detail lines and "[  FAILED  ] A.B" are all kept. With no
    // match the whole output is returned.
    while (at < output.size()) {
        // A last line with no newline ends at the output's end, and `at` then passes the size,
        // ending the loop.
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

TestBinaryRun runTestBinary(const std::vector<std::string>& arguments, const std::string& setting) {
    // An empty setting means no override at all, rather than an entry with no name.
    return runTestBinary(arguments, setting.empty() ? std::vector<std::string>{} : std::vector<std::string>{setting});
}

void execTestBinary(const std::vector<std::string>& arguments, const std::vector<std::string>& settings) {
    std::vector<char*> argv{const_cast<char*>("/proc/self/exe")};
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto replaced = [&](const char* entry) {
        return std::any_of(settings.begin(), settings.end(), [&](const std::string& s) {
            // An override drops each inherited entry with the same "NAME=" prefix. "LD_PRELOAD=x"
            // compares 11 characters, so LD_PRELOAD=... is replaced but LD_PRELOAD_PATH=... is
            // kept.
            const size_t name = s.find('=') + 1;
            return std::strncmp(entry, s.c_str(), name) == 0;
        });
    };
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (!replaced(*e)) env.push_back(*e);
    for (const auto& s : settings) env.push_back(const_cast<char*>(s.c_str()));
    env.push_back(nullptr);
    ::execve("/proc/self/exe", argv.data(), env.data());
    ::_exit(127);
}

TestBinaryRun runTestBinary(const std::vector<std::string>& arguments, const std::vector<std::string>& settings) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw ChildFailed(std::string("No pipe for a test binary's run: ") + std::strerror(errno));
    // dup2 clears close-on-exec on the new descriptors, so stdout and stderr survive the exec
    // while the original pipe ends close.
    ChildProcess child(
        [&] {
            ::dup2(ends[1], STDOUT_FILENO);
            ::dup2(ends[1], STDERR_FILENO);
            execTestBinary(arguments, settings);
        },
        kTestDeadline);
    ::close(ends[1]);
    TestBinaryRun run;
    run.pid = child.pid();
    // The parent closed its write end first, so readToEnd sees end-of-file once the child exits.
    // The read end is closed on both paths.
    try {
        run.output = child.readToEnd(ends[0]);
    } catch (...) {
        ::close(ends[0]);
        throw;
    }
    ::close(ends[0]);
    run.status = child.wait();
    return run;
}

bool aloneInProcess() {
    const char* startedFor = std::getenv(kAloneVariable);
    // In a rerun the marker names the test it was started for, so only the calling test with that
    // exact name counts as alone.
    if (startedFor) return currentTestName() == startedFor;
    // Without the marker, a run that selected exactly one test is treated as alone.
    return ::testing::UnitTest::GetInstance()->test_to_run_count() == 1;
}

std::vector<std::string> preloading(const std::string& library) {
    const char* preloaded = std::getenv("LD_PRELOAD");
    // With LD_PRELOAD=a.so and no ASAN_OPTIONS, preloading("k.so") gives LD_PRELOAD=k.so:a.so and
    // ASAN_OPTIONS=verify_asan_link_order=0.
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {"LD_PRELOAD=" + library + (preloaded && *preloaded ? std::string(":") + preloaded : ""),
            std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"};
}

void runCurrentTestAlone(const std::vector<std::string>& settings) {
    const std::string name = currentTestName();
    std::vector<std::string> all = settings;
    // The marker makes the rerun's aloneInProcess true for this test, so the rerun does not spawn
    // another.
    all.push_back(std::string(kAloneVariable) + "=" + name);
    // --gtest_color=no keeps escape codes out of the output that verdictLines scans for bracketed
    // markers.
    const TestBinaryRun run = runTestBinary({"--gtest_filter=" + name, "--gtest_color=no"}, all);
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
        ADD_FAILURE() << name << " in a process of its own " << fateOf(run.status) << ":\n" << verdictLines(run.output);
    } else if (run.output.find("[  SKIPPED ]") != std::string::npos) {
        std::printf("%s", verdictLines(run.output).c_str());
    }
}

bool inProcessOfItsOwn() {
    if (aloneInProcess()) return true;
    runCurrentTestAlone();
    return false;
}

}  // namespace core::testing
