#pragma once
// Tests of what the system refuses: folders that cannot be read or listed
// (the tests run as the superuser, whom a folder's mode does not stop) and a
// full disk (stood in for by a file-size limit). Each attempt runs in a child
// process and gives back the text it returned.
//
// A child that does not come back with its text (a crash, an exception, an
// exit from the code under test, a sanitizer's abort) throws ChildFailed,
// which fails the calling test. Only a child that cannot be set up (no user to
// become) gives nullopt, which a test may skip on.
//
// No child outlives its deadline or its test: past the deadline (counted from
// its start) the child is killed and ChildFailed says so, and a test that
// fails or throws while a ChildProcess is alive ends it (kills and reaps it),
// stopped or running.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace core::testing {

class ChildFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Long enough for a slow machine or a sanitizer build.
inline constexpr std::chrono::milliseconds kChildDeadline{120'000};

// A child process running `body`, which ends with exit status 0 when `body`
// returns and 1 when it throws. Ended (killed and reaped) when the object goes.
class ChildProcess {
public:
    explicit ChildProcess(const std::function<void()>& body, std::chrono::milliseconds deadline = kChildDeadline);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Waits until the child stops itself (SIGSTOP). Throws ChildFailed when it
    // ends first, or (killing it) when the deadline passes.
    void waitUntilStopped();
    // Lets a stopped child go on.
    void resume() const;
    // Reads `fd`, a pipe the child writes, to its end. Throws ChildFailed,
    // killing the child, when the deadline passes first.
    std::string readToEnd(int fd);
    // Waits for the child's end and gives its wait status (as waitpid's).
    // Throws ChildFailed, killing the child, when the deadline passes first.
    int wait();
    // Kills and reaps the child, at once; nothing when it is gone already.
    void end();

private:
    [[noreturn]] void killPastDeadline(const char* waitingFor);

    pid_t pid_ = -1;
    bool reaped_ = false;
    std::chrono::milliseconds deadline_;
    std::chrono::steady_clock::time_point endsAt_;
};

// How a child ended, for a failing test's message: "was killed by signal 9
// (Killed)", "ended with exit status 2".
std::string fateOf(int status);

// Runs `attempt` in a child and gives what it returned. A child still at
// work past `deadline` (waiting on a pipe, say) is killed and ChildFailed
// fails the test instead of holding it.
std::string answerWithin(std::chrono::milliseconds deadline, const std::function<std::string()>& attempt);

// Runs `attempt` in a child process where folder modes hold: for the superuser
// a child that has become the user "nobody", for anyone else a child as
// themselves. Gives what it returned; nullopt when the superuser's child
// cannot become "nobody".
std::optional<std::string> whereModesHold(const std::function<std::string()>& attempt,
                                          std::chrono::milliseconds deadline = kChildDeadline);

// Runs `attempt` in a child that has become the user `uid` in `groups` (the
// first its own group): a member of a folder's group played whether or not
// the system's user database lists him there. Gives what it returned;
// nullopt where the child cannot become him (only the superuser can).
std::optional<std::string> asUser(uid_t uid, const std::vector<gid_t>& groups,
                                  const std::function<std::string()>& attempt,
                                  std::chrono::milliseconds deadline = kChildDeadline);

// Runs `attempt` in a child whose files may grow to `bytes` at most, as on a
// full disk; gives what it returned, nullopt when the limit cannot be set.
std::optional<std::string> underFileSizeLimit(std::uint64_t bytes, const std::function<std::string()>& attempt,
                                              std::chrono::milliseconds deadline = kChildDeadline);

// Runs `attempt` in a child that may have at most `files` open files (soft
// and hard limit); gives what it returned, nullopt when the child failed.
std::optional<std::string> underOpenFileLimit(std::uint64_t files, const std::function<std::string()>& attempt,
                                              std::chrono::milliseconds deadline = kChildDeadline);

// Whether this build runs under a sanitizer: its allocator keeps freed blocks
// for a while, so a bound on resident size does not hold there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
// How many times slower such a build runs the same work: a bound on time that
// stands for a fault (work grown quadratic), not a measure, is stretched by it.
inline constexpr int kSanitizerPace = kSanitizedBuild ? 10 : 1;

// Runs `attempt` in a child and gives how far the child's resident size rose
// above its size at the start, at its peak, in bytes: the kernel's own count
// (VmHWM, its peak reset for the child through /proc/self/clear_refs), not
// the allocator's. Nullopt where the kernel cannot reset the peak. Only in a
// test alone in its process (see own_process.h); elsewhere throws ChildFailed.
std::optional<std::uint64_t> peakResidentGrowth(const std::function<void()>& attempt,
                                                std::chrono::milliseconds deadline = kChildDeadline);
// The same for `attempt` run in this process, where it needs this process's
// threads (a server started here): its peak reset first, so only in a test
// alone in its process; elsewhere throws ChildFailed.
std::optional<std::uint64_t> peakResidentGrowthHere(const std::function<void()>& attempt);

}  // namespace core::testing
