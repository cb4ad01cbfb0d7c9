#include "platform/workbook/desktop_hand_over.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/workbook/desktop_hand_over_program.h"

extern char** environ;

namespace wb {
namespace {

constexpr const char* kXlsxMimeType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

bool exitedWell(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Starts the command without a shell: every word, the file name too, reaches
// the program as one argument, whatever it holds.
bool spawn(std::vector<std::string> command, pid_t& pid, const posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<char*> argv;
    for (auto& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    return ::posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) == 0;
}

}  // namespace

DesktopHandOver::DesktopHandOver(std::string opener, std::chrono::milliseconds patience, std::string mimeQuery)
    : opener_(std::move(opener)), patience_(patience), mimeQuery_(std::move(mimeQuery)) {}

std::optional<std::string> DesktopHandOver::registeredProgram() const {
    if (mimeQuery_.empty()) return std::string();
    int out[2];
    if (::pipe(out) != 0) return std::string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", 0, 0);
    pid_t pid = 0;
    const bool started = spawn({mimeQuery_, "query", "default", kXlsxMimeType}, pid, &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (!started) {
        ::close(out[0]);
        return std::string();  // cannot ask: let the opener answer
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
    if (!exitedWell(waitFor(pid))) return std::string();
    const size_t begin = answer.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::nullopt;
    return answer.substr(begin, answer.find_last_not_of(" \t\r\n") - begin + 1);
}

bool DesktopHandOver::open(const std::filesystem::path& file) {
    // The thread has its own copy: the program may let go of this one meanwhile.
    std::thread([self = *this, file, late = lateFailure()]() mutable {
        if (!self.openAndWait(file) && late && *late) (*late)(file);
    }).detach();
    return true;
}

bool DesktopHandOver::openAndWait(const std::filesystem::path& file) {
    const std::optional<std::string> program = registeredProgram();
    if (!program) return false;
    const auto untitled = newDocumentCommand(*program, file);
    pid_t pid = 0;
    if (!spawn(untitled ? *untitled : std::vector<std::string>{opener_, file.string()}, pid)) return false;

    const auto deadline = std::chrono::steady_clock::now() + patience_;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return exitedWell(status);
        if (done < 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Still running: some programs stay with the document they started, others
    // give up later. Watch it to the end and report a failure then.
    std::thread([pid, file, late = lateFailure()] {
        if (!exitedWell(waitFor(pid)) && late && *late) (*late)(file);
    }).detach();
    return true;
}

}  // namespace wb
