/*
 * Writes files under a hidden random passing name beside their target, then moves them into place
 * durably. The bytes are fsynced, the name is renamed (optionally without replacing), and the
 * folder holding the new name is flushed. StagedFile owns the descriptor and removes its passing
 * file on destruction unless its rename succeeded. place() runs flushBytes, rename and flushName
 * in that order. Helpers make random names, recognise and sweep passing files a cut-off run left,
 * copy between descriptors, lock a dead run's lock file and tell what stands at a name without
 * following links.
 */
#include "platform/core/staging.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "platform/core/file_in_the_way.h"
#include "platform/core/files.h"
#include "platform/core/text.h"

namespace fs = std::filesystem;

namespace core {

namespace {

// Falls back to std::random_device whenever getrandom fails or fills fewer bytes than asked, and
// that fallback overwrites every byte.
void randomBytes(unsigned char* bytes, size_t count) {
    if (::getrandom(bytes, count, 0) == static_cast<ssize_t>(count)) return;
    std::random_device device;
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(device());
}

}  // namespace

// Sixteen lowercase hex characters, with the high nibble of each byte first: the byte 0xa3 gives
// 'a' (index 10) then '3'.
std::string randomTail() {
    unsigned char bytes[8];
    randomBytes(bytes, sizeof bytes);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

// For "t.dat" and the number 42 this gives ".t.dat.tmp42". The number is the unsigned decimal of
// eight random bytes, up to twenty digits.
std::string passingNameOf(std::string_view name) {
    std::uint64_t number = 0;
    randomBytes(reinterpret_cast<unsigned char*>(&number), sizeof number);
    // Digits only: what a cut-off run left is told by them (Table's sweep of scratch files).
    return "." + std::string(name) + ".tmp" + std::to_string(number);
}

// For of "t.dat", head is 10, so ".t.dat.tmp42" (12 characters) matches while ".t.dat.tmp" does
// not. The name part compares without case, ".tmp" with case, and at least one digit must follow.
bool isPassingNameOf(std::string_view name, std::string_view of) {
    const size_t head = 1 + of.size() + 4;  // "." NAME ".tmp"
    if (name.size() <= head || name[0] != '.' || !equalsNoCase(name.substr(1, of.size()), of) ||
        name.substr(1 + of.size(), 4) != ".tmp")
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(head), name.end(),
                       [](unsigned char c) { return std::isdigit(c); });
}

// Matching names are collected first and removed only after the listing ends, so the folder does
// not change under the iterator. A listing error ends collection, but what was gathered is still
// removed, and each removal's error is ignored.
void sweepPassingFiles(const fs::path& folder, const std::vector<std::string>& names,
                       const std::function<bool(std::string_view name)>& alsoLeft) {
    std::error_code ec;
    std::vector<fs::path> left;
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if ((alsoLeft && alsoLeft(name)) ||
            std::any_of(names.begin(), names.end(), [&](const std::string& of) { return isPassingNameOf(name, of); }))
            left.push_back(it->path());
    }
    for (const auto& file : left) fs::remove(file, ec);  // the name only, never what a link there leads to
}

// Where no plain file stands at held, the folder's modes apply. Otherwise the result takes held's
// group and list and only the read and write bits both held and the folder give. If the folder
// cannot be looked at, the struct's defaults stand in for the folder's side.
FolderFileModes besideFileModes(const fs::path& held) {
    const fs::path folder = held.parent_path().empty() ? fs::path(".") : held.parent_path();
    const auto grant = FileGrant::of(held);
    if (!grant || !S_ISREG(grant->status().st_mode)) return folderFileModes(folder);
    struct stat dir {};
    FolderFileModes within;  // what the umask would give, outside a folder one can look at
    if (::stat(folder.c_str(), &dir) == 0) within = {static_cast<mode_t>((dir.st_mode & 0666) | S_IRUSR | S_IWUSR), dir.st_gid, {}};
    return heldFileModes(*grant, within);
}

// Returns 0 on success, otherwise the system's error number.
int placeNamed(int fromDir, const std::string& from, int toDir, const std::string& to, Placing how) {
    if (how == Placing::WithoutReplacing) return placeWithoutReplacing(fromDir, from, toDir, to);
    return ::renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0 ? 0 : errno;
}

// Without kernel support for RENAME_NOREPLACE (EINVAL or ENOSYS), the name is looked at without
// following a link, and anything standing there, even a dangling link, gives EEXIST.
int placeWithoutReplacing(int fromDir, const std::string& from, int toDir, const std::string& to) {
    if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    struct stat st {};
    if (::fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return ::renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0 ? 0 : errno;
}

// Copies from in's current offset to the end of input, advancing both descriptors' offsets. An
// unsupported-operation error from copy_file_range switches to reads and writes only while nothing
// has been copied yet; after that it is returned as the error.
CopiedBytes copyBytes(int in, int out) noexcept {
    CopiedBytes done;
    // In the kernel where it can; a file system that cannot falls back to reads and writes.
    bool inKernel = true;
    char buffer[65536];
    for (;;) {
        ssize_t n = 0;
        if (inKernel) {
            n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) &&
                done.count == 0) {
                inKernel = false;
                continue;
            }
        } else {
            n = ::read(in, buffer, sizeof buffer);
            // Marks a failed read so the caller can tell a read error from a write error; both end
            // with the errno kept in error.
            if (n < 0 && errno != EINTR) done.reading = true;
            for (ssize_t written = 0; n > 0 && written < n;) {
                const ssize_t w = ::write(out, buffer + written, static_cast<size_t>(n - written));
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) {
                    // Sends a failed write to the shared error path with write's errno still set
                    // and reading left false.
                    n = -1;
                    break;
                }
                written += w;
            }
        }
        // An interrupted read or kernel copy is retried without counting anything.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            done.error = errno;
            return done;
        }
        // Zero from either path means the end of input.
        if (n == 0) return done;
        done.count += static_cast<std::uint64_t>(n);
    }
}

// A file system that cannot sync a folder (EINVAL) keeps nothing to flush.
int flushFolder(int fd) noexcept { return ::fsync(fd) != 0 && errno != EINVAL ? errno : 0; }

namespace {

int renameStaged(int dir, const fs::path& passing, const fs::path& target, Placing how) noexcept {
    return placeNamed(dir, passing.string(), dir, target.string(), how);
}

// A folder that cannot be opened to flush its names (one the user may write
// but not list) has its file system flushed through the file `fd` placed there.
int flushNameOf(const fs::path& target, int fd) noexcept {
    return flushToDisk(target.parent_path().empty() ? fs::path(".") : target.parent_path(), fd);
}

}  // namespace

// placed tells the caller whether the rename happened. A nonzero return with placed true means
// only the folder flush failed, and the target already holds the new bytes.
int placeStaged(int fd, const fs::path& passing, const fs::path& target, Placing how, bool& placed) noexcept {
    placed = false;
    if (::fsync(fd) != 0) return errno;
    if (const int err = renameStaged(AT_FDCWD, passing, target, how)) return err;
    placed = true;
    return flushNameOf(target, fd);
}

// With no passing name given, one is made in the target's folder, or "." when it has none: target
// "t.dat" gives "./.t.dat.tmp" followed by random digits.
StagedFile::StagedFile(const fs::path& target, const GiveModes& giveModes, const fs::path& passing)
    : target_(target),
      passing_(passing.empty() ? (target.parent_path().empty() ? fs::path(".") : target.parent_path()) /
                                     passingNameOf(target.filename().string())
                               : passing) {
    make(giveModes);
}

// Both names are looked up in dir, so the passing file lies in the same folder as its target.
StagedFile::StagedFile(int dir, const std::string& target, const GiveModes& giveModes, const std::string& passing)
    : target_(target), passing_(passing.empty() ? passingNameOf(target) : passing), dir_(dir) {
    make(giveModes);
}

// A failure is kept in error_ instead of thrown, and made_ stays false, so the destructor never
// unlinks a name this object did not create. With giveModes the file is born with kBornModes and
// then given its modes; without it, it gets 0644 under the umask.
void StagedFile::make(const GiveModes& giveModes) {
    fd_ = ::openat(dir_, passing_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   giveModes ? kBornModes : 0644);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    made_ = true;
    if (giveModes) giveModes(fd_);
}

// The moved-from object loses its descriptor and made_, so only the new one closes the file and
// removes the passing name.
StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)),
      passing_(std::move(other.passing_)),
      dir_(other.dir_),
      fd_(std::exchange(other.fd_, -1)),
      error_(other.error_),
      made_(std::exchange(other.made_, false)),
      placed_(other.placed_) {}

// After a successful rename the passing name belongs to the target, so it is unlinked only when
// this object made it and never placed it.
StagedFile::~StagedFile() {
    if (fd_ >= 0) ::close(fd_);
    if (made_ && !placed_) ::unlinkat(dir_, passing_.c_str(), 0);
}

// Setting -1 keeps the destructor from closing the descriptor a second time.
void StagedFile::closeFile() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int StagedFile::write(std::string_view bytes) noexcept {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // Keeps the loop from spinning forever on a write that makes no progress.
        if (n == 0) return ENOSPC;  // nothing written, nothing said: no room
        done += static_cast<size_t>(n);
    }
    return 0;
}

// The bytes reach disk before the rename, so the target name never lands on a partial file, and
// the folder flush afterwards makes the new name itself survive. placed_ is reset first, so a
// failing step leaves the passing file for the destructor to remove.
int StagedFile::place(Placing how) noexcept {
    placed_ = false;
    if (const int err = flushBytes()) return err;
    if (const int err = rename(how)) return err;
    return flushName();
}

int StagedFile::flushBytes() noexcept { return ::fsync(fd_) == 0 ? 0 : errno; }

int StagedFile::rename(Placing how) noexcept {
    const int err = renameStaged(dir_, passing_, target_, how);
    placed_ = err == 0;
    return err;
}

// The file stays open until its name is flushed.
int StagedFile::flushName() noexcept { return dir_ == AT_FDCWD ? flushNameOf(target_, fd_) : flushFolder(dir_); }

// Returns a descriptor only for a regular file of this effective user whose exclusive lock nobody
// holds and which the path still names once locked. Otherwise it returns -1 with errno ENOENT
// (gone or replaced) or EBUSY (anything else).
int lockDeadRunsFile(const fs::path& path) {
    // Opened for writing: on NFS an exclusive lock needs it.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) errno = EBUSY;
        return -1;
    }
    struct stat held {};
    int locked = -1;
    // LOCK_NB fails at once on a lock a live run holds instead of waiting for that run to end;
    // O_NONBLOCK at open keeps a pipe at the name from blocking.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid())
        while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
    if (locked != 0) {
        ::close(fd);
        errno = EBUSY;
        return -1;
    }
    // Removed or renamed since it was opened: its run ended, or took it away.
    if (::fstat(fd, &held) != 0 || held.st_nlink == 0 || !stillNamed(AT_FDCWD, path.string(), held)) {
        ::close(fd);
        errno = ENOENT;
        return -1;
    }
    return fd;
}

// Looks at the name itself, never a link's target. A regular file with more than one link is
// NamedTwice, sockets and devices fall to Device, and a lookup error other than ENOENT is Unknown.
Standing standingAt(int dir, const std::string& name) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Standing::Nothing : Standing::Unknown;
    if (S_ISLNK(st.st_mode)) return Standing::Link;
    if (S_ISDIR(st.st_mode)) return Standing::Folder;
    if (S_ISFIFO(st.st_mode)) return Standing::Pipe;
    if (S_ISREG(st.st_mode)) return st.st_nlink > 1 ? Standing::NamedTwice : Standing::PlainFile;
    return Standing::Device;
}

// A negative or unreadable descriptor counts as not named.
bool stillNamed(int dir, const std::string& name, int fd) {
    struct stat held {};
    return fd >= 0 && ::fstat(fd, &held) == 0 && stillNamed(dir, name, held);
}

// True only when the name, not followed if it is a link, leads to the same file as held, as
// sameFile judges.
bool stillNamed(int dir, const std::string& name, const struct stat& held) {
    struct stat named {};
    return ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(held, named);
}

// found stays false only when nothing has the name. Anything else is found, with distrust holding
// why it cannot be relied on, or left unset for a single-named plain file whose owner may write
// the table.
Leftover leftoverAt(int dir, const std::string& name, const FileGrant& table, const std::string& tableName) {
    struct stat st {};
    Leftover found;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return found;
        found.found = true;
        found.distrust = std::string("it cannot be looked at: ") + std::strerror(errno);
        return found;
    }
    found.found = true;
    // The owner is recorded even for entries that are then distrusted.
    found.owner = st.st_uid;
    switch (standingAt(dir, name)) {
        case Standing::PlainFile: break;
        case Standing::NamedTwice:
            found.distrust = "it has other names as well (a hard link), so who made it cannot be told";
            return found;
        case Standing::Link: found.distrust = "it is a symbolic link"; return found;
        case Standing::Folder: found.distrust = "it is a folder"; return found;
        case Standing::Pipe: found.distrust = "it is a pipe"; return found;
        default: found.distrust = "it is not a plain file"; return found;
    }
    if (!ownerMayWrite(st, table)) found.distrust = userName(st.st_uid) + ", who made it, may not write " + tableName;
    return found;
}

}  // namespace core
