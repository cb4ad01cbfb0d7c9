/*
 * Runs test code in a forked child so that limits, identities or crashes cannot touch the test's
 * own process. ChildProcess forks the body and holds one deadline across every wait, killing the
 * child when the deadline passes. inChild() adds a pipe: `prepare` sets the child up (an identity,
 * a resource limit, a reset peak), `attempt` runs, and a tagged answer comes back for the public
 * helpers to return or throw. The peak-resident functions measure memory growth from the kernel's
 * /proc counters.
 */
#include "platform/core/testing/child_process.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/file_size_signal.h"
#include "platform/core/testing/own_process.h"

namespace core::testing {

namespace {

// The child's first byte says how the attempt ended; the rest is its text.
constexpr char kReturned = 'R';
constexpr char kThrew = 'X';
constexpr char kNotPrepared = 'N';  // `prepare` failed: no child of the kind asked for

// How often a wait looks at the child again.
constexpr std::chrono::milliseconds kPoll{2};

// For example 1500 ms gives "1.5 s".
std::string seconds(std::chrono::milliseconds d) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(d.count()) / 1000.0);
    return text;
}

std::string named(pid_t pid) { return "The child process " + std::to_string(pid); }

// Resumes after short writes and retries interrupted ones; a write of nothing or an error gives
// false.
bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The child leaves with _exit, so the parent's atexit handlers and copied stdio buffers are not
// run or flushed a second time. Status 4 means the answer could not be written, which inChild()
// reports as a failure.
[[noreturn]] void runChild(int out, const std::function<bool()>& prepare, const std::function<std::string()>& attempt) {
    if (!prepare()) ::_exit(writeAll(out, std::string(1, kNotPrepared)) ? 0 : 4);
    std::string answer;
    try {
        answer = kReturned + attempt();
    } catch (const std::exception& e) {
        answer = kThrew + std::string("an exception: ") + e.what();
    } catch (...) {
        answer = kThrew + std::string("an exception that is not a std::exception");
    }
    ::_exit(writeAll(out, answer) ? 0 : 4);
}

// A pipe's end, closed when it goes.
struct PipeEnd {
    // Set to -1 after closing, so the destructor does not close an end already closed by hand.
    int fd = -1;
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    ~PipeEnd() { close(); }
};

// `prepare` runs first in the child; false ends it unprepared (nullopt). The
// answer comes back through a pipe, which no file-size limit or folder mode stops.
std::optional<std::string> inChild(const std::function<bool()>& prepare, const std::function<std::string()>& attempt,
                                   std::chrono::milliseconds deadline) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw ChildFailed(std::string("No pipe for a child process: ") + std::strerror(errno));
    PipeEnd in{ends[0]}, out{ends[1]};
    ChildProcess child(
        [&] {
            // The child closes the read end it does not use.
            in.close();
            runChild(out.fd, prepare, attempt);
        },
        deadline);
    // The parent must close its write end, or the pipe would keep a writer and readToEnd() would
    // never see end of file after the child exits.
    out.close();
    // The pipe is read before waiting, so a child whose answer is larger than the pipe holds is
    // not left blocked on its write while the parent waits for it to end.
    const std::string answer = child.readToEnd(in.fd);
    const int status = child.wait();
    // An answer counts only when the child exited with 0: the text after the 'R' tag, or nothing
    // when the answer is exactly "N".
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !answer.empty()) {
        if (answer[0] == kReturned) return answer.substr(1);
        if (answer == std::string(1, kNotPrepared)) return std::nullopt;
    }
    // Anything else throws: the exception's words where the attempt threw, or how the child ended
    // otherwise.
    if (!answer.empty() && answer[0] == kThrew) throw ChildFailed("The attempt's child process threw " + answer.substr(1));
    throw ChildFailed("The attempt's child process " + fateOf(status) +
                      (WIFEXITED(status) ? " before answering (an exit in the code under test, or a sanitizer's report above)"
                                         : ""));
}

// A size in this process's /proc status ("VmHWM", "VmRSS"), in bytes.
std::uint64_t statusBytes(const char* name) {
    // Lines read like "VmHWM:    2048 kB"; that one gives 2048 * 1024 = 2097152 bytes.
    std::FILE* f = std::fopen("/proc/self/status", "re");
    if (!f) throw std::runtime_error(std::string("/proc/self/status cannot be read: ") + std::strerror(errno));
    char line[256];
    unsigned long long kb = 0;
    bool found = false;
    const size_t length = std::strlen(name);
    while (!found && std::fgets(line, sizeof line, f))
        found = std::strncmp(line, name, length) == 0 && line[length] == ':' &&
                std::sscanf(line + length + 1, "%llu", &kb) == 1;
    std::fclose(f);
    if (!found) throw std::runtime_error(std::string("/proc/self/status has no ") + name);
    return kb * 1024;
}

}  // namespace

// The end time is fixed here, so waiting to stop, reading and waiting to end share one deadline
// rather than each getting a full one.
ChildProcess::ChildProcess(const std::function<void()>& body, std::chrono::milliseconds deadline)
    : deadline_(deadline), endsAt_(std::chrono::steady_clock::now() + deadline) {
    pid_ = ::fork();
    if (pid_ < 0) throw ChildFailed(std::string("No child process: ") + std::strerror(errno));
    // In the child, a body that throws exits with 1, one that returns with 0.
    if (pid_ == 0) {
        try {
            body();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
}

ChildProcess::~ChildProcess() { end(); }

void ChildProcess::waitUntilStopped() {
    for (;;) {
        int status = 0;
        // WUNTRACED makes a stop visible; any other change the child reports means it ended, and
        // it is marked reaped so end() does not signal a process that is gone.
        const pid_t r = ::waitpid(pid_, &status, WNOHANG | WUNTRACED);
        if (r == pid_ && WIFSTOPPED(status)) return;
        if (r == pid_) {
            reaped_ = true;
            throw ChildFailed(named(pid_) + " " + fateOf(status) + " instead of stopping");
        }
        if (r < 0 && errno != EINTR) throw ChildFailed(named(pid_) + " cannot be waited for: " + std::strerror(errno));
        if (std::chrono::steady_clock::now() >= endsAt_) killPastDeadline("stop");
        std::this_thread::sleep_for(kPoll);
    }
}

void ChildProcess::resume() const { ::kill(pid_, SIGCONT); }

std::string ChildProcess::readToEnd(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        // Rounding up gives a wait of 1 ms when less than a millisecond is left, instead of
        // treating that as past the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(endsAt_ - std::chrono::steady_clock::now());
        if (left.count() <= 0) killPastDeadline("answer");
        pollfd ready{fd, POLLIN, 0};
        // Each poll lasts at most one second, and a timeout loops back to check the deadline.
        const int n = ::poll(&ready, 1, static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 1000)));
        if (n < 0 && errno != EINTR) throw ChildFailed(named(pid_) + ": its pipe cannot be read: " + std::strerror(errno));
        if (n <= 0) continue;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // End of file (the child's write end closed) or a read error ends the text with what has
        // arrived so far.
        if (got <= 0) return text;
        text.append(buffer, static_cast<size_t>(got));
    }
}

int ChildProcess::wait() {
    for (;;) {
        int status = 0;
        // Polling with WNOHANG every 2 ms, rather than blocking, is what lets the deadline be
        // checked.
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            return status;
        }
        if (r < 0 && errno != EINTR) throw ChildFailed(named(pid_) + " cannot be waited for: " + std::strerror(errno));
        if (std::chrono::steady_clock::now() >= endsAt_) killPastDeadline("end");
        std::this_thread::sleep_for(kPoll);
    }
}

// Does nothing once reaped or if the fork failed, so the destructor may run after wait().
void ChildProcess::end() {
    if (reaped_ || pid_ <= 0) return;
    ::kill(pid_, SIGKILL);  // also ends a stopped child
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
}

void ChildProcess::killPastDeadline(const char* waitingFor) {
    end();
    // For example, with a 1500 ms deadline: "did not answer within 1.5 s; it was killed".
    throw ChildFailed(named(pid_) + " did not " + waitingFor + " within " + seconds(deadline_) + "; it was killed");
}

std::string fateOf(int status) {
    if (WIFSIGNALED(status))
        return "was killed by signal " + std::to_string(WTERMSIG(status)) + " (" + ::strsignal(WTERMSIG(status)) + ")";
    if (WIFSTOPPED(status)) return "was stopped by signal " + std::to_string(WSTOPSIG(status));
    return "ended with exit status " + std::to_string(WEXITSTATUS(status));
}

std::string answerWithin(std::chrono::milliseconds deadline, const std::function<std::string()>& attempt) {
    // `prepare` always succeeds here, so the optional is never empty.
    return *inChild([] { return true; }, attempt, deadline);
}

std::optional<std::string> whereModesHold(const std::function<std::string()>& attempt,
                                          std::chrono::milliseconds deadline) {
    // Not as root, the modes already bind this user; as root the child becomes nobody, with setuid
    // last because after it the groups can no longer be changed.
    if (::geteuid() != 0) return inChild([] { return true; }, attempt, deadline);
    return inChild([] { return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0; },
                   attempt, deadline);
}

std::optional<std::string> asUser(uid_t uid, const std::vector<gid_t>& groups,
                                  const std::function<std::string()>& attempt, std::chrono::milliseconds deadline) {
    return inChild(
        [uid, &groups] {
            // The first group becomes the primary one; an empty list leaves the child unprepared,
            // so the result is nullopt.
            return !groups.empty() && ::setgroups(groups.size(), groups.data()) == 0 && ::setgid(groups.front()) == 0 &&
                   ::setuid(uid) == 0;
        },
        attempt, deadline);
}

std::optional<std::string> underFileSizeLimit(std::uint64_t bytes, const std::function<std::string()>& attempt,
                                              std::chrono::milliseconds deadline) {
    return inChild(
        [bytes] {
            core::failWritesPastFileSizeLimit();  // a write past the limit fails with EFBIG instead
            rlimit limit{};
            if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
            // The soft limit cannot go above the hard limit, so a hard limit below `bytes` leaves
            // the child unprepared.
            if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < bytes) return false;
            limit.rlim_cur = static_cast<rlim_t>(bytes);
            return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        },
        attempt, deadline);
}

std::optional<std::string> underOpenFileLimit(std::uint64_t files, const std::function<std::string()>& attempt,
                                              std::chrono::milliseconds deadline) {
    return inChild(
        [files] {
            // Both the soft and the hard limit are set, in the child alone.
            const rlimit limit{static_cast<rlim_t>(files), static_cast<rlim_t>(files)};
            return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
        },
        attempt, deadline);
}

namespace {

void requireAlone() {
    if (!aloneInProcess())
        throw ChildFailed("A peak resident size is measured only in a test alone in its process; begin the test with "
                          "`if (!core::testing::inProcessOfItsOwn()) return;`");
}

// This process's peak resident size set to its size now: whether the kernel could.
bool resetResidentPeak() {
    std::FILE* f = std::fopen("/proc/self/clear_refs", "we");
    if (!f) return false;
    // Success needs both the write and the close, since the buffered write reaches the kernel only
    // when the file is closed.
    const bool reset = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && reset;
}

// How far this process's resident size rose above its size at the start, at its peak, while `attempt` ran.
std::uint64_t growthWhile(const std::function<void()>& attempt) {
    // The peak is reset first, so VmHWM reflects only the attempt. A start of 10 MB and a peak of
    // 14 MB give 4 MB; a peak below the start gives 0.
    const std::uint64_t start = statusBytes("VmRSS");
    attempt();
    const std::uint64_t peak = statusBytes("VmHWM");
    return peak > start ? peak - start : 0;
}

}  // namespace

std::optional<std::uint64_t> peakResidentGrowth(const std::function<void()>& attempt,
                                                std::chrono::milliseconds deadline) {
    requireAlone();
    // A kernel that cannot reset the peak leaves the child unprepared (nullopt); the growth comes
    // back as decimal text.
    const auto grown =
        inChild(resetResidentPeak, [&] { return std::to_string(growthWhile(attempt)); }, deadline);
    if (!grown) return std::nullopt;
    return std::stoull(*grown);
}

std::optional<std::uint64_t> peakResidentGrowthHere(const std::function<void()>& attempt) {
    requireAlone();
    // The attempt still runs when nothing can be measured, so its own effects happen either way.
    if (!resetResidentPeak()) {
        attempt();
        return std::nullopt;
    }
    return growthWhile(attempt);
}

}  // namespace core::testing
