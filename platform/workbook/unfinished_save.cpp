#include "platform/workbook/unfinished_save.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "platform/core/staging.h"

namespace wb {

namespace fs = std::filesystem;

namespace {

// Between the target's name and the six characters that make the name unique.
constexpr std::string_view kMark = ".unfinished-";
constexpr size_t kUnique = 6;
// Only workbooks are saved so: a user's ".notes.txt.unfinished-draft1" is not ours.
constexpr std::string_view kBookSuffix = ".xlsx";

bool lockFile(int fd, int how) {
    int r;
    while ((r = ::flock(fd, how)) != 0 && errno == EINTR) {
    }
    return r == 0;
}

// Removes the file when it is a leftover: ours, and no save holds its lock.
// False when it stays.
bool removeLeftover(const std::string& path) {
    const int fd = core::lockDeadRunsFile(path);
    if (fd < 0) return errno == ENOENT;  // its save ended meanwhile
    const bool gone = ::unlink(path.c_str()) == 0;
    ::close(fd);
    return gone;
}

}  // namespace

UnfinishedSave::UnfinishedSave(const fs::path& target) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // A clean-up may take a file just made, before its lock is held, for a
    // leftover and remove it: the save then starts again under another name.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string path =
            (folder / ("." + target.filename().string() + std::string(kMark) + std::string(kUnique, 'X'))).string();
        // Close-on-exec: a program started meanwhile would hold the lock for as long as it runs.
        const int fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0) {
            error_ = errno;
            return;
        }
        // Where the file system knows no locks, no clean-up can take the file either.
        if (!lockFile(fd, LOCK_EX) || core::stillNamed(AT_FDCWD, path, fd)) {
            path_ = std::move(path);
            fd_ = fd;
            return;
        }
        ::close(fd);
    }
    error_ = EAGAIN;
}

UnfinishedSave::~UnfinishedSave() {
    if (fd_ < 0) return;
    if (!moved_) ::unlink(path_.c_str());  // before the lock goes, so no clean-up finds it unlocked
    ::close(fd_);
}

bool isUnfinishedSaveName(std::string_view name) {
    // "." + a workbook's name + the mark + what mkostemp put for the Xs.
    const size_t mark = name.rfind(kMark);
    if (name.empty() || name[0] != '.' || mark == std::string_view::npos) return false;
    const std::string_view target = name.substr(1, mark - 1);
    const std::string_view unique = name.substr(mark + kMark.size());
    return target.size() > kBookSuffix.size() && target.ends_with(kBookSuffix) && unique.size() == kUnique &&
           std::all_of(unique.begin(), unique.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

int removeUnfinishedSaves(const fs::path& folder) {
    int stayed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& file = it->path();
        if (isUnfinishedSaveName(file.filename().string()) && !removeLeftover(file.string())) ++stayed;
    }
    return stayed;
}

}  // namespace wb
