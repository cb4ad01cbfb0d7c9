#include "platform/workbook/desktop_hand_over.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace wb {
namespace {

constexpr const char* kXlsxMimeType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

bool exitedWell(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

}  // namespace

DesktopHandOver::DesktopHandOver(std::string opener, std::chrono::milliseconds patience, std::string mimeQuery)
    : opener_(std::move(opener)), patience_(patience), mimeQuery_(std::move(mimeQuery)) {}

bool DesktopHandOver::anyProgramRegistered() const {
    if (mimeQuery_.empty()) return true;
    int out[2];
    if (::pipe(out) != 0) return true;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", 0, 0);
    std::string program = mimeQuery_, verb = "query", what = "default", type = kXlsxMimeType;
    char* argv[] = {program.data(), verb.data(), what.data(), type.data(), nullptr};
    pid_t pid = 0;
    const int started = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (started != 0) {
        ::close(out[0]);
        return true;  // cannot ask: let the opener answer
    }
    std::string answer;
    char buf[256];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        answer.append(buf, size_t(n));
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!exitedWell(status)) return true;
    return answer.find_first_not_of(" \t\r\n") != std::string::npos;
}

bool DesktopHandOver::open(const std::filesystem::path& file) {
    if (!anyProgramRegistered()) return false;
    // No shell: the file name reaches the opener as one argument, whatever it holds.
    std::string path = file.string();
    char* argv[] = {opener_.data(), path.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, opener_.c_str(), nullptr, nullptr, argv, environ) != 0) return false;

    const auto deadline = std::chrono::steady_clock::now() + patience_;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return exitedWell(status);
        if (done < 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Still running: some openers stay with the program they started, others
    // give up later. Watch it to the end and report a failure then.
    std::thread([pid, file, late = lateFailure()] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!exitedWell(status) && late && *late) (*late)(file);
    }).detach();
    return true;
}

}  // namespace wb
