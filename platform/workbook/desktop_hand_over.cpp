#include "platform/workbook/desktop_hand_over.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace wb {

DesktopHandOver::DesktopHandOver(std::string opener, std::chrono::milliseconds patience)
    : opener_(std::move(opener)), patience_(patience) {}

bool DesktopHandOver::open(const std::filesystem::path& file) {
    // No shell: the file name reaches the opener as one argument, whatever it holds.
    std::string path = file.string();
    char* argv[] = {opener_.data(), path.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, opener_.c_str(), nullptr, nullptr, argv, environ) != 0) return false;

    const auto deadline = std::chrono::steady_clock::now() + patience_;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Some openers stay with the program they started; collect them when they end.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}

}  // namespace wb
