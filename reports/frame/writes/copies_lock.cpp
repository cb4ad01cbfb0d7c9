#include "reports/frame/writes/copies_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/core/file_in_the_way.h"
#include "platform/core/heartbeat.h"
#include "platform/core/shared_files.h"
#include "platform/core/staging.h"

namespace reports {

namespace {

// Whether the lock held on `fd` is on the file that `file` names now: a holder
// removes the file as it lets go, so a lock won on the removed file is no lock.
bool stillNamed(int fd, const std::filesystem::path& file) { return core::stillNamed(AT_FDCWD, file.string(), fd); }

std::string cannotOpen(const std::filesystem::path& file, int err) {
    const std::string cannot =
        "Cannot open the lock file " + file.string() + " for writing (" + std::generic_category().message(err) + "): ";
    // Another member's lock in a sticky folder, which only its owner or the folder's may remove.
    if (auto who = core::whoMayReplaceAll({file}))
        return cannot + "a run that was cut off left it, and the folder is sticky, so only " + *who +
               ", may take it over";
    return cannot + "the table's copies are taken and put back only by a user who may write in '" +
           file.parent_path().string() + "', on a drive that is not read-only";
}

// A lock file that cannot be opened for writing but exists: another user's
// holder made it. Opened read-only to learn whether that holder is alive; one
// no one holds is removed, as its holder would have done. False while held.
// Throws, with `openErr`, where a file open read-only cannot be locked (NFS).
bool removedAsLeftOver(const std::filesystem::path& file, int openErr) {
    const int fd = core::openPlainFile(file, O_RDONLY, core::OtherNames::Refused);
    if (fd < 0) throw std::runtime_error(errno == ELOOP ? core::notPlainFileRefusal(file) : cannotOpen(file, openErr));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK || err == EINTR) return false;
        throw std::runtime_error(cannotOpen(file, openErr));
    }
    const bool removed = !stillNamed(fd, file) || ::unlink(file.c_str()) == 0;
    const int err = errno;
    ::close(fd);
    if (!removed) throw std::runtime_error(cannotOpen(file, err));
    return true;
}

std::string keepsBeingReplaced(const std::filesystem::path& file, int tries) {
    return "Cannot lock " + file.string() + ": it was removed or replaced under each of " + std::to_string(tries) +
           " tries in a row. Other runs may be taking it one after another (try again when they have finished), or the drive of '" +
           file.parent_path().string() +
           "' does not keep a file's identity, which the lock needs (keep the data on a drive that does).";
}

std::function<void(const std::filesystem::path&)>& lockWonCheck() {
    static std::function<void(const std::filesystem::path&)> check;
    return check;
}

}  // namespace

std::optional<CopiesLock> CopiesLock::take(const std::filesystem::path& file, const std::filesystem::path& table,
                                           std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    int replacedInARow = 0;  // tries that met the file removed or replaced
    for (;;) {
        bool replaced = false;  // the lock file went from under this attempt
        // Open for writing: over NFS an exclusive flock needs it. Made where
        // nothing has its name, writable by whoever may write the table; a
        // link or another user's file put under the name is never opened.
        int fd = core::openPlainFile(file, O_RDWR, core::OtherNames::Refused);
        if (fd < 0 && errno == ENOENT)
            fd = core::makePlainFile(file, O_RDWR, core::besideFileModes(table));
        if (fd < 0) {
            const int err = errno;
            if (err == ELOOP) throw std::runtime_error("Cannot lock the table's copies: " + core::notPlainFileRefusal(file));
            if (err == EEXIST) replaced = true;  // made by another run meanwhile
            else if (err != EACCES || ::access(file.c_str(), F_OK) != 0) throw std::runtime_error(cannotOpen(file, err));
            else replaced = removedAsLeftOver(file, err);
        } else if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (lockWonCheck()) lockWonCheck()(file);
            if (stillNamed(fd, file)) return CopiesLock(file, fd);
            ::close(fd);
            replaced = true;
        } else {
            const int err = errno;
            ::close(fd);
            if (err != EWOULDBLOCK && err != EINTR)
                throw std::runtime_error("Cannot lock " + file.string() + ": " + std::generic_category().message(err));
        }
        // Its holder has just let go (or a left-over file is gone): the first
        // try again goes at once, later ones wait like any other.
        replacedInARow = replaced ? replacedInARow + 1 : 0;
        if (replacedInARow == 1) continue;
        if (std::chrono::steady_clock::now() >= deadline) {
            if (replaced) throw std::runtime_error(keepsBeingReplaced(file, replacedInARow));
            return std::nullopt;
        }
        core::heartbeatNow();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void CopiesLock::setLockWonCheck(std::function<void(const std::filesystem::path&)> check) {
    lockWonCheck() = std::move(check);
}

CopiesLock::CopiesLock(CopiesLock&& other) noexcept : file_(std::move(other.file_)), fd_(other.fd_) { other.fd_ = -1; }

CopiesLock::~CopiesLock() {
    if (fd_ < 0) return;
    ::unlink(file_.c_str());  // while held: a waiter that wins the removed file tries again
    ::close(fd_);
}

}  // namespace reports
