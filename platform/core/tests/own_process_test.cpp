#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/testing/child_process.h"
#include "platform/core/testing/environment.h"
#include "platform/core/testing/own_process.h"

extern char** environ;

namespace {

constexpr const char* kProbe = "OWN_PROCESS_PROBE";

// Run only by the test below (which sets kProbe): goes on alone in a process
// of its own, and there fails when asked to, saying which process it is.
TEST(OwnProcess, Probe) {
    const char* asked = std::getenv(kProbe);
    if (!asked || !core::testing::inProcessOfItsOwn()) return;
    EXPECT_STRNE(asked, "fail") << "failed alone in process " << ::getpid() << " of "
                                << ::testing::UnitTest::GetInstance()->test_to_run_count() << " test";
}

TEST(OwnProcess, Beside) {}

// A test run beside another goes on in a process started for it alone, and
// what fails there fails it where it was run.
TEST(OwnProcess, ATestBesideOthersGoesOnAloneAndItsFailureIsReported) {
    if (std::getenv(kProbe)) return;
    for (const std::string asked : {"pass", "fail"}) {
        SCOPED_TRACE(asked);
        core::testing::ScopedVariable probe(kProbe, asked);
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        core::testing::ChildProcess run([&] {
            ::dup2(ends[1], STDOUT_FILENO);
            char filter[] = "--gtest_filter=OwnProcess.Probe:OwnProcess.Beside";
            char* argv[] = {const_cast<char*>("/proc/self/exe"), filter, nullptr};
            ::execve("/proc/self/exe", argv, environ);
            ::_exit(127);
        });
        ::close(ends[1]);
        const std::string output = run.readToEnd(ends[0]);
        ::close(ends[0]);
        const int status = run.wait();
        const std::string outer = "in process " + std::to_string(run.pid()) + " ";
        if (asked == "pass") {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << output;
            EXPECT_NE(output.find("failed alone in process "), std::string::npos) << output;
            EXPECT_NE(output.find(" of 1 test"), std::string::npos) << output;
            EXPECT_EQ(output.find(outer), std::string::npos) << "failed in the process run: " << output;
            EXPECT_NE(output.find("OwnProcess.Probe in a process of its own ended with exit status 1"), std::string::npos)
                << output;
        }
    }
}

}  // namespace
