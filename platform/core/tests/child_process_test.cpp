#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

#include <unistd.h>

#include "platform/core/testing/child_process.h"

namespace {

using core::testing::ChildFailed;

// A child that does not come back with its text fails the test that ran it,
// whichever helper ran it; none of these reads as "no such child here".
TEST(ChildProcess, AChildThatDoesNotAnswerFailsTheTest) {
    struct Case {
        const char* name;
        std::function<std::string()> attempt;
        const char* said;  // part of the failure's message
    };
    const Case cases[] = {
        {"a crash", [] { std::raise(SIGSEGV); return std::string("went on"); }, "The attempt's child process"},
        {"a kill", [] { std::raise(SIGKILL); return std::string("went on"); }, "killed by signal 9"},
        {"an exception", []() -> std::string { throw std::logic_error("broken here"); },
         "threw an exception: broken here"},
        {"a thrown number", []() -> std::string { throw 7; }, "not a std::exception"},
        {"an exit", []() -> std::string { ::_exit(2); }, "ended with exit status 2"},
    };
    using Runner = std::function<std::optional<std::string>(const std::function<std::string()>&)>;
    const std::pair<const char*, Runner> runners[] = {
        {"where modes hold", [](const auto& a) { return core::testing::whereModesHold(a); }},
        {"under a file-size limit", [](const auto& a) { return core::testing::underFileSizeLimit(4096, a); }},
    };
    for (const auto& [runnerName, run] : runners) {
        const auto answered = run([] { return std::string("answer"); });
        if (!answered) {
            EXPECT_STREQ(runnerName, "where modes hold") << "only a user to become may be missing";
            continue;
        }
        EXPECT_EQ(*answered, "answer") << runnerName;
        for (const Case& c : cases) {
            try {
                const auto r = run(c.attempt);
                ADD_FAILURE() << c.name << " " << runnerName << " gave "
                              << (r ? "\"" + *r + "\"" : std::string("no answer"));
            } catch (const ChildFailed& e) {
                EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos)
                    << c.name << " " << runnerName << ": " << e.what();
            }
        }
    }
}

}  // namespace
