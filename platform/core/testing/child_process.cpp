#include "platform/core/testing/child_process.h"

#include <cstring>
#include <exception>

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/file_size_signal.h"

namespace core::testing {

namespace {

// The child's first byte says how the attempt ended; the rest is its text.
constexpr char kReturned = 'R';
constexpr char kThrew = 'X';
constexpr char kNotPrepared = 'N';  // `prepare` failed: no child of the kind asked for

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

// How the child ended when it gave no text back, for the failing test's message.
std::string fateOf(int status, const std::string& answer) {
    if (WIFSIGNALED(status))
        return "was killed by signal " + std::to_string(WTERMSIG(status)) + " (" + ::strsignal(WTERMSIG(status)) + ")";
    if (!answer.empty() && answer[0] == kThrew) return "threw " + answer.substr(1);
    return "ended with exit status " + std::to_string(WEXITSTATUS(status)) +
           " before answering (an exit in the code under test, or a sanitizer's report above)";
}

// `prepare` runs first in the child; false ends it unprepared (nullopt). The
// answer comes back through a pipe, which no file-size limit or folder mode stops.
std::optional<std::string> inChild(const std::function<bool()>& prepare, const std::function<std::string()>& attempt) {
    int out[2];
    if (::pipe(out) != 0) throw ChildFailed(std::string("No pipe for a child process: ") + std::strerror(errno));
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int err = errno;
        ::close(out[0]);
        ::close(out[1]);
        throw ChildFailed(std::string("No child process: ") + std::strerror(err));
    }
    if (pid == 0) {
        ::close(out[0]);
        runChild(out[1], prepare, attempt);
    }
    ::close(out[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        answer.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !answer.empty()) {
        if (answer[0] == kReturned) return answer.substr(1);
        if (answer == std::string(1, kNotPrepared)) return std::nullopt;
    }
    throw ChildFailed("The attempt's child process " + fateOf(status, answer));
}

}  // namespace

std::optional<std::string> whereModesHold(const std::function<std::string()>& attempt) {
    if (::geteuid() != 0) return inChild([] { return true; }, attempt);
    return inChild([] { return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0; },
                   attempt);
}

std::optional<std::string> underFileSizeLimit(std::uint64_t bytes, const std::function<std::string()>& attempt) {
    return inChild(
        [bytes] {
            core::failWritesPastFileSizeLimit();  // a write past the limit fails with EFBIG instead
            rlimit limit{};
            if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
            if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < bytes) return false;
            limit.rlim_cur = static_cast<rlim_t>(bytes);
            return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        },
        attempt);
}

std::optional<std::string> underOpenFileLimit(std::uint64_t files, const std::function<std::string()>& attempt) {
    return inChild(
        [files] {
            const rlimit limit{static_cast<rlim_t>(files), static_cast<rlim_t>(files)};
            return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
        },
        attempt);
}

}  // namespace core::testing
