#include "platform/core/testing/child_process.h"

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace core::testing {

namespace {

// `prepare` runs first in the child; false ends it as failed. The answer comes
// back through a pipe, which no file-size limit or folder mode stops.
std::optional<std::string> inChild(const std::function<bool()>& prepare, const std::function<std::string()>& attempt) {
    int out[2];
    if (::pipe(out) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        ::close(out[0]);
        if (!prepare()) ::_exit(3);
        const std::string r = attempt();
        const bool written = ::write(out[1], r.data(), r.size()) == static_cast<ssize_t>(r.size());
        ::_exit(written ? 0 : 4);
    }
    ::close(out[1]);
    std::string r;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) r.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return r;
}

}  // namespace

std::optional<std::string> whereModesHold(const std::function<std::string()>& attempt) {
    if (::geteuid() != 0) return attempt();
    return inChild([] { return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0; },
                   attempt);
}

std::optional<std::string> underFileSizeLimit(std::uint64_t bytes, const std::function<std::string()>& attempt) {
    return inChild(
        [bytes] {
            ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
            const rlimit limit{static_cast<rlim_t>(bytes), RLIM_INFINITY};
            return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        },
        attempt);
}

std::optional<std::string> withNoFileToSpare(const std::function<std::string()>& attempt) {
    return inChild(
        [] {
            // A new descriptor takes the lowest free number: a limit at it leaves none.
            const int lowestFree = ::dup(0);
            if (lowestFree < 0) return false;
            ::close(lowestFree);
            rlimit limit{};
            if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
            limit.rlim_cur = static_cast<rlim_t>(lowestFree);
            return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
        },
        attempt);
}

}  // namespace core::testing
