// Posts over several tables, all or nothing also across a crash.
//
// Each connection attaches at most ten files, so a post over more tables is
// split into groups, each on its own connection whose main database is a file:
// the engine then commits a group's files atomically. Across groups: every
// group first applies its changes and records itself in a marker file that
// commits with it; then the whole post is written to a decision file; only
// then do the groups commit. A crash before the decision leaves every table as
// it was; after it, the next Database opened on the folder applies the groups
// whose marker is not set. Files of a post live in the folder's ".posts"
// folder, named by the post's id, and are guarded by a lock the poster holds
// from before the files can be seen. Who takes which lock in which order, and
// how a cut post is noticed and finished, is the protocol of post_protocol.h.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/core/file_in_the_way.h"
#include "platform/core/file_rights.h"
#include "platform/core/files.h"
#include "platform/core/heartbeat.h"
#include "platform/core/notices.h"
#include "platform/core/staging.h"
#include "platform/core/text.h"
#include "platform/sql/database.h"
#include "platform/sql/database_lock.h"
#include "platform/sql/engine_files.h"
#include "platform/sql/engine.h"
#include "platform/sql/errors.h"
#include "platform/sql/file_trouble.h"
#include "platform/sql/naming_lock.h"
#include "platform/sql/post_protocol.h"
#include "platform/sql/post_spool.h"
#include "platform/sql/posts_folder.h"
#include "platform/sql/table_changer.h"
#include "platform/sql/statement_text.h"
#include "platform/sql/table_gates.h"
#include "platform/sql/table_making.h"

namespace sql {
namespace fs = std::filesystem;
namespace {

constexpr size_t kFilesPerConnection = 10;
// A super-journal lists a group's files, at most ten and its main file, by
// their full paths: far less than these.
constexpr off_t kMaxSuperJournal = 1 << 20;
constexpr uint32_t kMaxJournalName = 1 << 16;

std::function<void(const std::string&)>& stageHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

void stage(const std::string& name) {
    if (stageHook()) stageHook()(name);
}

// Why a lock on a file was not taken: it could not be opened for writing
// (`open`), or the lock call failed (`lock`: EWOULDBLOCK while another holds
// it, any other error where the file system keeps no locks), or the file
// system cannot keep a post's lock file as posts need: it could not rename
// the file into place (`place`), or a lock on it did not keep another open
// of it out (`notExclusive`).
struct LockRefusal {
    int open = 0;
    int lock = 0;
    int place = 0;
    bool notExclusive = false;
    bool held() const { return lock == EWOULDBLOCK; }
    bool fileSystem() const { return place != 0 || notExclusive; }
};

// An exclusive lock at once: 0, or why not (EWOULDBLOCK while another holds it).
int lockNow(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

// A file of a post put in place, as placeFile() does (the tests' seam "place").
int placePostFile(int dir, const std::string& from, const std::string& to) {
    if (const auto simulated = fileSystemSeam("place")) return *simulated;
    return placeFile(dir, from, to);
}

// An exclusive lock on a file, held while the object lives.
class FileLock {
public:
    // Takes the lock on the plain file `name` in the folder `dir`, made with
    // the shared modes when `create` and it is missing. Nullopt when not
    // taken; `why` then says why.
    static std::optional<FileLock> take(int dir, const std::string& name, bool create, const SharedModes& modes,
                                        LockRefusal& why) {
        why = {};
        const int fd = create ? openOrMakePlainFile(dir, name, modes) : openPlainFile(dir, name, O_RDWR);
        if (fd < 0) {
            why.open = errno;
            return std::nullopt;
        }
        FileLock taken(fd);
        if ((why.lock = lockNow(fd)) != 0) return std::nullopt;
        return taken;
    }
    // Makes the file `name` in `dir` already locked: made under a passing name
    // of its own, locked, then renamed into place, so whoever sees it under
    // its name finds it held. That needs neither hard links nor unnamed files
    // nor /proc, which some file systems and systems lack. A second lock on
    // the placed name must then be refused: where the file system lets it
    // pass, no lock there can tell a live poster. Nullopt when not made; `why` says why.
    static std::optional<FileLock> create(int dir, const std::string& name, const SharedModes& modes,
                                          LockRefusal& why) {
        // An opener removes a passing name it finds unlocked, as a killed maker
        // leaves it (removeLeftPassing()), only while no maker holds the
        // naming lock (naming_lock.h), which the caller holds; one an opener
        // without it (an earlier build's) met between this maker's making and
        // locking it is made again under a new passing name.
        constexpr int kTries = 4;
        for (int tries = 1;; ++tries) {
            why = {};
            const std::string passing = name + "-" + randomTail();
            const int fd = makePlainFile(dir, passing, O_RDWR, modes);
            if (fd < 0) {
                why.open = errno;
                return std::nullopt;
            }
            FileLock made(fd);
            if ((why.lock = lockNow(fd)) != 0) {
                ::unlinkat(dir, passing.c_str(), 0);
                if (why.lock == EWOULDBLOCK && tries < kTries) continue;  // an opener holds it to remove it
                return std::nullopt;
            }
            const int err = placePostFile(dir, passing, name);
            if (err == 0) return checkedInPlace(std::move(made), dir, name, why);
            ::unlinkat(dir, passing.c_str(), 0);
            if (err == ENOENT && tries < kTries) continue;  // an opener removed it (or .posts went: made again, said)
            const bool refusedToUser = err == EACCES || err == EROFS || err == ENOENT || err == EEXIST ||
                                       err == ENOSPC || err == EDQUOT || err == EIO;
            (refusedToUser ? why.open : why.place) = err;
            return std::nullopt;
        }
    }
    // Whether `name` is a passing name of a post's lock ("ID.lock-" and a random part).
    static bool isPassing(const std::string& name) {
        const size_t at = name.rfind(".lock-");
        return at != std::string::npos && at > 0 && name.size() > at + 6 &&
               std::all_of(name.begin() + static_cast<std::ptrdiff_t>(at + 6), name.end(),
                           [](unsigned char c) { return std::isxdigit(c); });
    }
    // Removes the passing name of a post's lock that its maker, killed before
    // it put the file in place, left: one no one holds. Its lock is held while
    // the name goes, and the name must still hold the file locked.
    static void removeLeftPassing(int dir, const std::string& name) {
        const OwnedFd file{openPlainFile(dir, name, O_RDWR)};
        if (file.fd < 0 || lockNow(file.fd) != 0) return;
        if (core::stillNamed(dir, name, file.fd)) ::unlinkat(dir, name.c_str(), 0);
    }

    // Whether a live holder keeps the lock on a file this process cannot open
    // for writing, learnt through a read-only open; false when none does, and
    // when that cannot be told (the file system locks no read-only file).
    static bool heldByAnother(const fs::path& file) {
        const int fd = openPlainFile(AT_FDCWD, file.string(), O_RDONLY);
        if (fd < 0) return false;
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        return held;
    }
    // Writes `text` as the file's content (the poster's note): only where it
    // holds nothing but a note, and has no other name. Another member may have
    // linked or moved a file of this user's under a cut post's lock's name.
    void note(const std::string& text) const {
        if (post::holdsANoteAtMost(fd_) && ::ftruncate(fd_, 0) == 0) (void)!::pwrite(fd_, text.data(), text.size(), 0);
    }
    FileLock(FileLock&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    FileLock& operator=(FileLock&&) = delete;
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);
    }

private:
    explicit FileLock(int fd) : fd_(fd) {}
    // The second look at a lock file just put in place (create()).
    static std::optional<FileLock> checkedInPlace(FileLock made, int dir, const std::string& name, LockRefusal& why) {
        const int again = openPlainFile(dir, name, O_RDWR);
        struct stat mine {}, placed {};
        const bool same = again >= 0 && ::fstat(made.fd_, &mine) == 0 && ::fstat(again, &placed) == 0 &&
                          core::sameFile(mine, placed);
        if (!same) {
            // Taken away or replaced between the rename and now: not ours to remove.
            why.open = again < 0 && errno != ELOOP ? errno : EEXIST;
            if (again >= 0) ::close(again);
            return std::nullopt;
        }
        const auto simulated = fileSystemSeam("lock again");
        const int second = simulated ? *simulated : lockNow(again);
        ::close(again);
        if (second != EWOULDBLOCK) {
            ::unlinkat(dir, name.c_str(), 0);
            if (second == 0)
                why.notExclusive = true;
            else
                why.lock = second;
            return std::nullopt;
        }
        return made;
    }
    int fd_;
};

// A group's commit over several files makes the engine write a super-journal
// "MAIN-mj" + random tail beside the group's main file "ID.mN": the post's id,
// or empty for any other name.
std::string postOfSuperJournal(const std::string& name) {
    const size_t mj = name.find("-mj");
    if (mj == std::string::npos) return {};
    const size_t dot = name.rfind('.', mj);
    if (dot == std::string::npos || dot == 0 || name.compare(dot, 2, ".m") != 0) return {};
    return name.substr(0, dot);
}

// Whether the rollback journal open as `fd` still points at the super-journal
// named `superName`: the engine's file format ends such a journal with the
// super-journal's path, its length (4 bytes, big-endian), a checksum (4) and
// an 8-byte magic. A journal that cannot be read counts as pointing at it.
// One whose first byte is zero the engine never plays back (its commit was
// cut before it wrote the journal's header, before any page of the table
// changed), so it needs no super-journal.
bool journalPointsAt(int fd, const std::string& superName) {
    static const unsigned char kMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return true;
    const auto size = static_cast<uintmax_t>(st.st_size);
    if (size <= 16) return false;
    unsigned char first = 0;
    if (::pread(fd, &first, 1, 0) != 1) return true;
    if (first == 0) return false;
    unsigned char tail[16];
    if (::pread(fd, tail, sizeof tail, static_cast<off_t>(size - 16)) != static_cast<ssize_t>(sizeof tail)) return true;
    if (!std::equal(std::begin(kMagic), std::end(kMagic), tail + 8)) return false;
    const uint32_t length = uint32_t(tail[0]) << 24 | uint32_t(tail[1]) << 16 | uint32_t(tail[2]) << 8 | tail[3];
    if (length == 0 || length > size - 16 || length > kMaxJournalName) return false;
    // The checksum is not checked: a damaged pointer only keeps the file longer.
    std::string pointer(length, '\0');
    if (::pread(fd, pointer.data(), length, static_cast<off_t>(size - 16 - length)) != static_cast<ssize_t>(length))
        return true;
    return fs::path(pointer).filename() == superName;
}

// Whether a journal listed in the super-journal `name` in ".posts" (`posts`:
// that folder's descriptor; full paths, each ended by a zero byte) still
// points at it: the engine needs it to roll that file back, and a journal
// whose super-journal is gone is dropped as committed. Another member may
// have put anything under that name, or named anything in it: the list and
// its journals are read only as plain files beside the database's tables or
// in ".posts", never through a link nor waiting on a pipe, and only under a
// journal's name (a table's file, which another connection of this process
// may hold locked, is never opened for it). A list that cannot be read so,
// or names anything else, keeps the super-journal (the engine removes it as
// it rolls back the files it names).
bool superJournalNeeded(int posts, const fs::path& postsFolder, const std::string& name) {
    const OwnedFd super{openPlainFile(posts, name, O_RDONLY)};
    struct stat st {};
    if (super.fd < 0 || ::fstat(super.fd, &st) != 0 || st.st_size > kMaxSuperJournal) return true;
    std::string list(static_cast<size_t>(st.st_size), '\0');
    if (::pread(super.fd, list.data(), list.size(), 0) != static_cast<ssize_t>(list.size())) return true;
    std::error_code ec;
    const fs::path database = fs::canonical(postsFolder.parent_path(), ec);
    const fs::path postsReal = fs::canonical(postsFolder, ec);
    if (ec) return true;
    const OwnedFd databaseFd{::open(database.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    for (size_t at = 0; at < list.size();) {
        size_t end = list.find('\0', at);
        if (end == std::string::npos) end = list.size();
        const fs::path journal(list.substr(at, end - at));
        at = end + 1;
        if (journal.empty()) continue;
        const int dir = journal.parent_path() == database ? databaseFd.fd
                        : journal.parent_path() == postsReal ? posts
                                                             : -1;
        if (dir < 0 || !journal.filename().string().ends_with("-journal")) return true;
        const OwnedFd file{openPlainFile(dir, journal.filename().string(), O_RDONLY)};
        if (file.fd < 0 ? errno != ENOENT : journalPointsAt(file.fd, name)) return true;
    }
    return false;
}

// Whether `name` is a group marker of a post ("ID.gN").
bool isMarkerName(const std::string& name) {
    const size_t at = name.rfind(".g");
    return at != std::string::npos && at > 0 && at + 2 < name.size() && isPostsFileName(name) &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(at + 2), name.end(),
                       [](unsigned char c) { return std::isdigit(c); });
}

struct PostFiles {
    fs::path dir;
    std::string id;
    int fd = -1;  // the folder, opened by openPostsFolder()
    std::string lockName() const { return id + ".lock"; }
    std::string decidedName() const { return id + ".decided"; }
    std::string mainName(size_t g) const { return id + ".m" + std::to_string(g); }
    std::string markerName(size_t g) const { return id + ".g" + std::to_string(g); }
    fs::path lock() const { return dir / lockName(); }
    fs::path decided() const { return dir / decidedName(); }
    fs::path main(size_t g) const { return dir / mainName(g); }
    fs::path marker(size_t g) const { return dir / markerName(g); }
    // Whether the name is there, and as a plain file (no link, folder or
    // pipe); Unknown where this user cannot look (a folder it may not search).
    enum class Kind { Missing, Plain, Other, Unknown };
    Kind kind(const std::string& name) const {
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? Kind::Missing : Kind::Unknown;
        return S_ISREG(st.st_mode) ? Kind::Plain : Kind::Other;
    }
    // Whether the post has a decision record: one that cannot be looked at,
    // or is no plain file, may be one and is not given up.
    bool mayBeDecided() const { return kind(decidedName()) != Kind::Missing; }
    // "the user "bob"", who owns the file `name` ("another user" where it cannot be looked at).
    std::string ownerOf(const std::string& name) const {
        struct stat st {};
        return ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? userName(st.st_uid) : "another user";
    }
    // How a message names one of its files, and what stands there instead of a plain file.
    std::string shown(const std::string& name) const { return std::string(kPostsFolder) + "/" + name; }
    std::string notPlain(const std::string& name) const {
        return shown(name) + " is " + whatStandsAt(fd, name) + ", which this program never makes";
    }
    // Flushes the folder's names to disk: 0 or why not.
    int flushNames() const {
        if (const auto simulated = fileSystemSeam("flush .posts")) return *simulated;
        return fd < 0 ? core::flushToDisk(dir) : core::flushFolder(fd);
    }
    // The post's own files, then the engine's super-journals of its group
    // commits: all of them once the post is applied, otherwise those that no
    // journal names any more (the engine removes the others as it rolls back
    // the files they name).
    // False where the record stays (this user may not remove it: another's
    // in a sticky ".posts"): then so does every file of the post, so that a
    // replay never finds the record without a marker its group set.
    bool remove(bool applied = false) const {
        const bool recordGone = drop(decidedName());
        if (!recordGone && kind(decidedName()) != Kind::Missing) return false;
        std::vector<std::string> mine, supers;
        bool markers = false;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            std::string name = e.path().filename().string();
            if (name == lockName()) continue;
            if (postOfSuperJournal(name) == id) {
                supers.push_back(name);
            } else if (name.rfind(id + ".", 0) == 0 && name.find("-mj") == std::string::npos) {
                markers = markers || isMarker(name);
                mine.push_back(std::move(name));
            }
        }
        // A replay reads a missing marker as a group not yet committed: the
        // record's removal is on disk before a marker goes, or a power cut
        // that kept only the markers' removal would apply the post again.
        // Not flushed, the rest stays for the next opener, who tries again.
        if ((recordGone || markers) && flushNames() != 0) return true;
        for (const auto& name : mine) drop(name);
        for (const auto& name : supers)
            if (applied || !superJournalNeeded(fd, dir, name)) drop(name);
        drop(lockName());
        return true;
    }
    // Removes the name from the folder itself, whatever ".posts" leads to now.
    bool drop(const std::string& name) const {
        std::error_code ec;
        return fd >= 0 ? ::unlinkat(fd, name.c_str(), 0) == 0 : fs::remove(dir / name, ec);
    }
    // A marker file of one of the post's groups ("ID.gN").
    bool isMarker(const std::string& name) const {
        const std::string head = id + ".g";
        return name.size() > head.size() && name.rfind(head, 0) == 0 &&
               std::all_of(name.begin() + static_cast<std::ptrdiff_t>(head.size()), name.end(),
                           [](unsigned char c) { return std::isdigit(c); });
    }
};

// A cut post that its tables no longer let be completed: a program outside
// this one changed them since (a row it changes gone, a rule a row would now
// break, a table gone). `why` names the table and what it refused.
struct Unfinishable {
    std::vector<std::vector<std::string>> groups;
    std::string why;
};

// Said once where a cut post was set aside as Unfinishable, whoever met it.
class PostSetAside : public SqlError {
public:
    using SqlError::SqlError;
};

// Whether a table another connection keeps a lock on: "changed" where it holds
// the table's write lock, "read" where it only reads it, empty where none does.
std::string heldHow(const fs::path& file) {
    sqlite3* probe = nullptr;
    std::string how;
    if (sqlite3_open_v2(file.c_str(), &probe, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        const auto busy = [&](const char* begin) {
            const int rc = sqlite3_exec(probe, begin, nullptr, nullptr, nullptr) & 0xff;
            sqlite3_exec(probe, "ROLLBACK", nullptr, nullptr, nullptr);
            return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
        };
        how = busy("BEGIN IMMEDIATE") ? "changed" : busy("BEGIN EXCLUSIVE") ? "read" : "";
    }
    sqlite3_close_v2(probe);
    return how;
}

// "table T7 is being read by another program (process N ("name") of the user
// "u")" ("by another user" where the system does not say who) for the first
// of `tables` (name and file) that another connection keeps now; empty when
// none does.
std::string keptTable(const std::vector<std::pair<std::string, fs::path>>& tables) {
    for (const auto& [table, file] : tables) {
        const std::string how = heldHow(file);
        if (how.empty()) continue;
        const auto who = post::otherHolder(file);
        return "table " + table + " is being " + how + (who ? " by another program (" + *who + ")" : " by another user");
    }
    return {};
}

// "T1, T2 and T3".
std::string listed(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return out;
}

// Which of `tables` (their files `files`, where found) the maker of `made`, a
// file of a post found in ".posts" (`posts`: its descriptor), may not write
// now, as the system grants it: a file another user left has the program
// write only where he may, whatever marks say of what was done.
std::vector<std::string> shutToMaker(const std::vector<std::string>& tables,
                                     const std::vector<std::optional<fs::path>>& files, const struct stat& made,
                                     int posts) {
    struct stat in {};
    const std::vector<gid_t> shown = ::fstat(posts, &in) == 0 ? core::groupsShownBy(made, in) : std::vector<gid_t>{};
    std::vector<std::string> shut;
    for (size_t i = 0; i < tables.size(); ++i) {
        const auto grant = files[i] ? core::FileGrant::of(*files[i]) : std::nullopt;
        if (grant && !grant->lets(made.st_uid, core::Access::Write, shown)) shut.push_back(tables[i]);
    }
    return shut;
}

// "the user "bob", who made it, may not write tables T7, T8 and T9 now".
std::string makerMayNot(uid_t maker, const std::vector<std::string>& shut) {
    return userName(maker) + ", who made it, may not write " + (shut.size() == 1 ? "table " : "tables ") +
           listed(shut) + " now";
}

// Why a drive that keeps no file locks refuses a post over several tables:
// for `err` from a lock call that did not fail because another held it.
std::string noFileLocks(int err) {
    return std::string("its drive keeps no file locks (") + std::strerror(err) +
           "), and without them a change to several tables could be read half saved or finished twice";
}
constexpr const char* kWhereLocksAreKept =
    "Keep the database on a drive that keeps file locks (a local drive, or a network drive mounted with locking)";

// Who may open the database to act on `blocking` (one of its files or
// folders, named `shown`): "as" its owner, named where the system knows the
// id, or another user who may write it (`writes`: what else to write).
std::string whoCanOpen(const fs::path& blocking, const std::string& shown, const std::string& writes = {}) {
    std::string who = "as a user who may write " + shown + writes;
    if (struct stat st {}; ::lstat(blocking.c_str(), &st) == 0)
        who = "as " + userName(st.st_uid) + ", who owns " + shown + ", or as another user who may write it" + writes;
    return who;
}

// How to finish a cut post that `blocking` keeps from this user.
std::string howToFinish(const fs::path& blocking, const std::string& shown, const std::string& writes) {
    return "Open the database once " + whoCanOpen(blocking, shown, writes) +
           ", on a drive that is not read-only: that finishes the change.";
}

// Names no path: the message may go to a client of the query server.
[[noreturn]] void failedWriting(const char* where, int err) {
    const std::string said = std::string("Cannot write the post's record") + where + ": " + std::strerror(err);
    if (err == ENOSPC || err == EDQUOT) throw DiskFull(said);
    throw SqlError(said);
}

// The record goes under a passing name of its own first (made where nothing
// has that name) and is renamed into place once it is on disk: a record under
// its own name is always whole. `write` hands the record's bytes to its sink
// in pieces.
void writeDurably(const PostFiles& files,
                  const std::function<void(const std::function<void(std::string_view)>&)>& write,
                  const SharedModes& modes) {
    // Another user may have to finish the post from it: its tables' group and
    // read bits. Only its poster writes it: the mark its tables carry stands
    // for him.
    core::FolderFileModes readOnly = modes;
    readOnly.file &= ~static_cast<mode_t>(S_IWGRP | S_IWOTH);
    core::StagedFile record(files.fd, files.decidedName(),
                            [&](int fd) { core::giveFolderModes(fd, readOnly); },
                            files.decidedName() + "-" + randomTail());
    if (record.error() != 0) failedWriting("", record.error());
    bool first = true;
    write([&](std::string_view piece) {
        if (const int err = record.write(piece)) failedWriting("", err);
        if (first) stage("recording");
        first = false;
    });
    if (const int err = record.flushBytes()) failedWriting(" to disk", err);
    if (const int err = record.rename(core::Placing::Replacing)) failedWriting("", err);
    // Through the posts' own flush, which the tests cut power at.
    if (const int err = files.flushNames()) failedWriting(" to disk", err);
}

// In a sticky database folder, why ".posts" (open as `posts`) would let a
// user who may not write one of `tables` remove a post's record: its owner,
// who may remove any file in it, is such a user; or it is not sticky (an
// earlier build made it) and such a user may write it. Nullopt where it
// would not.
std::optional<std::string> recordsExposed(const fs::path& folder, int posts, const std::vector<fs::path>& tables) {
    struct stat database {}, dir {};
    if (::stat(folder.c_str(), &database) != 0 || !(database.st_mode & S_ISVTX) || ::fstat(posts, &dir) != 0)
        return std::nullopt;
    const bool sticky = dir.st_mode & S_ISVTX;
    const std::string owner = userName(dir.st_uid);
    const std::string record = " the record that a change to more than ten tables is finished from, were it cut "
                               "short, so no such change is made there";
    for (const auto& table : tables) {
        const auto grant = core::FileGrant::of(table);
        if (!grant || !S_ISREG(grant->status().st_mode)) continue;
        const struct stat& st = grant->status();
        const std::string name = table.stem().string();
        if (!grant->lets(dir.st_uid, core::Access::Write, core::groupsShownBy(dir, database)))
            return std::string("its folder ") + kPostsFolder + " belongs to " + owner + ", who may not write table " +
                   name + " and, as its owner, may remove" + record + ". Ask the superuser to give " + kPostsFolder +
                   " to " + userName(database.st_uid) + ", who owns the database's folder";
        if (sticky) continue;
        const bool groupOut = (dir.st_mode & S_IWGRP) && !grant->letsGroup(dir.st_gid, core::Access::Write);
        const bool othersOut = (dir.st_mode & S_IWOTH) && !(st.st_mode & S_IWOTH);
        if (groupOut || othersOut)
            return std::string("its folder ") + kPostsFolder + " is not sticky (an earlier build made it), so " +
                   (groupOut ? "the members of " + core::groupName(dir.st_gid) : std::string("every user")) +
                   ", who may write it but not table " + name + ", may remove" + record + ". The next open of the "
                   "database by " + owner + ", who owns " + kPostsFolder + ", makes it sticky";
    }
    return std::nullopt;
}

// The tables of the posts, each once, in groups that fit one connection, and each post's group.
struct Grouping {
    std::vector<std::vector<std::string>> groups;
    std::vector<size_t> groupOf;
    std::vector<std::string> tables;  // the groups' tables in turn
};

// `posts`: each post's table, in the order the posts are applied.
Grouping groupTables(const std::vector<std::string_view>& posts) {
    post::DistinctTables distinct = post::distinctTables(posts);
    // Several groups need one file each for the marker.
    const size_t perGroup =
        distinct.tables.size() <= kFilesPerConnection ? kFilesPerConnection : kFilesPerConnection - 1;
    Grouping g;
    for (size_t i = 0; i < distinct.tables.size(); ++i) {
        if (i % perGroup == 0) g.groups.emplace_back();
        g.groups.back().push_back(distinct.tables[i]);
    }
    for (const size_t t : distinct.of) g.groupOf.push_back(t / perGroup);
    g.tables = std::move(distinct.tables);
    return g;
}

// What a record of the post `files` that `maker`, who `mayNot` ("may not
// write table T1, which it names"), left is, and what became of it:
// ".posts/ID.decided, which is no record of ...".
std::string noRecord(const PostFiles& files, uid_t maker, const std::string& mayNot) {
    return files.shown(files.decidedName()) + ", which is no record of a change this program left: " +
           userName(maker) + ", who made it, " + mayNot + ". Nothing of it was applied, and the database was "
           "opened as it stands. " + core::setAsideAdvice(files.dir / files.decidedName());
}

// Why a cut post's record (open as `record`) is not acted on.
struct Distrust {
    std::string why;
    std::optional<uid_t> maker;  // the record's, where it is passed by
};
// Where the record's maker could not have written one of the tables it names
// (their files `tableFiles`, by grouping.tables): "... .posts/ID.decided,
// which is no record of ...", with the maker, the record to be passed by; or
// where a group file the engine takes with it is neither that maker's nor
// one's who could have written those tables too, which refuses the post.
// Nullopt where it is acted on.
std::optional<Distrust> untrusted(const PostFiles& files, int record, const Grouping& grouping,
                                  const std::vector<std::optional<fs::path>>& tableFiles) {
    struct stat made {};
    if (::fstat(record, &made) != 0) return std::nullopt;  // read just now: the next read says what is wrong
    std::vector<std::pair<std::string, core::FileGrant>> tables;
    for (size_t i = 0; i < grouping.tables.size(); ++i) {
        // One gone, or no plain file, is said as such when it is taken.
        if (!tableFiles[i]) continue;
        if (auto grant = core::FileGrant::of(*tableFiles[i]); grant && S_ISREG(grant->status().st_mode))
            tables.emplace_back(grouping.tables[i], std::move(*grant));
    }
    // The table of the post that the maker of `file` (its status) could not have written, if any.
    struct stat posts {};
    const bool postsSeen = ::fstat(files.fd, &posts) == 0;
    const auto unwritable = [&](const struct stat& file) -> const std::string* {
        const std::vector<gid_t> shown = postsSeen ? core::groupsShownBy(file, posts) : std::vector<gid_t>{};
        for (const auto& [table, grant] : tables)
            if (!grant.lets(file.st_uid, core::Access::Write, shown)) return &table;
        return nullptr;
    };
    if (const std::string* table = unwritable(made))
        return Distrust{noRecord(files, made.st_uid, "may not write table " + *table + ", which it names"),
                        made.st_uid};
    for (size_t g = 0; g < grouping.groups.size(); ++g)
        for (const std::string& name : {files.markerName(g), files.mainName(g)}) {
            struct stat st {};
            if (::fstatat(files.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid == made.st_uid) continue;
            if (const std::string* table = unwritable(st))
                return Distrust{"a change to several tables that was cut short (" + files.shown(files.id) +
                                    "), whose file " + files.shown(name) + " was made by " + userName(st.st_uid) +
                                    ", who may not write table " + *table + " of that change, not by its poster: "
                                    "whether that part of it was saved cannot be told from it, so nothing more of "
                                    "the change is done. Ask whoever keeps the database to look into it.",
                                std::nullopt};
        }
    return std::nullopt;
}

// Who could have made a file of the post whose lock file is `lockName` in
// `.posts` (open as `posts`), its record gone, unread or unreadable: one who
// may write every table its lock file's note names, or where no note is
// left (or none is asked for), some table of the folder.
class PostMakers {
public:
    PostMakers(const fs::path& folder, int posts, const std::string& lockName)
        : noted_(lockName.empty() ? std::nullopt : post::noteTables(posts, lockName)) {
        postsSeen_ = ::fstat(posts, &posts_) == 0;
        std::vector<fs::path> files;
        if (noted_) {
            for (const auto& table : *noted_)
                if (isValidTableName(table))
                    if (const auto file = core::findNoCase(folder, table + ".va1")) files.push_back(*file);
        } else {
            std::error_code ec;
            for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
                if (core::equalsNoCase(it->path().extension().string(), ".va1")) files.push_back(it->path());
        }
        for (const auto& file : files)
            if (auto grant = core::FileGrant::of(file); grant && S_ISREG(grant->status().st_mode))
                tables_.push_back(std::move(*grant));
    }
    // The tables the note names, where it is left.
    const std::optional<std::vector<std::string>>& noted() const { return noted_; }
    bool couldHaveMade(const struct stat& marker) const {
        if (tables_.empty()) return true;  // nothing to judge by
        const std::vector<gid_t> shown = postsSeen_ ? core::groupsShownBy(marker, posts_) : std::vector<gid_t>{};
        const auto writes = [&](const core::FileGrant& table) {
            return table.lets(marker.st_uid, core::Access::Write, shown);
        };
        return noted_ ? std::all_of(tables_.begin(), tables_.end(), writes)
                      : std::any_of(tables_.begin(), tables_.end(), writes);
    }

private:
    std::optional<std::vector<std::string>> noted_;
    bool postsSeen_ = false;
    struct stat posts_ {};
    std::vector<core::FileGrant> tables_;
};

// The spool's tables' names, in `order` when given.
std::vector<std::string_view> namesOf(const PostSpool& spool, const std::vector<size_t>* order = nullptr) {
    std::vector<std::string_view> names;
    const auto& tables = spool.tables();
    if (order)
        for (const size_t i : *order) names.push_back(tables[i].name);
    else
        for (const auto& t : tables) names.push_back(t.name);
    return names;
}

// What a poster is told when its post is decided and written to some of its
// tables, and the rest (`waiting`) cannot be written now: its commit there
// failed with `e`, judged by the call that failed; `kept`: keptTable() of them.
std::string savedNotWritten(const std::string& database, const SqlError& e, size_t tables,
                            const std::vector<std::string>& waiting, const std::string& kept) {
    const bool busy = dynamic_cast<const TableBusy*>(&e) != nullptr;
    const bool full = dynamic_cast<const DiskFull*>(&e) != nullptr;
    const std::string why = busy && !kept.empty() ? "its " + kept + " for longer than a change waits"
                            : busy ? "another program keeps one of them busy for longer than a change waits"
                            : full ? "the drive that holds the database is full"
                                   : std::string("they cannot be written now (") + e.what() + ")";
    const std::string once = busy   ? "once that program lets go of it"
                             : full ? "once there is room on that drive"
                                    : "once that is put right";
    const std::string named = waiting.size() <= 10 ? " (" + listed(waiting) + ")" : std::string();
    return "The change to database " + database + " is saved, but written to " +
           std::to_string(tables - waiting.size()) + " of its " +
           std::to_string(tables) + " tables so far: the other " + std::to_string(waiting.size()) + named +
           " wait for it, since " + why + ". The next statement, open or change of the database writes it there " +
           once + "; until then the database is not read, so that no one reads it half saved. Do not make the "
           "change again: it would be made twice.";
}

}  // namespace

void Database::setCommitStageHook(std::function<void(const std::string&)> hook) { stageHook() = std::move(hook); }

std::vector<std::vector<std::vector<Value>>> Database::applyPosts(const std::vector<TablePost>& posts) {
    const Call call(*this);
    InsertedKeyList keys;
    post(PostSpool::over(posts), &keys);
    std::vector<size_t> changes;
    for (const auto& p : posts) changes.push_back(p.changes.size());
    tellUnflushed();
    return keysPerPost(std::move(keys).sorted(), changes);
}

void Database::applyPosts(const PostSpool& spool, InsertedKeySink* insertedKeys) {
    const Call call(*this);
    if (spool.tables().size() != 1) {
        post(spool, insertedKeys);
    } else {
        // One table commits alone, as a message's single table does.
        const auto& only = spool.tables().front();
        changeOneTable(only.name, only.keyFields, [&](TableChanger& changer) {
            if (insertedKeys) insertedKeys->clear();  // tried again
            changer.applyAll(spool, 0, insertedKeys, 0);
        });
    }
    tellUnflushed();
}

void Database::post(const PostSpool& spool, InsertedKeySink* keys) {
    if (spool.tables().empty()) return;
    // Every poster takes its tables' write locks in one order (post_protocol.h).
    const std::vector<size_t> order = post::lockOrder(namesOf(spool));
    const auto until = lockDeadline();
    for (bool first = true; !postOnce(spool, order, keys); first = false) {
        // A cut post lay in the way: finished first, then this one again.
        if (keys) keys->clear();
        // Found again once its time is up: another cut post came meanwhile.
        if (!first && std::chrono::steady_clock::now() >= until)
            throw TableHeld("Changes not saved: database " + shownFolder(folder_, options_) +
                           " holds another user's change to several tables that was cut short and is being "
                           "finished. Nothing was changed; try again shortly.");
        try {
            if (const auto passed = finishCutPosts(folder_, options_, until)) passedMark_ = passed;
        } catch (const TableHeld& e) {
            throw TableHeld(std::string("Changes not saved: ") + e.what());
        } catch (const SqlError& e) {
            throw SqlError(std::string("Changes not saved: ") + e.what());
        }
    }
}

bool Database::postOnce(const PostSpool& spool, const std::vector<size_t>& order,
                        InsertedKeySink* keys) {
    static std::atomic<uint64_t> counter{0};
    // Named so that no one can tell the names beforehand and put links there.
    PostFiles files{folder_ / kPostsFolder,
                    std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" + randomTail()};
    const SharedModes modes = sharedModes(folder_);
    const std::string shown = shownFolder(folder_, options_);
    const std::vector<std::string_view> names = namesOf(spool, &order);
    const Grouping grouping = groupTables(names);
    std::vector<fs::path> tableFiles;
    for (const auto& table : grouping.tables)
        if (const auto file = tableFile(table)) tableFiles.push_back(*file);
    // A table this user may not write refuses the post before it makes
    // ".posts": one of his would stay his, and close the folder's posts over
    // many tables to the tables' owner. (Where he may not make it either,
    // that is what he is told.)
    if (core::standingAt(AT_FDCWD, (folder_ / kPostsFolder).string()) == core::Standing::Nothing &&
        ::faccessat(AT_FDCWD, folder_.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
        for (const auto& file : tableFiles)
            if (const std::string unwritable = notWritable({file}); !unwritable.empty())
                throw SqlError("Changes not saved: " + unwritable);
    int folderErr = makePostsFolder(folder_, modes);
    files.fd = folderErr == 0 ? openPostsFolder(folder_) : -1;
    if (folderErr == 0 && files.fd < 0) folderErr = errno;
    const OwnedFd postsFolder{files.fd};
    if (folderErr != 0)
        throw SqlError("Changes not saved: cannot create the folder " + std::string(kPostsFolder) + " in database " +
                       shown + ": " + postsFileReason(folderErr, "the database's folder") +
                       (folderErr == ELOOP ? ". Nothing was changed." : ""));
    // Failures below are said after "Changes not saved: ".
    const std::string inDatabase = "database " + shown;
    const auto cannotCreate = [&](int err) {
        if (err == ENOSPC || err == EDQUOT)
            return SqlError(fullDisk(folder_, options_) + ". Nothing was changed. " + kFreeSpace);
        return SqlError("cannot create the post's files in the folder " + std::string(kPostsFolder) + " of " +
                        inDatabase + ": " + postsFileReasonInLowerCase(err) +
                        (err == EACCES || err == EPERM || err == EROFS
                             ? ". Ask for write access to that folder, or have a user who may write it make the change."
                             : "."));
    };
    const auto noLocks = [&](int err) {
        return SqlError(inDatabase + ": " + noFileLocks(err) + ". Nothing was changed. " + kWhereLocksAreKept + ".");
    };
    // A mark that this user may not remove, and passed by as marking nothing
    // left to finish: a post that makes its own waits until it is gone.
    const auto markLeft = [&] {
        struct stat mark {}, posts {};
        const bool seen = ::lstat(post::cutMark(folder_).c_str(), &mark) == 0;
        const std::string maker = seen ? userName(mark.st_uid) : std::string("another user");
        const bool ownsPosts = ::fstat(files.fd, &posts) == 0 && (!seen || posts.st_uid != mark.st_uid);
        return SqlError(inDatabase + ": the mark " + kPostsFolder + "/commit.cut, which " + maker +
                        " left when a change to several tables was cut short (finished since), stands where a change "
                        "to more than ten tables makes its own, and this user may not remove it. Nothing was "
                        "changed. The next open of the database by " + maker + " removes it" +
                        (ownsPosts ? " (so does one by " + userName(posts.st_uid) + ", who owns the folder " +
                                         kPostsFolder + ")"
                                   : std::string()) +
                        "; then make the change again.");
    };
    // Said before anything is written: the post's lock file is its first.
    const auto cannotHoldPosts = [&](const LockRefusal& why) {
        return SqlError(inDatabase + ": its file system (" + fileSystemName(folder_) +
                        ") cannot hold posts over several tables: " +
                        (why.place != 0 ? "it cannot rename a file in place (" + core::systemReason(why.place) + ")"
                                        : std::string("a lock on a file there does not keep another open of the same "
                                                      "file out")) +
                        ". Nothing was changed. Keep the database on a local drive, or on a network drive that "
                        "keeps file locks, to change several of its tables at once.");
    };
    const SharedModes postModes = postFileModes(modes, tableFiles, folder_);
    const bool marked = grouping.groups.size() > 1;
    // A text of several statements reads its tables at several moments, so any
    // post over several tables keeps statements out while it commits.
    const bool severalTables = marked || grouping.groups.front().size() > 1;
    std::vector<std::unique_ptr<Database>> connections;
    std::optional<FileLock> lock;
    std::optional<DatabaseLock> writing;
    bool cutMarkMade = false;
    size_t begun = 0;
    auto rollBack = [&] {
        for (size_t g = 0; g < begun; ++g) sqlite3_exec(connections[g]->db_, "ROLLBACK", nullptr, nullptr, nullptr);
        connections.clear();
        if (lock) files.remove();
        if (cutMarkMade) post::removeCutMark(files.fd);
        writing.reset();
    };
    size_t current = names.size();  // the post being applied (its place in `order`), when one is
    // Rolls back and says why nothing was saved.
    const auto failed = [&](const SqlError& e) {
        const bool removed = lock && !fs::exists(files.lock());
        rollBack();
        if (removed)
            throw SqlError("Changes not saved: the folder " + std::string(kPostsFolder) + " of " + inDatabase +
                           " was removed while the change was being saved, by another user or program. Nothing was "
                           "changed; try again.");
        if (current < names.size()) notSaved(e, names[current]);
        // Held by another program from the post's start, or read by one at its commit.
        const auto held = std::find_if(grouping.tables.begin(), grouping.tables.end(),
                                       [&](const std::string& t) { return beingWritten(t, true); });
        notSaved(e, dynamic_cast<const TableBusy*>(&e) && held != grouping.tables.end() ? std::string_view(*held)
                                                                                          : std::string_view());
    };
    try {
        // A post over several groups is finished from its record, which no one
        // who may not write its tables may remove.
        if (marked)
            if (const auto exposed = recordsExposed(folder_, files.fd, tableFiles))
                throw SqlError(inDatabase + ": " + *exposed + ". Nothing was changed.");
        // Locked before it can be seen, so an opener never takes a live post for a cut one.
        LockRefusal refused;
        {
            // Held until its lock file is locked: no opener removes that file meanwhile.
            const NamingLock naming = NamingLock::forMaking(files.fd, modes);
            if (auto made = FileLock::create(files.fd, files.lockName(), lockModes(postModes), refused))
                lock.emplace(std::move(*made));
        }
        if (!lock && refused.lock != 0) throw noLocks(refused.lock);
        if (!lock && refused.fileSystem()) throw cannotHoldPosts(refused);
        if (!lock) throw cannotCreate(refused.open);
        // From now until its files are gone the post holds its tables, from
        // writers and, once its changes spill, from readers too: a text that
        // waits for one of them gives way to it (post_protocol.h).
        if (severalTables) lock->note(post::posterNote(grouping.tables));
        // Behind those who waited for these tables before it, holding none of them.
        if (const auto closed = passTableGates(files.fd, grouping.tables, lockDeadline(),
                                               [&](const std::string& table) { return beingWritten(table); }))
            throw TableHeld(writerHolds(*closed));
        for (size_t g = 0; g < grouping.groups.size(); ++g) {
            if (const int err = makeSharedFile(files.fd, files.mainName(g), postModes)) throw cannotCreate(err);
            if (marked)
                if (const int err = makeSharedFile(files.fd, files.markerName(g), markerModes(modes, postModes, folder_)))
                    throw cannotCreate(err);
            connections.push_back(std::unique_ptr<Database>(new Database(folder_, options_, files.main(g))));
            Database& c = *connections.back();
            c.setDeadline(deadline_);
            if (marked) c.attachMarker(files.marker(g));
            c.attachOnly(grouping.groups[g]);
            c.beginPost(grouping.groups[g]);
            ++begun;
        }
        stage("tables");
        // Holding its table as a writer of one table does, a post of one table
        // finishes a cut post first as that writer does (whatever it calls the
        // table, or however often its spool names it).
        if (!severalTables && cutMarkStands()) {
            rollBack();
            return false;
        }
        // A table's posts come in turn: one changer, and the statements it prepares, serve them all.
        std::unique_ptr<TableChanger> changer;
        for (current = 0; current < names.size(); ++current) {
            const size_t i = order[current];
            if (changer && core::equalsNoCase(changer->table(), names[current])) {
                changer->useKeyFields(spool.tables()[i].keyFields);
            } else {
                changer.reset();  // the connection's own limits back before the next reads them
                changer = std::make_unique<TableChanger>(*connections[grouping.groupOf[current]], names[current],
                                                         spool.tables()[i].keyFields, options_.rowRoom);
            }
            changer->applyAll(spool, i, keys, spool.firstChange(i));
        }
        changer.reset();
        current = names.size();
        if (marked)
            for (auto& c : connections) {
                c->setMarker();
                c->setPostMark(post::postMark(::geteuid(), files.id));
            }
        // Only now, with every table's write lock held and its changes made:
        // statements wait for the commits alone, never for another writer.
        if (severalTables) {
            writing.emplace(folder_, DatabaseLock::Mode::Exclusive, lockDeadline());
            switch (writing->failure()) {
                case DatabaseLock::Failure::None: break;
                case DatabaseLock::Failure::Busy:
                    throw TableHeld(inDatabase + " is being read or changed by other users for longer than this "
                                                "change may wait. Nothing was changed; try again shortly.");
                case DatabaseLock::Failure::CannotOpen:
                case DatabaseLock::Failure::NoDescriptors:
                    throw SqlError("cannot open the database's lock file " + std::string(kPostsFolder) + "/" +
                                   kLockFile + " in " + inDatabase + ": " + postsFileReasonInLowerCase(writing->error()) +
                                   ". Nothing was changed.");
                case DatabaseLock::Failure::NoLocks: throw noLocks(writing->error());
            }
            // Committed over a cut post, this post would be undone in part when that one is finished.
            if (cutMarkStands()) {
                rollBack();
                return false;
            }
        }
        stage("prepared");
        if (marked) {
            if (const int err = post::makeCutMark(files.fd, modes)) throw err == EEXIST ? markLeft() : cannotCreate(err);
            cutMarkMade = true;
            // In the order the groups were made from, as a finisher makes them again.
            QueryRequest record;
            record.kind = QueryRequest::Kind::Post;
            writeDurably(files, [&](const auto& sink) { spool.writeRequest(record, order, sink); }, postModes);
            stage("decided");
        }
    } catch (const AccessError&) {
        rollBack();
        throw;
    } catch (const SqlError& e) {
        failed(e);
    } catch (...) {
        rollBack();
        throw;
    }
    // The first commit saved whose flush failed, said once the post is done.
    int unflushed = 0;
    const auto unflushedWords = [&] {
        const size_t n = grouping.tables.size();
        return "The change to database " + shown +
               (n <= 10 ? std::string(n == 1 ? " (table " : " (tables ") + listed(grouping.tables) + ")" : "") +
               " was saved" + core::notFlushed("it", unflushed, "it may be lost") + ". Do not make it again.";
    };
    for (size_t g = 0; g < connections.size(); ++g) {
        try {
            if (const int err = commitFlushed(connections[g]->db_); unflushed == 0) unflushed = err;
        } catch (const SqlError& e) {
            // Nothing committed: the record goes, durably, and nothing was saved.
            if (g == 0) failed(e);
            // Decided and partly committed: saved. The rest is applied from the
            // record, as a finisher applies any cut post's, now or by the next one.
            for (size_t r = g; r < connections.size(); ++r)
                sqlite3_exec(connections[r]->db_, "ROLLBACK", nullptr, nullptr, nullptr);
            connections.clear();
            writing.reset();
            lock.reset();
            try {
                finishCutPost(folder_, options_, files.id, lockDeadline());
            } catch (const PostSetAside&) {
                throw;
            } catch (const SqlError&) {
                std::vector<std::string> waiting;
                size_t tables = 0;
                for (size_t r = 0; r < grouping.groups.size(); ++r) {
                    tables += grouping.groups[r].size();
                    if (r >= g) waiting.insert(waiting.end(), grouping.groups[r].begin(), grouping.groups[r].end());
                }
                std::vector<std::pair<std::string, fs::path>> waitingFiles;
                for (const auto& t : waiting)
                    if (const auto file = tableFile(t)) waitingFiles.emplace_back(t, *file);
                const std::string kept = dynamic_cast<const TableBusy*>(&e) ? keptTable(waitingFiles) : std::string();
                throw CompletionPending(savedNotWritten(shown, e, tables, waiting, kept) +
                                        (unflushed != 0 ? " " + unflushedWords() : std::string()));
            }
            if (unflushed != 0) noteUnflushed(unflushedWords());
            return true;
        }
        stage("committed " + std::to_string(g + 1));
    }
    connections.clear();
    files.remove();
    if (cutMarkMade) post::removeCutMark(files.fd);
    if (unflushed != 0) noteUnflushed(unflushedWords());
    return true;
}

bool Database::cutPostUnbegun(const fs::path& folder, const DatabaseOptions& options, const std::string& id) {
    const OwnedFd posts{openPostsFolder(folder)};
    const PostFiles files{folder / kPostsFolder, id, posts.fd};
    if (posts.fd < 0 || savedGroups(folder, options, id)) return false;
    std::error_code ec;
    for (fs::directory_iterator it(files.dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!files.isMarker(name)) continue;
        if (files.kind(name) != PostFiles::Kind::Plain) return false;
        try {
            Database marker(folder, options, fs::path());
            marker.attachMarker(it->path());
            if (marker.markerSet()) return false;
        } catch (const SqlError&) {
            return false;  // one this user cannot read, or roll back, may be set
        }
    }
    return !ec;
}

bool Database::cutPostsUnbegun(const fs::path& folder, const DatabaseOptions& options) {
    std::error_code ec;
    for (fs::directory_iterator it(folder / kPostsFolder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".decided" && !cutPostUnbegun(folder, options, it->path().stem().string()))
            return false;
    return !ec;
}

std::optional<post::PassedMark> Database::recoverPosts(const fs::path& folder, const DatabaseOptions& options) {
    const fs::path dir = folder / kPostsFolder;
    std::error_code ec;
    const OwnedFd posts{openPostsFolder(folder)};
    // A link there leads to no post of this database's (posts refuse it, saying so).
    if (posts.fd < 0 && (errno == ENOENT || errno == ELOOP)) return std::nullopt;
    // What an older build made under its maker's primary group and umask is
    // opened to the database's other users when its maker comes back.
    const SharedModes modes = sharedModes(folder);
    if (posts.fd >= 0) {
        shareOwnFile(posts.fd, modes.folder, modes.group);
        // Opened only where there is something to give: every open of the database comes here.
        struct stat st {};
        if (::fstatat(posts.fd, kLockFile, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid == ::geteuid() &&
            ((modes.file & ~st.st_mode & 0777) != 0 || st.st_gid != modes.group)) {
            const OwnedFd lockFile{openPlainFile(posts.fd, kLockFile, O_RDONLY)};
            shareOwnFile(lockFile.fd, modes.file, modes.group);
        }
    }
    // Posts with a lock file or group markers, and super-journals whose post's files are gone.
    std::vector<std::string> ids, gates, passing, makings;
    bool decided = false;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& p = it->path();
        if (isGateFile(p.filename().string())) gates.push_back(p.filename().string());
        if (FileLock::isPassing(p.filename().string())) passing.push_back(p.filename().string());
        if (madeTableOf(p.filename().string())) makings.push_back(p.filename().string());
        if (p.extension() == ".decided") decided = true;
        const std::string id = p.extension() == ".lock" || isMarkerName(p.filename().string())
                                   ? p.stem().string()
                                   : postOfSuperJournal(p.filename().string());
        if (!id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    const std::string postsFolder = std::string("its folder ") + kPostsFolder;
    // A folder that cannot be listed may hide a change saved to some tables only.
    if (ec)
        throw SqlError("Database " + shownFolder(folder, options) + " is not opened: this user cannot read " +
                       postsFolder + " (" + core::systemReason(ec.value()) +
                       "), so whether it holds a change saved to some of its tables and not yet to the others cannot "
                       "be told. Opening the database once " + whoCanOpen(dir, postsFolder) +
                       " opens that folder to the database's other users and finishes any such change.");
    // A gate goes with its wait; one a killed waiter left goes here, as does
    // the passing name of a lock its killed maker did not put in place.
    // Only while no maker is between making such a file and locking it.
    if (!gates.empty() || !passing.empty())
        if (const NamingLock removing = NamingLock::forRemoving(posts.fd, modes); removing.held()) {
            for (const auto& gate : gates) removeIdleGate(posts.fd, gate);
            for (const auto& name : passing) FileLock::removeLeftPassing(posts.fd, name);
        }
    // So does a new table's file that a maker killed before placing it left.
    clearCutMakings(folder, posts.fd, makings);
    const auto until = std::chrono::steady_clock::now() + options.busyTimeout;
    for (const auto& id : ids) {
        PostFiles files{dir, id, posts.fd};
        if (files.mayBeDecided()) continue;
        // Undecided: none of it was saved. Its poster is gone when its lock can
        // be had (made anew when only super-journals are left of the post).
        LockRefusal refused;
        auto lock = FileLock::take(posts.fd, files.lockName(), true, modes, refused);
        if (!lock) continue;
        if (!files.mayBeDecided()) {
            refuseSavedInPartWithoutRecord(folder, options, id);
            files.remove();
            continue;
        }
        lock.reset();
        finishCutPost(folder, options, id, until);
    }
    // A decided record seen under the database's lock is a cut post's: a live
    // poster holds that lock from its decision to its last commit. Held now,
    // the post's statements wait for it, and see the cut mark if it dies.
    if (!decided && !post::cutSeen(post::cutMark(folder).string())) return std::nullopt;
    bool cut = false;
    {
        const DatabaseLock look(folder, DatabaseLock::Mode::Shared, std::chrono::steady_clock::now());
        cut = look.failure() == DatabaseLock::Failure::None;
    }
    if (!cut) return std::nullopt;
    try {
        return finishCutPosts(folder, options, until);
    } catch (const CannotFinish& e) {
        // Opened to be read as it was before the post, which statements check again.
        if (!e.unbegun || !cutPostsUnbegun(folder, options)) throw;
    }
    return std::nullopt;
}

std::optional<post::PassedMark> Database::finishCutPosts(const fs::path& folder, const DatabaseOptions& options,
                                                         std::chrono::steady_clock::time_point until) {
    const fs::path dir = folder / kPostsFolder;
    const std::string change = "holds an unfinished change";
    if (const OwnedFd posts{openPostsFolder(folder)}; posts.fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        unfinishedPost(folder, options, change,
                       "which cannot be finished: its folder " + std::string(kPostsFolder) + " cannot be opened (" +
                           postsFileReason(errno, "the database's folder") + ")",
                       howToFinish(dir, std::string("its folder ") + kPostsFolder, ""));
    }
    std::vector<std::string> decided;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".decided") decided.push_back(it->path().stem().string());
    // Every post another could have written is finished before one whose
    // group file another left is refused: it keeps none of them from being
    // finished. A record its maker could not have made is passed by, left
    // for him, and marks nothing.
    std::vector<std::string> finished;  // their records left for their makers
    std::optional<ForgedRecord> forged;
    for (const auto& id : decided) try {
        if (!finishCutPost(folder, options, id, until)) finished.push_back(id);
    } catch (const ForgedRecord& e) {
        if (!forged) forged = e;
    }
    if (forged) throw *forged;
    if (!post::cutSeen(post::cutMark(folder).string())) return std::nullopt;
    // A mark with no record left: its poster died before its decision, or a
    // finisher before it removed the mark.
    std::optional<DatabaseLock> writing;
    lockToFinish(folder, options, change, until, writing);
    return clearCutMark(folder, options, dir, finished);
}

void Database::lockToFinish(const fs::path& folder, const DatabaseOptions& options, const std::string& change,
                            std::chrono::steady_clock::time_point until, std::optional<DatabaseLock>& writing) {
    writing.emplace(folder, DatabaseLock::Mode::Exclusive, until);
    const DatabaseLock::Failure failure = writing->failure();
    const int error = writing->error();
    if (failure == DatabaseLock::Failure::None) return;
    writing.reset();
    if (failure == DatabaseLock::Failure::Busy)
        unfinishedPost(folder, options, change,
                       "which cannot be finished now: other users are reading or changing the database",
                       "Try again shortly: that finishes the change.", true);
    if (failure == DatabaseLock::Failure::NoLocks)
        unfinishedPost(folder, options, change, "which cannot be finished here: " + noFileLocks(error),
                       std::string(kWhereLocksAreKept) + ", and open it once there: that finishes the change.");
    unfinishedPost(folder, options, change,
                   "which this user cannot finish: the database's lock file cannot be opened (" +
                       postsFileReason(error) + ")",
                   howToFinish(folder / kPostsFolder, std::string("its folder ") + kPostsFolder, ""));
}

std::optional<post::PassedMark> Database::clearCutMark(const fs::path& folder, const DatabaseOptions& options,
                                                       const fs::path& dir, const std::vector<std::string>& finished) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".decided" &&
            std::find(finished.begin(), finished.end(), it->path().stem().string()) == finished.end())
            return std::nullopt;
    const OwnedFd posts{openPostsFolder(folder)};
    const int err = posts.fd < 0 ? (errno == ENOENT ? 0 : errno) : post::removeCutMark(posts.fd);
    // Another's in a sticky folder, marking nothing left to finish: passed by.
    if ((err == EPERM || err == EACCES) && core::stickyFolderStops(post::cutMark(folder)))
        return post::markStanding(posts.fd);
    if (err != 0)
        unfinishedPost(folder, options, "holds an unfinished change",
                       "which this user cannot finish: its mark " + std::string(kPostsFolder) +
                           "/commit.cut cannot be removed (" + postsFileReason(err) + ")",
                       howToFinish(dir, std::string("its folder ") + kPostsFolder, ""));
    return std::nullopt;
}

bool Database::finishCutPost(const fs::path& folder, const DatabaseOptions& options, const std::string& id,
                             std::chrono::steady_clock::time_point until) {
    const OwnedFd posts{openPostsFolder(folder)};
    PostFiles files{folder / kPostsFolder, id, posts.fd};
    const std::string change = "holds an unfinished change (" + files.shown(id) + ")";
    const std::string postsFolder = std::string("its folder ") + kPostsFolder;
    // A post's files are plain files it made; anything else is not followed.
    const auto refuseNotPlain = [&](const std::string& name) {
        unfinishedPost(folder, options, change, "which cannot be finished: " + files.notPlain(name),
                       core::clearTheWayAdvice(files.dir / name, "open the database again"));
    };
    const auto isDecided = [&] {
        if (files.kind(files.decidedName()) == PostFiles::Kind::Other) refuseNotPlain(files.decidedName());
        return files.mayBeDecided();
    };
    // A record its maker could not have made is passed by, as if it were not
    // there: where a post its maker did not make was saved in part, that is
    // refused; else it is told, once.
    const auto passBy = [&](uid_t maker, const std::string& said) {
        refuseSavedInPartWithoutRecord(folder, options, id, maker);
        core::tellUserOnce(files.dir / files.decidedName(), said);
        return false;
    };
    // A record whose tables carry its mark in some group is a change begun,
    // whoever may write them now: it is finished where this user may write
    // the rest, else refused in words, never passed by.
    // Its record read once, where it lies: for its tables' marks, and for its changes.
    const OwnedFd recordFile{openPlainFile(posts.fd, files.decidedName(), O_RDONLY)};
    struct stat recordStatus {};
    std::optional<PostSpool> record;
    if (recordFile.fd >= 0 && ::fstat(recordFile.fd, &recordStatus) == 0) try {
            record.emplace(PostSpool::readRequest(recordFile.fd));
        } catch (const std::exception&) {
            // Read again below, where what stops it is said.
        }
    const std::optional<SavedGroups> saved =
        record ? savedGroups(folder, options, *record, post::postMark(recordStatus.st_uid, id)) : std::nullopt;
    const std::optional<ReadRecord> read = record ? std::optional<ReadRecord>({recordFile.fd, &*record}) : std::nullopt;
    // A record of one who may write no table of the database is no record of
    // a post, whatever it names: passed by before its lock or its bytes are
    // asked for, which he may keep from this user.
    if (struct stat made {}; !saved && files.kind(files.decidedName()) == PostFiles::Kind::Plain &&
                             ::fstatat(posts.fd, files.decidedName().c_str(), &made, AT_SYMLINK_NOFOLLOW) == 0 &&
                             made.st_uid != ::geteuid() && !PostMakers(folder, posts.fd, {}).couldHaveMade(made))
        return passBy(made.st_uid, "Database " + shownFolder(folder, options) + " holds " +
                                       noRecord(files, made.st_uid, "may write no table of the database"));
    // The post's own lock: another finisher may be at it, whom this one waits for.
    const SharedModes modes = sharedModes(folder);
    std::optional<FileLock> lock;
    while (!lock) {
        LockRefusal refused;
        if (auto taken = FileLock::take(posts.fd, files.lockName(), true, modes, refused)) {
            lock.emplace(std::move(*taken));
            break;
        }
        const bool held = refused.held() ||
                          (refused.open != 0 && refused.open != ELOOP && FileLock::heldByAnother(files.lock()));
        if (held && std::chrono::steady_clock::now() < until) {
            core::heartbeatNow();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        if (!isDecided()) return true;  // finished meanwhile
        if (held)
            unfinishedPost(folder, options, change,
                           "which cannot be finished now: another user (" +
                               post::noteWriter(posts.fd, files.lockName()).value_or("whose process is not named") +
                               ") is finishing it, and has not done so in the time this may wait",
                           "Try again shortly.", true);
        if (refused.open == ELOOP) refuseNotPlain(files.lockName());
        if (refused.lock != 0)
            unfinishedPost(folder, options, change,
                           "which cannot be finished here: " + noFileLocks(refused.lock) +
                               ", and whether its poster is still at work cannot be told",
                           "Open the database once where its drive keeps file locks (on the machine that holds "
                           "the drive, or where it is mounted with locking): that finishes the change.");
        const std::string cannot = "which this user cannot finish: its lock file cannot be opened for writing (" +
                                   postsFileReason(refused.open) + ")";
        const std::string remedy = howToFinish(files.lock(), files.shown(files.lockName()), " and " + postsFolder);
        if (refused.open != EACCES && refused.open != EPERM) unfinishedPost(folder, options, change, cannot, remedy);
        // Shut to this user: a post that wrote none of its tables yet leaves
        // the database to be read as it was before it, though not changed.
        if (!cutPostUnbegun(folder, options, id))
            try {
                unfinishedPost(folder, options, change, cannot, remedy);
            } catch (const SqlError& e) {
                throw CannotFinish(e.what(), false);
            }
        throw CannotFinish("Database " + shownFolder(folder, options) + " holds a change to several of its tables (" +
                               files.shown(id) + ") that was cut short before any of them was written, " + cannot +
                               ". " + remedy + " Until then the database reads as it was before that change, and "
                               "nothing of it can be changed.",
                           true);
    }
    if (saved && isDecided()) refuseUnwritableRest(folder, options, id, *saved, recordStatus, posts.fd);
    if (!isDecided()) {
        // Finished by another, or never decided: only its lock is left; or
        // its record was removed by another, which is said.
        refuseSavedInPartWithoutRecord(folder, options, id);
        files.remove();
        return true;
    }
    std::optional<DatabaseLock> writing;
    // Saved to every table already, it is read as finished: its tables are
    // not taken, so a user who may only read them reads on.
    const bool finished = saved && std::all_of(saved->saved.begin(), saved->saved.end(), [](bool s) { return s; });
    bool applied = finished;
    for (int tries = 1; !finished; ++tries) try {
        applied = redoPost(folder, options, id, change, until, writing,
                           [&](const std::string& note) { lock->note(note); }, saved.has_value(), read ? &*read : nullptr);
        break;
    } catch (const Unfinishable& refused) {
        // A refusal that lasts is met again from the start before the post is given up.
        writing.reset();
        if (tries < 2) continue;
        // Said once: its record is kept aside, and the database is read again.
        lockToFinish(folder, options, change, until, writing);
        const std::string said = setAside(folder, options, files.id, refused.groups, refused.why);
        clearCutMark(folder, options, files.dir);
        throw PostSetAside(said);
    } catch (const ForgedRecord& forged) {
        if (!forged.maker) throw;
        writing.reset();
        return passBy(*forged.maker, forged.what());
    }
    // Where its record stays (another's, in a sticky ".posts"), so do its
    // set markers: it reads as finished, and is left for its maker.
    const bool gone = files.remove(applied);
    if (!writing) lockToFinish(folder, options, change, until, writing);
    clearCutMark(folder, options, files.dir, gone ? std::vector<std::string>{} : std::vector<std::string>{id});
    return gone;
}

void Database::refuseSavedInPartWithoutRecord(const fs::path& folder, const DatabaseOptions& options,
                                              const std::string& id, const std::optional<uid_t>& passed) {
    const OwnedFd postsFolder{openPostsFolder(folder)};
    const PostFiles files{folder / kPostsFolder, id, postsFolder.fd};
    if (postsFolder.fd < 0 || (!passed && files.mayBeDecided())) return;
    // A set marker says its group was committed, which a poster does only
    // once the post is decided; an unset one beside it, that the rest was
    // not. Its groups are finished in turn, so that holds for none else.
    // Only a poster's markers say so: made by one who could have written
    // the post's tables, neither the passed record's maker nor one who may
    // write none of them, who could close the database with markers of his.
    std::optional<PostMakers> makers;  // looked at once a marker is found
    std::vector<size_t> set, unset;
    std::error_code ec;
    for (fs::directory_iterator it(files.dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Set aside as one that cannot be completed, and said so: its record
        // is kept as "ID-unfinished", and what is left of it goes.
        if (name.rfind(id + "-unfinished", 0) == 0) return;
        if (!files.isMarker(name) || files.kind(name) != PostFiles::Kind::Plain) continue;
        if (struct stat st {}; ::fstatat(postsFolder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                               (passed && st.st_uid == *passed) ||
                               !(makers ? *makers : makers.emplace(folder, postsFolder.fd, files.lockName()))
                                    .couldHaveMade(st))
            continue;
        try {
            Database marker(folder, options, fs::path());
            marker.attachMarker(it->path());
            (marker.markerSet() ? set : unset).push_back(std::stoul(name.substr(id.size() + 2)));
        } catch (const std::exception&) {
        }
    }
    if (set.empty() || unset.empty()) return;
    // Which tables, where its lock file still holds its poster's (or finisher's) note.
    std::vector<std::string> written, waiting;
    if (const auto& tables = makers->noted()) {
        const Grouping grouping = groupTables(std::vector<std::string_view>(tables->begin(), tables->end()));
        for (const size_t g : set)
            if (g < grouping.groups.size()) written.insert(written.end(), grouping.groups[g].begin(), grouping.groups[g].end());
        for (const size_t g : unset)
            if (g < grouping.groups.size()) waiting.insert(waiting.end(), grouping.groups[g].begin(), grouping.groups[g].end());
    }
    const bool named = !written.empty() && !waiting.empty();
    unfinishedPost(folder, options, "holds a change to several tables (" + files.shown(id) + ")",
                   "which cannot be finished: " +
                       (named ? "it was written to " + listed(written) + " and not to " + listed(waiting)
                              : std::string("its group markers say that some of its tables were written and others "
                                            "not")) +
                       ", and its record " + files.shown(files.decidedName()) + ", from which the rest is written, " +
                       (passed ? "is gone: the file under its name now, " + userName(*passed) +
                                     "'s, who may not write its tables, is no record of that change"
                               : std::string("is gone (another user or program removed it)")),
                   "Nothing more of it can be done from here: check the rows of " +
                       (named ? listed(waiting) : std::string("its tables")) +
                       " and make again by hand what that change would have made there, where it is still wanted; "
                       "then move its files " + files.shown(id) + ".* elsewhere (" +
                       core::whoMayMove(files.dir / files.markerName(set.front())) +
                       ") and open the database again.");
}

std::string Database::setAside(const fs::path& folder, const DatabaseOptions& options, const std::string& id,
                               const std::vector<std::vector<std::string>>& groups, const std::string& why) {
    const OwnedFd postsFolder{openPostsFolder(folder)};
    PostFiles files{folder / kPostsFolder, id, postsFolder.fd};
    // Which of its groups committed: their markers say.
    std::vector<std::string> written, waiting;
    for (size_t g = 0; g < groups.size(); ++g) {
        bool set = false;
        try {
            Database marker(folder, options, fs::path());
            marker.attachMarker(files.marker(g));
            set = marker.markerSet();
        } catch (const SqlError&) {
        }
        (set ? written : waiting).insert((set ? written : waiting).end(), groups[g].begin(), groups[g].end());
    }
    std::string kept = id + "-unfinished";
    const std::string shown = shownFolder(folder, options);
    const std::string cannot = "Database " + shown + " holds a change to several tables that was cut short (" +
                               files.shown(id) + ") and cannot be completed: " + why;
    // Never over what stands there: another user or program may have put a
    // file or folder under that name, which is theirs and stays; a name of
    // its own then keeps the record as well.
    int err = placeFile(files.fd, files.decidedName(), kept);
    std::string planted;
    if (err == EEXIST) {
        planted = files.kind(kept) == PostFiles::Kind::Plain ? "a file of " + files.ownerOf(kept)
                                                               : whatStandsAt(files.fd, kept);
        const std::string other = kept + "-" + randomTail();
        err = placeFile(files.fd, files.decidedName(), other);
        if (err == 0) kept = other;
    }
    if (err != 0)
        throw SqlError(cannot + ". Its record " + files.shown(files.decidedName()) + " cannot be kept aside as " +
                       (files.dir / kept).string() + " (" +
                       (planted.empty() ? postsFileReason(err) : "which is " + planted + " put there by another "
                                                                 "user or program: " + postsFileReason(err)) +
                       "), so the database is not opened or read until that is put right." +
                       (!planted.empty()
                            ? " " + core::clearTheWayAdvice(files.dir / (id + "-unfinished"), "open the database again")
                        : core::stickyFolderStops(files.dir / files.decidedName())
                            ? " The next open of the database by " + files.ownerOf(files.decidedName()) +
                                  ", who made the record, does it (" +
                                  core::whoMayMove(files.dir / files.decidedName()) + ")."
                            : std::string()));
    files.remove();
    return cannot + ". It is saved to " + (written.empty() ? std::string("none of its tables") : listed(written)) +
           " and not to " + listed(waiting) + "; they stay as they are, and its record is kept as " +
           files.shown(kept) +
           (planted.empty() ? "" : " (" + files.shown(id + "-unfinished") + " is " + planted + ", which stays as it is)") +
           ". Check the rows of " + listed(waiting) +
           " and make again by hand what that change would have made there, where it is still wanted. The "
           "database can be read and changed again: do again what this message stopped.";
}

void Database::unfinishedPost(const fs::path& folder, const DatabaseOptions& options, const std::string& change,
                              const std::string& cannot, const std::string& remedy, bool held) {
    const std::string said = "Database " + shownFolder(folder, options) + " " + change +
                             ", saved to some of its tables and perhaps not yet to the others, " + cannot + ". " +
                             remedy + " Until then it is not opened or read, so that no one reads it half saved.";
    if (held) throw TableHeld(said);
    throw SqlError(said);
}

// Which of `tables` the engine finds damaged, each on its own (a damaged one
// may not attach); all of them where it finds none.
std::string Database::damagedAmong(const fs::path& folder, const DatabaseOptions& options,
                                   const std::vector<std::string>& tables) {
    const Database probe(folder, options, fs::path());
    std::string found, all;
    for (const auto& table : tables) {
        const auto file = probe.tableFile(table);
        const std::string name = file ? file->filename().string() : table;
        all += (all.empty() ? "" : ", ") + name;
        if (tables.size() == 1) break;
        std::string damaged;
        try {
            Database one(folder, options, fs::path());
            one.attachOnly({table});
            damaged = one.damagedFiles();
        } catch (const FileDamaged&) {
            damaged = name;
        } catch (const SqlError&) {
        }
        if (!damaged.empty()) found += (found.empty() ? "" : ", ") + damaged;
    }
    return found.empty() ? all : found;
}

std::optional<Database::SavedGroups> Database::savedGroups(const fs::path& folder, const DatabaseOptions& options,
                                                           const std::string& id) {
    const OwnedFd posts{openPostsFolder(folder)};
    if (posts.fd < 0) return std::nullopt;
    const PostFiles files{folder / kPostsFolder, id, posts.fd};
    const OwnedFd record{openPlainFile(posts.fd, files.decidedName(), O_RDONLY)};
    struct stat made {};
    if (record.fd < 0 || ::fstat(record.fd, &made) != 0) return std::nullopt;
    std::optional<PostSpool> spool;
    try {
        spool.emplace(PostSpool::readRequest(record.fd));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return savedGroups(folder, options, *spool, post::postMark(made.st_uid, id));
}

std::optional<Database::SavedGroups> Database::savedGroups(const fs::path& folder, const DatabaseOptions& options,
                                                           const PostSpool& record, uint64_t mark) {
    SavedGroups found{groupTables(namesOf(record)).groups, {}};
    forgetFailedEngineReads();
    for (const auto& group : found.groups) {
        bool saved = false;
        try {
            Database probe(folder, options, fs::path());
            probe.attachOnly(group);
            saved = probe.carriesPostMark(mark);
        } catch (const SqlError&) {
            // A failed read is told as the finisher's are; anything else a finisher meets again as it takes the table.
            if (const std::string failedRead = failedEngineReads(); !failedRead.empty())
                throw SqlError("An interrupted post in database " + shownFolder(folder, options) +
                               " cannot be completed: " +
                               tableFileTrouble(ReadFailed(failedRead), "", "nothing of the post is lost",
                                                " The next open of the database, or statement on it, completes the "
                                                "post once "));
        }
        found.saved.push_back(saved);
    }
    if (std::none_of(found.saved.begin(), found.saved.end(), [](bool saved) { return saved; })) return std::nullopt;
    return found;
}

void Database::refuseUnwritableRest(const fs::path& folder, const DatabaseOptions& options, const std::string& id,
                                    const SavedGroups& saved, const struct stat& record, int posts) {
    std::vector<std::string> written, waiting, shut;
    std::vector<std::optional<fs::path>> waitingFiles;
    std::optional<fs::path> firstShut;
    const Database probe(folder, options, fs::path());
    for (size_t g = 0; g < saved.groups.size(); ++g)
        for (const auto& table : saved.groups[g]) {
            (saved.saved[g] ? written : waiting).push_back(table);
            if (saved.saved[g]) continue;
            const auto file = probe.tableFile(table);
            waitingFiles.push_back(file);
            const auto grant = file ? core::FileGrant::of(*file) : std::nullopt;
            if (!grant || grant->lets(::geteuid(), core::Access::Write)) continue;
            shut.push_back(table);
            if (!firstShut) firstShut = *file;
        }
    const std::string change = "holds a change to several tables (" + std::string(kPostsFolder) + "/" + id + ")";
    const std::string where = "it was written to " + listed(written) + " and not yet to " + listed(waiting);
    // Its marks say what was saved, never who may write the rest: that is its maker's to write, or no one's.
    if (const auto makerShut = shutToMaker(waiting, waitingFiles, record, posts); !makerShut.empty())
        unfinishedPost(folder, options, change,
                       "which cannot be finished now: " + where + ", and " + makerMayNot(record.st_uid, makerShut) +
                           ", so nothing more of it is written there",
                       "Once " + userName(record.st_uid) + " may write them again (whoever keeps the database "
                       "decides that), the next open of the database by a user who may write them finishes the "
                       "change.");
    if (shut.empty()) return;
    unfinishedPost(folder, options, change,
                   "which this user cannot finish: " + where + ", and this user may not write " +
                       (shut.size() == 1 ? "table " : "tables ") + listed(shut),
                   howToFinish(*firstShut, "table " + shut.front(), ""));
}

bool Database::redoPost(const fs::path& folder, const DatabaseOptions& options, const std::string& id,
                        const std::string& change, std::chrono::steady_clock::time_point until,
                        std::optional<DatabaseLock>& writing, const std::function<void(const std::string&)>& note,
                        bool begun, const ReadRecord* read) {
    const OwnedFd postsFolder{openPostsFolder(folder)};
    PostFiles files{folder / kPostsFolder, id, postsFolder.fd};
    forgetFailedEngineReads();
    const std::string shownRecord = files.shown(files.decidedName());
    const std::string cannotComplete = "An interrupted post in database " + shownFolder(folder, options) + " cannot be completed: ";
    // The engine opens the post's files by name: only where they are plain files.
    const auto plainOrMissing = [&](const std::string& name) {
        if (files.kind(name) == PostFiles::Kind::Other)
            throw SqlError(cannotComplete + files.notPlain(name) + ". " +
                           core::clearTheWayAdvice(files.dir / name, "open the database again"));
    };
    // Read a change at a time where it lies: a record may hold a whole hotel's.
    const OwnedFd ownRecord{read ? -1 : openPlainFile(files.fd, files.decidedName(), O_RDONLY)};
    const int recordFile = read ? read->fd : ownRecord.fd;
    if (recordFile < 0)
        throw SqlError("An interrupted post in database " + shownFolder(folder, options) + " cannot be read: " +
                       postsFileReason(errno));
    const std::string tryAgain = " The next open of the database, or statement on it, completes the post once ";
    constexpr const char* kNothingLost = "nothing of the post is lost";
    const auto unreadableNow = [&](const SqlError& e) {
        return cannotComplete + "its record " + shownRecord + " cannot be read now (" + e.what() + ")." + tryAgain +
               "it can be read.";
    };
    struct stat recordStatus {};
    if (::fstat(recordFile, &recordStatus) != 0)
        throw SqlError(unreadableNow(SqlError(core::systemReason(errno))));
    const uint64_t mark = post::postMark(recordStatus.st_uid, id);
    std::optional<PostSpool> readHere;
    if (!read) try {
        readHere.emplace(PostSpool::readRequest(recordFile));
    } catch (const SpoolUnreadable& e) {
        // A read that failed tells nothing of the record: it is kept as it is.
        throw SqlError(unreadableNow(e));
    } catch (const std::exception&) {
        // A record that is not whole was cut while an older build wrote it in
        // place, before any group committed: the post was not decided, and the
        // engine rolls its groups back as the tables are opened. A set marker
        // says otherwise: the post was decided and partly saved, and undoing
        // the rest would lose it.
        // Only a poster's markers say so, as where its record is gone.
        std::optional<PostMakers> makers;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(files.dir, ec)) {
            if (!files.isMarker(e.path().filename().string())) continue;
            plainOrMissing(e.path().filename().string());
            if (!makers) makers.emplace(folder, files.fd, files.lockName());
            if (struct stat st {}; ::fstatat(files.fd, e.path().filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                                   !makers->couldHaveMade(st))
                continue;
            Database marker(folder, options, fs::path());
            marker.attachMarker(e.path());
            if (marker.markerSet())
                throw SqlError(cannotComplete + "its record " + shownRecord +
                               " cannot be read, and part of the post is already saved");
        }
        return false;
    }
    const PostSpool& spool = read ? *read->posts : *readHere;
    // As the poster: every group's tables first, in their order, then the
    // database's lock, so this never waits for a table while holding it.
    const std::vector<std::string_view> names = namesOf(spool);
    const Grouping grouping = groupTables(names);
    // Each group's tables' files, to judge who may write them.
    std::vector<std::vector<std::optional<fs::path>>> groupFiles;
    {
        const Database probe(folder, options, fs::path());
        std::vector<std::optional<fs::path>> tableFiles;
        for (const auto& table : grouping.tables) tableFiles.push_back(probe.tableFile(table));
        if (const auto forged = begun ? std::nullopt : untrusted(files, recordFile, grouping, tableFiles))
            throw ForgedRecord("Database " + shownFolder(folder, options) + " holds " + forged->why, forged->maker);
        for (size_t g = 0, at = 0; g < grouping.groups.size(); at += grouping.groups[g++].size())
            groupFiles.emplace_back(tableFiles.begin() + static_cast<std::ptrdiff_t>(at),
                                    tableFiles.begin() + static_cast<std::ptrdiff_t>(at + grouping.groups[g].size()));
    }
    note(post::posterNote(grouping.tables));  // this finisher holds them now, not the poster
    for (size_t g = 0; g < grouping.groups.size(); ++g) {
        plainOrMissing(files.mainName(g));
        plainOrMissing(files.markerName(g));
    }
    std::vector<std::unique_ptr<Database>> groups;
    const auto stopping = [&] { return options.cancel && options.cancel->load(); };
    // What stopped the finisher, said as it is: it passes, and the post waits
    // for the next finisher. `tables`: those it was taking or writing.
    const auto notCompleted = [&](const SqlError& e, const std::vector<std::string>& tables) {
        const std::string failedRead = failedEngineReads();
        for (auto& c : groups) sqlite3_exec(c->db_, "ROLLBACK", nullptr, nullptr, nullptr);
        groups.clear();
        writing.reset();
        if (stopping())
            return SqlError(cannotComplete + "the program finishing it was stopped (it is shutting down)." + tryAgain +
                            "it runs.");
        if (dynamic_cast<const DiskFull*>(&e))
            return SqlError(cannotComplete + "the disk that holds it is full. Free some space on it: the next open "
                                             "of the database, or statement on it, then completes the post.");
        if (dynamic_cast<const TableBusy*>(&e)) {
            // Named, with whoever keeps it where the system says: never the engine's bare "database is locked".
            const Database probe(folder, options, fs::path());
            std::vector<std::pair<std::string, fs::path>> tableFiles;
            for (const auto& table : tables)
                if (const auto file = probe.tableFile(table)) tableFiles.emplace_back(table, *file);
            if (const std::string kept = keptTable(tableFiles); !kept.empty())
                return SqlError(cannotComplete + "its " + kept + " for longer than this waits for it." + tryAgain +
                                "that program lets go of the table: end what it does there (or close it) and open "
                                "the database again.");
            return SqlError(cannotComplete + "one of its tables " + listed(tables) +
                            " was being read or changed by another program for longer than this waits for it." +
                            tryAgain + "that program lets go of it: try again shortly.");
        }
        if (dynamic_cast<const SpoolUnreadable*>(&e)) return SqlError(unreadableNow(e));
        // Judged by the failed read, not by the engine's words for it ("malformed", "damaged").
        if (!failedRead.empty())
            return SqlError(cannotComplete + tableFileTrouble(ReadFailed(failedRead), "", kNothingLost, tryAgain));
        // Damage lasts, but its file may be repaired or put back: the post waits for that, named.
        if (dynamic_cast<const FileDamaged*>(&e))
            return SqlError(cannotComplete + tableFileTrouble(e, damagedAmong(folder, options, tables), kNothingLost,
                                                              tryAgain));
        const std::string why = e.what();
        return SqlError(cannotComplete + why + (why.ends_with('.') ? "" : ".") + tryAgain + "that is put right.");
    };
    // The finisher works for the database, not for whoever came upon the
    // post: neither a time-out nor a client that has gone stops it, only a
    // server shutting down (the groups already committed stay committed).
    DatabaseOptions working;
    working.confineTo = options.confineTo;
    working.busyTimeout = options.busyTimeout;
    working.cancel = options.cancel;
    std::vector<std::string> taking;  // the tables being taken or written when it stopped
    try {
        for (size_t g = 0; g < grouping.groups.size(); ++g) {
            taking = grouping.groups[g];
            groups.push_back(std::unique_ptr<Database>(new Database(folder, working, files.main(g))));
            Database& c = *groups.back();
            c.setDeadline(until);
            c.attachMarker(files.marker(g));
            c.attachOnly(grouping.groups[g]);
            execSimple(c.db_, "BEGIN IMMEDIATE");
        }
        // The changes are made before the database's lock, as a poster makes
        // them: statements meanwhile find the cut mark and wait for this
        // finisher's lock, and they wait for its commits alone, however long
        // the post takes to make again.
        stage("finishing");
        std::vector<std::vector<size_t>> headsOf(groups.size());
        for (size_t i = 0; i < names.size(); ++i) headsOf[grouping.groupOf[i]].push_back(i);
        for (size_t g = 0; g < groups.size(); ++g) {
            Database& c = *groups[g];
            c.setDeadline(std::nullopt);
            // Its tables' marks say which groups are saved; an older build's
            // post marks none, and there a marker does, the group taking the
            // mark too, so every group saved is marked once it is finished.
            // Beside marks, a marker alone (an older build's finish, or one
            // any member may set) is neither believed nor passed by.
            if (c.carriesPostMark(mark)) continue;
            if (const auto shut = shutToMaker(grouping.groups[g], groupFiles[g], recordStatus, files.fd);
                !shut.empty())
                throw SqlError(makerMayNot(recordStatus.st_uid, shut) + ", so nothing more of it is written there");
            if (c.markerSet()) {
                if (begun)
                    throw SqlError("its marker " + files.shown(files.markerName(g)) + " says its tables " +
                                   listed(grouping.groups[g]) +
                                   " were written, but they carry no mark of it (an older build of this program "
                                   "finished it there, or another user set the marker), so whether they were cannot "
                                   "be told: check their rows, and ask whoever keeps the database to look into it");
                c.setPostMark(mark);
                continue;
            }
            // A table's posts in turn share its changer, as the poster's did.
            std::unique_ptr<TableChanger> changer;
            for (const size_t i : headsOf[g]) {
                taking = {std::string(names[i])};
                if (stopping()) throw SqlError("stopped");
                try {
                    if (changer && core::equalsNoCase(changer->table(), names[i])) {
                        changer->useKeyFields(spool.tables()[i].keyFields);
                    } else {
                        changer.reset();
                        changer = std::make_unique<TableChanger>(c, names[i], spool.tables()[i].keyFields);
                    }
                    changer->applyAll(spool, i, nullptr);
                } catch (const TableRefusal& e) {
                    // Judged by the call that failed, never by what the engine last said.
                    for (auto& each : groups) sqlite3_exec(each->db_, "ROLLBACK", nullptr, nullptr, nullptr);
                    groups.clear();
                    throw Unfinishable{grouping.groups,
                                       "table " + std::string(names[i]) + " no longer takes it (" + e.what() +
                                           "): a program outside this one changed the table since"};
                }
            }
            c.setMarker();
            c.setPostMark(mark);
        }
    } catch (const SqlError& e) {
        const SqlError said = notCompleted(e, taking);
        // A table gone comes back no more; anything else may pass, a folder
        // that cannot be listed too.
        const Database probe(folder, options, fs::path());
        for (const auto& table : grouping.tables) {
            if (probe.tableExists(table) || !core::folderReadError(folder).empty()) continue;
            throw Unfinishable{grouping.groups,
                               "table " + table + " is gone: a program outside this one removed it since"};
        }
        throw said;
    }
    try {
        lockToFinish(folder, options, change, std::chrono::steady_clock::now() + options.busyTimeout, writing);
    } catch (const SqlError&) {
        for (auto& c : groups) sqlite3_exec(c->db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    for (size_t g = 0; g < groups.size(); ++g) {
        try {
            execSimple(groups[g]->db_, "COMMIT");
        } catch (const SqlError& e) {
            groups.erase(groups.begin(), groups.begin() + static_cast<std::ptrdiff_t>(g));
            throw notCompleted(e, grouping.groups[g]);
        }
        stage("completed " + std::to_string(g + 1));
    }
    return true;
}

}  // namespace sql
