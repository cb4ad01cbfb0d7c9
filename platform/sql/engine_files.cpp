#include "platform/sql/engine_files.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "platform/sql/posts_folder.h"

namespace sql {
namespace {

sqlite3_vfs* below = nullptr;
thread_local std::optional<std::string> refusal;

// Files the engine makes and other members of the folder must write.
constexpr int kShared = SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL | SQLITE_OPEN_WAL;
constexpr int kJournals = SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL | SQLITE_OPEN_WAL;

// The reserved lock's byte of the engine's file format (the lock-byte page at
// 1 GB, its second byte): a lock there is what the engine asks about.
constexpr off_t kReservedByte = 0x40000001;

bool inPostsFolder(const std::filesystem::path& path) { return path.parent_path().filename() == kPostsFolder; }

// A lock of `type` on the reserved byte through `fd`'s own open file, which a
// lock the engine asks about on another descriptor of the same file meets.
bool lockReservedByte(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = kReservedByte;
    lock.l_len = 1;
    while (::fcntl(fd, F_OFD_SETLK, &lock) != 0)
        if (errno != EINTR) return false;
    return true;
}

// Whether the engine's open file is the file `fd` holds: the engine sees a
// lock on it exactly when `fd` holds one, at turns chosen at random, so no one
// toggling a lock of their own on another file can answer for it. Nullopt
// where the file system keeps no such locks, or a writer holds it meanwhile.
std::optional<bool> sameByLocks(sqlite3_file* file, int fd) {
    uint32_t turns = 0;
    if (::getrandom(&turns, sizeof turns, 0) != static_cast<ssize_t>(sizeof turns)) turns = 0xa5c3965a;
    for (int i = 0; i < 32; ++i) {
        const bool on = (turns >> i) & 1;
        if (on && !lockReservedByte(fd, F_RDLCK)) return std::nullopt;
        int seen = 0;
        const int rc = file->pMethods->xCheckReservedLock(file, &seen);
        if (on) lockReservedByte(fd, F_UNLCK);
        if (rc != SQLITE_OK) return std::nullopt;
        // Seen while not held here: another connection writes the file now,
        // which tells nothing either way.
        if (seen != 0 && !on) return std::nullopt;
        if (seen == 0 && on) return false;
    }
    return true;
}

// Whether the engine's open file is the journal this layer made (`fd`, empty):
// a random mark written through `fd` is read back through the engine's.
// Nullopt where no mark can be written (a full disk).
std::optional<bool> sameByMark(sqlite3_file* file, int fd) {
    const std::string mark = randomTail();
    if (::pwrite(fd, mark.data(), mark.size(), 0) != static_cast<ssize_t>(mark.size())) {
        (void)::ftruncate(fd, 0);
        return std::nullopt;
    }
    std::string read(mark.size(), '\0');
    const bool same =
        file->pMethods->xRead(file, read.data(), static_cast<int>(read.size()), 0) == SQLITE_OK && read == mark;
    return ::ftruncate(fd, 0) == 0 && same;
}

// Whether the name still holds the file `fd` holds, and the engine's file has
// not moved from it: where neither way above can tell.
bool sameByName(sqlite3_file* file, int fd, const char* name) {
    struct stat held {}, named {};
    int moved = 0;
    return ::fstat(fd, &held) == 0 && ::lstat(name, &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino &&
           file->pMethods->xFileControl(file, SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved == 0;
}

// Says which file the engine was refused and what to do; SQLITE_CANTOPEN.
int refuse(const std::filesystem::path& path, const std::string& what) {
    const bool posts = inPostsFolder(path);
    const std::string shown = posts ? std::string(kPostsFolder) + "/" + path.filename().string() : path.filename().string();
    refusal = "The file " + shown + " in the database's folder is " + what +
              ", which this program never makes there, so it is not opened. Remove it (any user who may write the "
              "folder " + (posts ? std::string(kPostsFolder) : std::string("of the database")) + " can) and try again.";
    return SQLITE_CANTOPEN;
}

// What stands at `name` instead of a plain file of its own: besides what
// whatStandsAt tells, a pipe, or a plain file with other names.
std::string whatIsAt(const char* name) {
    struct stat st {};
    if (::lstat(name, &st) == 0) {
        if (S_ISFIFO(st.st_mode)) return "a pipe";
        if (S_ISREG(st.st_mode)) return "a file with another name as well (a hard link)";
    }
    return whatStandsAt(AT_FDCWD, name);
}

// In a folder a group shares, any name may be a link, a pipe, a folder or a
// file another member moved or linked there. The engine opens its files by
// name; each is first opened here without following a link or waiting on a
// pipe and must be a plain file (in ".posts", and any journal, one of no other
// name), or is made here where nothing has its name; once the engine has
// opened it, its file must be that same one. Anything else is refused.
int openShared(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    refusal.reset();
    if (name == nullptr || (flags & SQLITE_OPEN_DELETEONCLOSE)) return below->xOpen(below, name, file, flags, outFlags);
    const std::filesystem::path path(name);
    const bool posts = inPostsFolder(path);
    bool made = false;
    int fd = ::open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st {};
        const bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        if (!plain || ((posts || (flags & kJournals)) && st.st_nlink != 1)) {
            ::close(fd);
            return refuse(path, whatIsAt(name));
        }
    } else if (errno == ELOOP) {
        return refuse(path, "a symbolic link");
    } else if (errno == ENOENT && (flags & SQLITE_OPEN_CREATE) && (flags & kShared)) {
        // The engine's name is its full path with every link resolved.
        fd = makePlainFile(AT_FDCWD, path.string(), O_RDWR, sharedModes(path.parent_path()));
        made = fd >= 0;
    }
    if (posts) (void)fileSystemSeam("engine opens " + path.filename().string());
    // Made here where nothing had its name, as the engine's exclusive open would.
    const int rc = below->xOpen(below, name, file, made ? flags & ~SQLITE_OPEN_EXCLUSIVE : flags, outFlags);
    if (rc != SQLITE_OK) {
        if (made) ::unlink(name);
        if (fd >= 0) ::close(fd);
        return rc;
    }
    bool same = true;
    if (made || (fd >= 0 && posts)) {
        // A table made here is never marked: another may read it as soon as it is there.
        const auto told = (flags & SQLITE_OPEN_MAIN_DB) ? sameByLocks(file, fd)
                          : made                        ? sameByMark(file, fd)
                                                        : std::nullopt;
        same = told ? *told : sameByName(file, fd, name);
    }
    if (fd >= 0) ::close(fd);
    if (same) return SQLITE_OK;
    file->pMethods->xClose(file);
    file->pMethods = nullptr;
    return refuse(path, "not the file found there a moment before (another user or program put another in its place)");
}

// A name in ".posts" is never resolved through a link: the engine would open
// the file the link leads to.
int fullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    struct stat st {};
    refusal.reset();
    if (name != nullptr && inPostsFolder(name) && ::lstat(name, &st) == 0 && S_ISLNK(st.st_mode))
        return refuse(name, "a symbolic link");
    return below->xFullPathname(below, name, size, out);
}

}  // namespace

std::optional<std::string> takeEngineFileRefusal() { return std::exchange(refusal, std::nullopt); }

void shareEngineFiles() {
    static sqlite3_vfs layer = [] {
        below = sqlite3_vfs_find(nullptr);
        sqlite3_vfs v = *below;  // every call but these goes to the layer below as it is
        v.zName = "shared-files";
        v.xOpen = &openShared;
        v.xFullPathname = &fullPathname;
        v.pNext = nullptr;
        return v;
    }();
    sqlite3_vfs_register(&layer, 1);
}

}  // namespace sql
