#include "platform/sql/post_protocol.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <numeric>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include "platform/core/files.h"
#include "platform/core/text.h"
#include "platform/sql/posts_folder.h"

namespace sql::post {
namespace fs = std::filesystem;

constexpr const char* kCutMark = "commit.cut";

fs::path cutMark(const fs::path& folder) { return folder / kPostsFolder / kCutMark; }

namespace {

PassedMark passedMark(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_uid, st.st_ctim}; }

}  // namespace

std::optional<PassedMark> markStanding(int dir) {
    struct stat st {};
    if (::fstatat(dir, kCutMark, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return passedMark(st);
}

bool cutSeen(const std::string& file, const std::optional<PassedMark>& passed) {
    struct stat st {};
    return ::lstat(file.c_str(), &st) == 0 && !(passed && passedMark(st) == *passed);
}

int makeCutMark(int dir, const SharedModes& modes) { return makeSharedFile(dir, kCutMark, modes); }

int removeCutMark(int dir) {
    if (::unlinkat(dir, kCutMark, 0) != 0 && errno != ENOENT) return errno;
    return 0;
}

size_t NoCaseHash::operator()(std::string_view s) const {
    size_t h = 14695981039346656037u;
    for (const char c : s) h = (h ^ static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c)) * 1099511628211u;
    return h;
}

bool NoCaseEqual::operator()(std::string_view a, std::string_view b) const { return core::equalsNoCase(a, b); }

DistinctTables distinctTables(const std::vector<std::string_view>& names) {
    DistinctTables d;
    std::unordered_map<std::string_view, size_t, NoCaseHash, NoCaseEqual> seen;
    d.of.reserve(names.size());
    for (const std::string_view name : names) {
        const auto [at, added] = seen.try_emplace(name, d.tables.size());
        if (added) d.tables.emplace_back(name);
        d.of.push_back(at->second);
    }
    return d;
}

std::vector<size_t> lockOrder(const std::vector<std::string_view>& tables) {
    // Each table's name made lower case once, not at each comparison; its posts then follow in turn.
    const DistinctTables d = distinctTables(tables);
    std::vector<std::string> lower;
    lower.reserve(d.tables.size());
    for (const auto& t : d.tables) lower.push_back(core::toLower(t));
    std::vector<size_t> byName(d.tables.size());
    std::iota(byName.begin(), byName.end(), size_t{0});
    std::sort(byName.begin(), byName.end(), [&](size_t a, size_t b) { return lower[a] < lower[b]; });
    // Where each table's posts begin in the order, then each post put there in turn.
    std::vector<size_t> count(d.tables.size(), 0), start(d.tables.size(), 0);
    for (const size_t t : d.of) ++count[t];
    for (size_t at = 0; const size_t t : byName) {
        start[t] = at;
        at += count[t];
    }
    std::vector<size_t> order(tables.size());
    for (size_t i = 0; i < tables.size(); ++i) order[start[d.of[i]]++] = i;
    return order;
}

std::string posterNote(const std::vector<std::string>& tables) {
    std::string note = std::to_string(::getpid()) + " " + std::to_string(::geteuid()) + "\n";
    for (const auto& t : tables) note += t + "\n";
    return note;
}

namespace {

// Whether whoever wrote the note in the open lock file `fd` is still at its
// post: a poster or finisher holds the file's lock for as long as it works on
// the post, so a lock that can be had means the note is a dead one's. Tried
// shared and let go at once, so two who ask never keep each other out.
bool heldByItsPoster(int fd) {
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

// A note's process, user and tables; nullopt when the file holds none.
struct Note {
    long pid = 0;
    uid_t uid = 0;
    std::vector<std::string> tables;
    std::string writer() const { return "process " + std::to_string(pid) + " of " + userName(uid); }
};

// A note names a post's tables: far less than this.
constexpr size_t kMaxNote = 1 << 20;

std::optional<Note> readNote(int fd) {
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()))) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || bytes.size() > kMaxNote) return std::nullopt;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    std::istringstream lines(bytes);
    Note note;
    if (!(lines >> note.pid >> note.uid)) return std::nullopt;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) note.tables.push_back(line);
    return note;
}

}  // namespace

bool holdsANoteAtMost(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return false;
    return st.st_size == 0 || (static_cast<size_t>(st.st_size) <= kMaxNote && readNote(fd).has_value());
}

std::optional<std::string> posterHolding(const fs::path& folder, const std::string& table) {
    const int dir = openPostsFolder(folder);
    if (dir < 0) return std::nullopt;
    std::optional<std::string> poster;
    std::error_code ec;
    fs::directory_iterator it(folder / kPostsFolder, ec);
    for (; !poster && !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (it->path().extension() != ".lock") continue;
        const int fd = openPlainFile(dir, it->path().filename().string(), O_RDONLY);
        if (fd < 0) continue;
        const auto note = readNote(fd);
        if (note && std::any_of(note->tables.begin(), note->tables.end(),
                                [&](const std::string& t) { return core::equalsNoCase(t, table); }) &&
            heldByItsPoster(fd))
            poster = note->writer();
        ::close(fd);
    }
    ::close(dir);
    return poster;
}

std::optional<std::string> noteWriter(int dir, const std::string& lockName) {
    const int fd = openPlainFile(dir, lockName, O_RDONLY);
    if (fd < 0) return std::nullopt;
    const auto note = readNote(fd);
    ::close(fd);
    if (!note) return std::nullopt;
    return note->writer();
}

std::optional<std::vector<std::string>> noteTables(int dir, const std::string& lockName) {
    const int fd = openPlainFile(dir, lockName, O_RDONLY);
    if (fd < 0) return std::nullopt;
    const auto note = readNote(fd);
    ::close(fd);
    if (!note || note->tables.empty()) return std::nullopt;
    return note->tables;
}

namespace {

// The first process that holds a lock on the file `st` in `locks` (what
// /proc/locks held), an exclusive one only where `exclusive`, this one only
// where `self`: its id, or 0.
long lockHolderIn(const std::string& locks, const struct stat& st, bool exclusive, bool self) {
    // "1: POSIX  ADVISORY  READ 4242 08:01:1234 1073741826 1073742335", "2: FLOCK  ADVISORY  WRITE 4243 08:01:99 0
    // EOF"; a blocked request ("1: -> POSIX ...") holds nothing, and OFD locks name no process.
    std::istringstream lines(locks);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string number, kind, advisory, access, device;
        long pid = 0;
        if (!(fields >> number >> kind) || kind == "->") continue;
        if (!(fields >> advisory >> access >> pid >> device) || pid <= 0 || (pid == ::getpid() && !self)) continue;
        if (exclusive && access != "WRITE") continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(device.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
        if (inode == st.st_ino && major == ::major(st.st_dev) && minor == ::minor(st.st_dev)) return pid;
    }
    return 0;
}

// The first process holding a lock on the file `st` (this one only where
// `self`); nullopt where the system does not say (no /proc/locks) or none is found.
std::optional<long> lockHolder(const struct stat& st, bool exclusive, bool self) {
    // The system gives /proc/locks a page per read, each page starting where
    // the last ended by count of locks: a lock let go meanwhile ahead of one
    // held all along moves that one into the page already read, and one read
    // misses it. Every lock of every process is in that list, so under load
    // that happens; a few reads over, a lock held all along shows.
    long pid = 0;
    for (int read = 0; read < 8 && pid == 0; ++read) {
        try {
            pid = lockHolderIn(core::readFile("/proc/locks"), st, exclusive, self);
        } catch (const std::runtime_error&) {
            return std::nullopt;  // no /proc/locks here
        }
    }
    if (pid == 0) return std::nullopt;
    return pid;
}

}  // namespace

std::optional<std::string> otherHolder(const fs::path& file) {
    struct stat st {};
    // The file at the name, as the engine opens a table: never through a link.
    if (::lstat(file.c_str(), &st) != 0) return std::nullopt;
    const auto pid = lockHolder(st, false, false);
    if (!pid) return std::nullopt;
    const std::string proc = "/proc/" + std::to_string(*pid);
    std::string program;
    std::getline(std::ifstream(proc + "/comm"), program);
    struct stat owner {};
    const bool known = ::stat(proc.c_str(), &owner) == 0;
    return "process " + std::to_string(*pid) + (program.empty() ? "" : " (\"" + program + "\")") +
           (known ? " of " + userName(owner.st_uid) : "");
}

bool exclusiveHolderStopped(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    // Another thread of this process runs as this one does.
    const auto pid = lockHolder(st, true, true);
    if (!pid || *pid == ::getpid()) return false;
    // "4242 (name) T ...": the state follows the name's last parenthesis.
    std::string stat;
    try {
        stat = core::readFile("/proc/" + std::to_string(*pid) + "/stat");
    } catch (const std::runtime_error&) {
        return true;  // gone since
    }
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return false;
    const char state = stat[close + 2];
    return state == 'T' || state == 't' || state == 'Z' || state == 'X';
}

uint64_t postMark(uid_t poster, const std::string& id) {
    // FNV-1a over the poster's number and the id; never 0, which every table
    // carries before its first such post.
    uint64_t hash = 14695981039346656037ull;
    const std::string key = std::to_string(poster) + ":" + id;
    for (const unsigned char c : key) hash = (hash ^ c) * 1099511628211ull;
    return hash == 0 ? 1 : hash;
}

}  // namespace sql::post
