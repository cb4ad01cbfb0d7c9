/*
 * As root, the constructor forks a child through ChildProcess. The child drops to id 65534,
 * watches the folder with inotify for created or moved-in names, and opens each one read-only as
 * it appears. Two pipes link the processes. On `answers`, the child writes one byte ("r" or "n")
 * once its watch is set up, and the constructor waits for that byte. read() closes `stop`, which
 * wakes the child's poll. The child then reads each descriptor it holds to the end and sends a
 * summary back on `answers`. Without root no child is made, and ready() stays false.
 */
#include "platform/core/testing/outsider_watch.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

#include "platform/core/files.h"
#include "platform/core/testing/child_process.h"

namespace fs = std::filesystem;

namespace core::testing {

namespace {

constexpr uid_t kNobody = 65534;

void writeText(int fd, const std::string& text) {
    // Retries on EINTR and continues after short writes; any other error, or a zero-byte write,
    // leaves the rest unwritten.
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Opens each file the events on `watch` name as made or moved into `dir`.
void openNamed(int watch, int dir, std::map<std::string, int>& opened) {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        // The inotify descriptor is non-blocking, so this drains every queued event and returns at
        // the first read that finds none.
        const ssize_t n = ::read(watch, buffer, sizeof buffer);
        if (n <= 0) return;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            // A name seen twice keeps its first descriptor. O_NOFOLLOW makes a symlink fail to
            // open, and a file that cannot be opened is not recorded.
            if (e->len > 0 && !opened.count(e->name)) {
                const int fd = ::openat(dir, e->name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
                if (fd >= 0) opened[e->name] = fd;
            }
            // Each record is the fixed header followed by `len` bytes of padded name.
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
}

// The child's watch: "r" once it watches (or "n" where it cannot become the
// outsider), then, once `stop` closes, what it read.
void watch(const fs::path& folder, int stop, int out) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
        writeText(out, "n");
        return;
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (dir < 0 || events < 0 || ::inotify_add_watch(events, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
        writeText(out, "n");
        return;
    }
    writeText(out, "r");
    std::map<std::string, int> opened;
    for (;;) {
        pollfd fds[2] = {{events, POLLIN, 0}, {stop, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
        // Events are drained even when only `stop` fired, so a file made just before the close is
        // still opened.
        openNamed(events, dir, opened);
        if (fds[1].revents != 0) break;
    }
    std::string seen;
    int more = 0;
    // Reading happens only after the stop, so each descriptor yields everything written into its
    // file meanwhile; the map's order is by name.
    for (const auto& [name, fd] : opened) {
        std::string bytes;
        core::readAll(fd, bytes);
        if (bytes.empty()) continue;
        // Names are listed until the summary reaches 400 characters, and later non-empty files are
        // only counted.
        if (seen.size() < 400) seen += name + ": " + std::to_string(bytes.size()) + " bytes; ";
        else ++more;
    }
    if (more > 0) seen += "and " + std::to_string(more) + " more";
    writeText(out, seen);
}

}  // namespace

struct OutsiderWatch::Child {
    int stop = -1, answers = -1;
    std::optional<ChildProcess> process;
    bool ready = false;
    ~Child() {
        if (stop >= 0) ::close(stop);
        if (answers >= 0) ::close(answers);
    }
};

OutsiderWatch::OutsiderWatch(const fs::path& folder) : child_(std::make_unique<Child>()) {
    if (::geteuid() != 0) return;
    int stop[2], answers[2];
    if (::pipe2(stop, O_CLOEXEC) != 0) throw ChildFailed(std::string("No pipe: ") + std::strerror(errno));
    if (::pipe2(answers, O_CLOEXEC) != 0) {
        ::close(stop[0]);
        ::close(stop[1]);
        throw ChildFailed(std::string("No pipe: ") + std::strerror(errno));
    }
    // Each side closes the other's pipe ends, so the parent's close of stop[1] is the child's
    // end-of-file, and the child's exit ends `answers`.
    child_->process.emplace([&] {
        ::close(stop[1]);
        ::close(answers[0]);
        watch(folder, stop[0], answers[1]);
    });
    ::close(stop[0]);
    ::close(answers[1]);
    // The ends now belong to Child, whose destructor closes them if the constructor throws below.
    child_->stop = stop[1];
    child_->answers = answers[0];
    char first = 0;
    ssize_t n;
    // End-of-file here (n == 0) means the child exited before writing its first byte.
    while ((n = ::read(child_->answers, &first, 1)) < 0 && errno == EINTR) {
    }
    if (n != 1) throw ChildFailed("The outsider's child process ended before it watched the folder");
    child_->ready = first == 'r';
}

OutsiderWatch::~OutsiderWatch() = default;

bool OutsiderWatch::ready() const { return child_->ready; }

std::string OutsiderWatch::read() {
    ::close(child_->stop);
    child_->stop = -1;
    // The first byte was already consumed by the constructor, so this gets only the summary.
    const std::string seen = child_->process->readToEnd(child_->answers);
    const int status = child_->process->wait();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw ChildFailed("The outsider's child process " + fateOf(status));
    return seen;
}

}  // namespace core::testing
