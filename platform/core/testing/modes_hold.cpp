/*
 * Runs a callback where folder modes apply: directly for a non-root caller, or in a forked child
 * that takes id 65534 and sends back the callback's string through a pipe.
 */
#include "platform/core/testing/modes_hold.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace core::testing {

std::optional<std::string> whereModesHold(const std::function<std::string()>& attempt) {
    if (::geteuid() != 0) return attempt();
    int out[2];
    if (::pipe(out) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        ::close(out[0]);
        // Groups go first and setuid goes last, because after setuid the child could no longer
        // change them; exit code 3 marks this failure.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const std::string r = attempt();
        const bool written = ::write(out[1], r.data(), r.size()) == static_cast<ssize_t>(r.size());
        ::_exit(written ? 0 : 4);
    }
    ::close(out[1]);
    std::string r;
    char buffer[4096];
    // The parent reads to end-of-file before reaping the child, so a large answer cannot block the
    // child's write.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) r.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return r;
}

}  // namespace core::testing
