#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/testing/child_process.h"

namespace {

using core::testing::ChildFailed;
using core::testing::ChildProcess;
using namespace std::chrono_literals;

// Whether `pid` is gone, reaped as well: a child left stopped, running or
// unreaped (a zombie) still answers a signal.
bool gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// A child that outlives a test would be stopped or killed here, so that a
// broken helper fails the test without leaving it behind.
void endIfLeft(pid_t pid) {
    if (gone(pid)) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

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

// A child that takes longer than its deadline is killed and reaped, and the
// test is told so, whether it runs an attempt or a body of the test's own.
TEST(ChildProcess, AChildPastItsDeadlineIsKilledAndSaysSo) {
    int pids[2];
    ASSERT_EQ(::pipe(pids), 0);
    const auto slowAttempt = [&] {
        const pid_t self = ::getpid();
        (void)!::write(pids[1], &self, sizeof self);
        std::this_thread::sleep_for(10s);
        return std::string("too late");
    };
    using Run = std::function<void()>;
    const std::pair<const char*, Run> runs[] = {
        {"an attempt", [&] { core::testing::underFileSizeLimit(1 << 20, slowAttempt, 300ms); }},
        {"a body that waits to be stopped",
         [&] {
             ChildProcess child([&] { slowAttempt(); }, 300ms);
             child.waitUntilStopped();
         }},
        {"a body waited for",
         [&] {
             ChildProcess child([&] { slowAttempt(); }, 300ms);
             child.wait();
         }},
    };
    for (const auto& [name, run] : runs) {
        SCOPED_TRACE(name);
        const auto start = std::chrono::steady_clock::now();
        try {
            run();
            ADD_FAILURE() << "no failure";
        } catch (const ChildFailed& e) {
            EXPECT_NE(std::string(e.what()).find("within 0.3 s; it was killed"), std::string::npos) << e.what();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        pid_t pid = 0;
        ASSERT_EQ(::read(pids[0], &pid, sizeof pid), static_cast<ssize_t>(sizeof pid));
        EXPECT_TRUE(gone(pid));
        endIfLeft(pid);
    }
    ::close(pids[0]);
    ::close(pids[1]);
}

// A test that fails or throws while its child is stopped leaves no child
// behind: the child is killed and reaped.
pid_t gStopped = 0;

void stopAChildAndFail() {
    ChildProcess child([] { ::raise(SIGSTOP); });
    child.waitUntilStopped();
    gStopped = child.pid();
    ASSERT_TRUE(false) << "a failed check";
}

TEST(ChildProcess, ATestThatFailsOrThrowsEndsItsStoppedChild) {
    EXPECT_FATAL_FAILURE(stopAChildAndFail(), "a failed check");
    EXPECT_TRUE(gone(gStopped));
    endIfLeft(gStopped);

    pid_t stopped = 0;
    try {
        ChildProcess child([] { ::raise(SIGSTOP); });
        child.waitUntilStopped();
        stopped = child.pid();
        throw std::runtime_error("thrown");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(gone(stopped));
    endIfLeft(stopped);
}

}  // namespace
