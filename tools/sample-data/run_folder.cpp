#include "tools/sample-data/run_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string_view>
#include <system_error>

#include "platform/core/files.h"

namespace sample {

namespace fs = std::filesystem;

namespace {

// A run's folder is held through a lock file beside it (the folder may hold a
// database, whose layer locks the folder itself), made before the folder.
constexpr std::string_view kLockSuffix = ".lock";

fs::path lockFileOf(const fs::path& folder) { return folder.string() + std::string(kLockSuffix); }

// The lock file `path` opened and locked, when nobody else holds it and it is
// still the file of that name; -1 else. A link, a folder or a pipe of that
// name is never opened, nor waited on.
int lockFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat held {}, named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        held.st_nlink > 0 && ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
        return fd;
    ::close(fd);
    return -1;
}

// Removes what a dead run left: its folder, then its lock file (so a lock file
// without its folder is a removal cut short, finished by the next run).
void removeLeftovers(const fs::path& folder) {
    std::error_code unremoved;  // another user's, say: left as it is
    fs::remove_all(folder, unremoved);
    if (!unremoved) ::unlink(lockFileOf(folder).c_str());
}

}  // namespace

void clearDeadRuns(const fs::path& parent, const std::string& prefix) {
    std::error_code ec;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        if (name.ends_with(kLockSuffix)) {
            // Removed while locked, so no run takes it meanwhile; a run that made the
            // lock file and has not locked it yet finds it gone and makes another.
            const int fd = lockFile(it->path());
            if (fd < 0) continue;
            removeLeftovers(parent / name.substr(0, name.size() - kLockSuffix.size()));
            ::close(fd);
        } else if (std::error_code none; !fs::exists(fs::symlink_status(lockFileOf(it->path()), none))) {
            // A folder without its lock file: left by a build that held none.
            if (fs::is_directory(it->symlink_status(none))) removeLeftovers(it->path());
        }
    }
}

RunFolder::RunFolder(const fs::path& parent, const std::string& prefix) {
    clearDeadRuns(parent, prefix);
    std::random_device random;
    for (int attempt = 1;; ++attempt) {
        const fs::path name = parent / (prefix + std::to_string(::getpid()) + "-" + std::to_string(random() % 1000000));
        const fs::path lock = lockFileOf(name);
        const int made = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (made < 0 && errno == EEXIST && attempt < 100) continue;
        if (made < 0) throw fs::filesystem_error("cannot make a file", lock, std::error_code(errno, std::generic_category()));
        ::close(made);
        fd_ = lockFile(lock);
        // Taken for a dead run's by another run clearing them before it was locked: gone.
        if (fd_ < 0) {
            if (attempt < 100) continue;
            throw fs::filesystem_error("cannot hold a file of its own", lock,
                                       std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        // Made with the modes the user's umask gives, as the rest of the set.
        if (::mkdir(name.c_str(), 0777) != 0) {
            const int err = errno;
            ::unlink(lock.c_str());
            ::close(fd_);
            throw fs::filesystem_error("cannot make a folder", name, std::error_code(err, std::generic_category()));
        }
        path_ = name;
        return;
    }
}

RunFolder::~RunFolder() {
    if (!placed_) {
        std::error_code ec;
        fs::remove_all(path_, ec);
        ::unlink(lockFileOf(path_).c_str());
    }
    ::close(fd_);
}

void RunFolder::placeAs(const fs::path& target) {
    flushTree(path_);
    fs::rename(path_, target);
    placed_ = true;
    // Its lock file goes with the name it held, before the names are flushed.
    ::unlink(lockFileOf(path_).c_str());
    core::syncToDisk(target.parent_path());
}

void flushTree(const fs::path& folder) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const fs::file_status status = entry.symlink_status();
        if (fs::is_directory(status)) flushTree(entry.path());
        else if (fs::is_regular_file(status)) core::syncToDisk(entry.path());
    }
    core::syncToDisk(folder);
}

}  // namespace sample
