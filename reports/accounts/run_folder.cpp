/*
 * Makes a fresh build folder through mkdtemp, keeps it open as a descriptor holding a non-blocking
 * exclusive flock for as long as the object lives, and removes it with everything in it on
 * destruction. clearDeadRuns walks the parent folder and removes each of this user's prefixed
 * folders whose lock it can take, which a living RunFolder would still hold.
 */
#include "reports/accounts/run_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace reports::accounts {

namespace fs = std::filesystem;

namespace {

// O_NOFOLLOW with O_DIRECTORY makes the open fail on a symbolic link or on anything but a folder,
// so callers skip those entries.
int openFolder(const fs::path& path) { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }

}  // namespace

RunFolder::RunFolder(const fs::path& folder, const std::string& prefix) {
    std::string pattern = (folder / (prefix + "XXXXXX")).string();
    // mkdtemp rewrites the six X's in place, so it needs a writable, NUL-terminated copy of the
    // pattern.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr)
        throw std::runtime_error("Cannot make a folder to build in, in '" + folder.string() +
                                 "': " + std::strerror(errno));
    path_ = fs::path(name.data());
    fd_ = openFolder(path_);
    // Where the file system takes no such lock, no other run removes this one either.
    if (fd_ >= 0) (void)::flock(fd_, LOCK_EX | LOCK_NB);
}

// The folder is removed before the descriptor closes, so the lock is held until the contents are
// gone and another run's clearDeadRuns cannot take it meanwhile.
RunFolder::~RunFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    if (fd_ >= 0) ::close(fd_);
}

void RunFolder::clearDeadRuns(const fs::path& folder, const std::string& prefix) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path path = it->path();
        if (path.filename().string().rfind(prefix, 0) != 0) continue;
        const int fd = openFolder(path);  // a link or a file is never opened
        if (fd < 0) continue;
        struct stat st {};
        // A lock that fails means a live run holds the folder; only folders owned by the effective
        // user are touched.
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
        ::close(fd);
    }
}

}  // namespace reports::accounts
