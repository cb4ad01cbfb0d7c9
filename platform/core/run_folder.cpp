#include "platform/core/run_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "platform/core/files.h"
#include "platform/core/staging.h"

namespace core {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLockSuffix = ".lock";

fs::path lockFileOf(const fs::path& folder) { return folder.string() + std::string(kLockSuffix); }

// What a dead run left: its folder, then its lock file (a lock file without
// its folder is a removal cut short, finished by the next run).
void removeLeftovers(const fs::path& folder) {
    std::error_code unremoved;
    fs::remove_all(folder, unremoved);
    if (!unremoved) ::unlink(lockFileOf(folder).c_str());
}

}  // namespace

void RunFolder::clearDeadRuns(const fs::path& parent, const std::string& prefix) {
    std::error_code ec;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        if (name.ends_with(kLockSuffix)) {
            // Removed while locked, so no run takes it meanwhile; a run that made the
            // lock file and has not locked it yet finds it gone and makes another.
            const int fd = lockDeadRunsFile(it->path());
            if (fd < 0) continue;
            removeLeftovers(parent / name.substr(0, name.size() - kLockSuffix.size()));
            ::close(fd);
            continue;
        }
        // A folder of this user's without its lock file: left by a build that held none.
        std::error_code none;
        struct stat st {};
        if (!fs::exists(fs::symlink_status(lockFileOf(it->path()), none)) && ::lstat(it->path().c_str(), &st) == 0 &&
            S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
            removeLeftovers(it->path());
    }
}

RunFolder::RunFolder(const fs::path& parent, const std::string& prefix, mode_t modes) {
    const auto cannot = [&](int err) {
        return std::runtime_error("Cannot make a folder to build in, in '" + parent.string() +
                                  "': " + std::strerror(err));
    };
    for (int attempt = 1;; ++attempt) {
        const fs::path name = parent / (prefix + std::to_string(::getpid()) + "-" + randomTail());
        const fs::path lock = lockFileOf(name);
        const int made = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (made < 0 && errno == EEXIST && attempt < 100) continue;
        if (made < 0) throw cannot(errno);
        ::close(made);
        // Taken for a dead run's by a run clearing them before it was locked: gone, made again.
        fd_ = lockDeadRunsFile(lock);
        if (fd_ < 0 && attempt < 100) continue;
        if (fd_ < 0) throw cannot(EAGAIN);
        if (::mkdir(name.c_str(), modes) != 0) {
            const int err = errno;
            ::unlink(lock.c_str());
            ::close(fd_);
            throw cannot(err);
        }
        path_ = name;
        return;
    }
}

RunFolder::~RunFolder() {
    if (!placed_) {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
        ::unlink(lockFileOf(path_).c_str());
    }
    ::close(fd_);
}

int RunFolder::placeAs(const fs::path& target) {
    syncTreeToDisk(path_);
    fs::rename(path_, target);
    placed_ = true;
    // Its lock file goes with the name it held, before the names are flushed.
    ::unlink(lockFileOf(path_).c_str());
    return flushToDisk(target.parent_path());
}

}  // namespace core
