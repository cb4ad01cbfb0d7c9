#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/testing/own_process.h"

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
        const auto run = core::testing::runTestBinary({"--gtest_filter=OwnProcess.Probe:OwnProcess.Beside"},
                                                      std::string(kProbe) + "=" + asked);
        const std::string& output = run.output;
        const int status = run.status;
        const std::string outer = "in process " + std::to_string(run.pid) + " ";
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
