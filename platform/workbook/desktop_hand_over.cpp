#include "platform/workbook/desktop_hand_over.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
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
// the program as one argument, whatever it holds. The program gets standard
// input, output and error and nothing else of ours: a spreadsheet program runs
// for hours, and a descriptor it kept (another look-up's pipe) would hold up
// whoever waits for that descriptor's end. It gets the default action of the
// file-size signal, which this program ignores. `output` >= 0 becomes its
// standard output, with standard error silenced.
bool spawn(std::vector<std::string> command, pid_t& pid, int output = -1) {
    std::vector<char*> argv;
    for (auto& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    if (output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    const bool started = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return started;
}

}  // namespace

struct DesktopHandOver::Pending {
    std::mutex m;
    std::condition_variable settled;
    int count = 0;

    void enter() {
        std::lock_guard lock(m);
        ++count;
    }
    void leave() {
        std::lock_guard lock(m);
        if (--count == 0) settled.notify_all();
    }
};

DesktopHandOver::DesktopHandOver(std::string opener, std::chrono::milliseconds patience, std::string mimeQuery,
                                 std::chrono::milliseconds showing)
    : opener_(std::move(opener)),
      patience_(patience),
      mimeQuery_(std::move(mimeQuery)),
      showing_(showing),
      pending_(std::make_shared<Pending>()) {}

std::optional<std::string> DesktopHandOver::registeredProgram() const {
    if (mimeQuery_.empty()) return std::string();
    // Close-on-exec, so a program another hand-over starts meanwhile does not
    // keep the write end open and the read below ends with the query.
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::string();
    pid_t pid = 0;
    const bool started = spawn({mimeQuery_, "query", "default", kXlsxMimeType}, pid, out[1]);
    ::close(out[1]);
    if (!started) {
        ::close(out[0]);
        return std::string();  // cannot ask: let the opener answer
    }
    const std::string answer = readToEnd(out[0]);
    ::close(out[0]);
    if (!exitedWell(waitFor(pid))) return std::string();
    const size_t begin = answer.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::nullopt;
    return answer.substr(begin, answer.find_last_not_of(" \t\r\n") - begin + 1);
}

bool DesktopHandOver::open(const std::filesystem::path& file) {
    pending_->enter();
    try {
        // The thread has its own copy: the program may let go of this one meanwhile.
        std::thread([self = *this, file, late = lateFailure()]() mutable {
            if (!self.openAndWait(file) && late && *late) (*late)(file);
            self.pending_->leave();
        }).detach();
    } catch (const std::system_error&) {
        pending_->leave();
        return false;
    }
    return true;
}

bool DesktopHandOver::settle(std::chrono::milliseconds limit) {
    std::unique_lock lock(pending_->m);
    return pending_->settled.wait_for(lock, limit, [&] { return pending_->count == 0; });
}

bool DesktopHandOver::openAndWait(const std::filesystem::path& file) {
    const std::optional<std::string> program = registeredProgram();
    if (!program) return false;
    const auto untitled = newDocumentCommand(*program, file);
    pid_t pid = 0;
    if (!spawn(untitled ? *untitled : std::vector<std::string>{opener_, file.string()}, pid)) return false;
    if (const auto started = this->started(); started && *started) (*started)(file);

    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + patience_;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return exitedWell(status);
        if (done < 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Still running: some programs stay with the document they started, others
    // give up soon after. Watch it and report an error end that comes while it
    // may still be giving up. One that ran longer showed the book, and one
    // ended by a signal was ended from outside (the user, the session): how it
    // ended then says nothing of the hand-over (a suite's starter ends in an
    // error when its office program is killed).
    std::thread([pid, file, late = lateFailure(), giveUpBy = start + showing_] {
        const int status = waitFor(pid);
        if (!exitedWell(status) && !WIFSIGNALED(status) && std::chrono::steady_clock::now() < giveUpBy && late &&
            *late)
            (*late)(file);
    }).detach();
    return true;
}

}  // namespace wb
