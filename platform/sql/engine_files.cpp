#include "platform/sql/engine_files.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/file_in_the_way.h"
#include "platform/core/files.h"
#include "platform/core/shared_files.h"
#include "platform/core/staging.h"
#include "platform/sql/journal_width.h"
#include "platform/sql/posts_folder.h"

namespace sql {
namespace {

sqlite3_vfs* below = nullptr;
thread_local std::optional<std::string> refusal;
thread_local std::optional<std::string> removalRefusal;
thread_local std::vector<std::string> failedReads;
// The flushes of the folders after the removals that commit changes, on this
// thread since forgetUnflushedCommits() (unflushedCommit()).
thread_local int journalUnflushed = 0;
thread_local std::optional<int> superJournalFlush;

// A file by what it is, whatever names it has.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};

FileId idOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

struct FileIdHash {
    size_t operator()(const FileId& id) const { return std::hash<ino_t>()(id.ino) ^ (std::hash<dev_t>()(id.dev) << 1); }
};

// A table file the engine has open in this process. The engine's locks on a
// table are the system's record locks, which closing any descriptor of the
// file drops, whoever took them.
struct OpenTable {
    int engineFiles = 0;  // the engine's files of it (counted under `openTables`)
    // Descriptors this program opened of it outside the engine: kept until
    // the engine's last file of it closes (under `openTables`).
    std::vector<int> kept;
    // The engine's close of a file asks whether another of its connections
    // in this process holds a lock on it, lets go of the file's own mutex,
    // and only then closes the descriptor: a lock another connection takes
    // in between is dropped. Held while the engine locks the file and while
    // it closes one of its files, so neither runs beside the other.
    std::mutex lockOrClose;
};

std::mutex openTablesMutex;
std::unordered_map<FileId, std::unique_ptr<OpenTable>, FileIdHash> openTables;

// Counts a file of the table `id` that the engine opened; the table lives
// until that file's close (closeTable).
OpenTable* countOpenTable(const FileId& id) {
    const std::lock_guard guard(openTablesMutex);
    auto& table = openTables[id];
    if (!table) table = std::make_unique<OpenTable>();
    ++table->engineFiles;
    return table.get();
}

bool engineHasTable(const FileId& id) {
    const std::lock_guard guard(openTablesMutex);
    return openTables.contains(id);
}

// The engine's close of `real`, its file of `table` (counted): no lock is
// taken on the table meanwhile.
int closeTable(sqlite3_file* real, const FileId& id, OpenTable* table) {
    int rc = SQLITE_OK;
    {
        const std::lock_guard guard(table->lockOrClose);
        rc = real->pMethods->xClose(real);
        real->pMethods = nullptr;
    }
    const std::lock_guard guard(openTablesMutex);
    if (--table->engineFiles == 0) {
        // No connection of this process has the file open: none holds a lock on it.
        for (const int fd : table->kept) ::close(fd);
        openTables.erase(id);
    }
    return rc;
}

// The engine's file as this layer holds it: the layer below's file follows
// it, and its name (the engine keeps it until the close) says which file a
// failed read was of. A table (the engine's main file) is counted.
struct HeldFile {
    sqlite3_file base;
    const char* name;
    FileId id;
    OpenTable* table;  // null for any other file
    bool indexChecked;  // a table's: its log index was found trusted since it was last mapped
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<HeldFile*>(f)->real(); }

// A read that failed (EIO from the drive) is told apart from a damaged file
// by whoever words the failure. The engine gives the system's EIO as
// SQLITE_IOERR_CORRUPTFS (which its callers see as "database disk image is
// malformed"), other failed reads as SQLITE_IOERR_READ; a short read is only
// the file's end.
int readHeld(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
    auto* held = reinterpret_cast<HeldFile*>(f);
    const int rc = held->real()->pMethods->xRead(held->real(), out, amount, offset);
    if (rc == SQLITE_IOERR_READ || rc == SQLITE_IOERR_CORRUPTFS) {
        std::string file = std::filesystem::path(held->name).filename().string();
        if (std::find(failedReads.begin(), failedReads.end(), file) == failedReads.end())
            failedReads.push_back(std::move(file));
    }
    return rc;
}

int lockHeld(sqlite3_file* f, int level) {
    auto* held = reinterpret_cast<HeldFile*>(f);
    if (!held->table) return held->real()->pMethods->xLock(held->real(), level);
    const std::lock_guard guard(held->table->lockOrClose);
    return held->real()->pMethods->xLock(held->real(), level);
}

int closeHeld(sqlite3_file* f) {
    auto* held = reinterpret_cast<HeldFile*>(f);
    sqlite3_file* real = held->real();
    if (!real->pMethods) return SQLITE_OK;
    if (held->table) return closeTable(real, held->id, std::exchange(held->table, nullptr));
    const int rc = real->pMethods->xClose(real);
    real->pMethods = nullptr;
    return rc;
}

int checkLogIndex(HeldFile* held);

// The layer below opens a table's log index (NAME-shm) by its name, making
// it where it is missing, as the engine first maps it: one found there is
// checked first, as a journal is.
int mapIndexHeld(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    auto* held = reinterpret_cast<HeldFile*>(f);
    sqlite3_file* real = held->real();
    if (held->indexChecked) return real->pMethods->xShmMap(real, page, size, extend, out);
    if (const int rc = checkLogIndex(held); rc != SQLITE_OK) return rc;
    const int rc = real->pMethods->xShmMap(real, page, size, extend, out);
    if (rc != SQLITE_OK) return rc;
    // Made where it was missing, unless another put one there meanwhile.
    if (const int again = checkLogIndex(held); again != SQLITE_OK) {
        real->pMethods->xShmUnmap(real, 0);
        return again;
    }
    held->indexChecked = true;
    return rc;
}

const sqlite3_io_methods heldMethods = {
    3,
    &closeHeld,
    &readHeld,
    [](sqlite3_file* f, const void* in, int n, sqlite3_int64 at) {
        return realOf(f)->pMethods->xWrite(realOf(f), in, n, at);
    },
    [](sqlite3_file* f, sqlite3_int64 size) { return realOf(f)->pMethods->xTruncate(realOf(f), size); },
    [](sqlite3_file* f, int flags) { return realOf(f)->pMethods->xSync(realOf(f), flags); },
    [](sqlite3_file* f, sqlite3_int64* size) { return realOf(f)->pMethods->xFileSize(realOf(f), size); },
    &lockHeld,
    [](sqlite3_file* f, int level) { return realOf(f)->pMethods->xUnlock(realOf(f), level); },
    [](sqlite3_file* f, int* out) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out); },
    [](sqlite3_file* f, int op, void* arg) { return realOf(f)->pMethods->xFileControl(realOf(f), op, arg); },
    [](sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); },
    [](sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); },
    &mapIndexHeld,
    [](sqlite3_file* f, int offset, int n, int flags) {
        return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
    },
    [](sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); },
    [](sqlite3_file* f, int remove) {
        reinterpret_cast<HeldFile*>(f)->indexChecked = false;
        return realOf(f)->pMethods->xShmUnmap(realOf(f), remove);
    },
    [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
        return realOf(f)->pMethods->xFetch(realOf(f), at, n, out);
    },
    [](sqlite3_file* f, sqlite3_int64 at, void* p) { return realOf(f)->pMethods->xUnfetch(realOf(f), at, p); },
};

// Files the engine makes and other members of the folder must write.
constexpr int kShared = SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL | SQLITE_OPEN_WAL;

bool inPostsFolder(const std::filesystem::path& path) { return path.parent_path().filename() == kPostsFolder; }

// A descriptor of the name itself (O_PATH), never of what a link there leads
// to: it opens no pipe, and its close, unlike any other descriptor's, drops
// none of the locks this process holds on the file. The engine's table locks
// are such locks: another connection of this process may hold them on the
// file this one opens.
int openName(const char* name) { return ::open(name, O_PATH | O_NOFOLLOW | O_CLOEXEC); }

// A plain file of one name: what the engine may open in a folder others write.
bool plainOfOneName(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_nlink == 1; }

// Whether the engine's open file is the one `found` holds: the name holds it
// now and did a moment before, and the engine's file has not moved from the
// name (told for a table, whose file the engine knows by its inode). Asked a
// few times over, so no one swapping names to and fro can answer for it. A
// journal made here must still be empty. Nothing here takes a lock, so no
// other program's writer meets this check.
bool sameFile(sqlite3_file* file, const struct stat& held, const char* name, bool made) {
    if (!plainOfOneName(held)) return false;
    for (int i = 0; i < 4; ++i) {
        int moved = 0;
        if (!core::stillNamed(AT_FDCWD, name, held) ||
            file->pMethods->xFileControl(file, SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved != 0)
            return false;
    }
    sqlite3_int64 size = 0;
    return core::stillNamed(AT_FDCWD, name, held) &&
           (!made || (file->pMethods->xFileSize(file, &size) == SQLITE_OK && size == 0));
}

// The database file whose journal (NAME-journal, NAME-wal) or super-journal
// (NAME-mjXXXXXXXXX) `path` names: up to its last '-', as the engine names them.
std::filesystem::path journalsDatabase(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const size_t dash = name.rfind('-');
    return dash == std::string::npos || dash == 0 ? std::filesystem::path() : path.parent_path() / name.substr(0, dash);
}

// Makes the file `path` where nothing has its name, with the folder's group
// and modes: a descriptor of its name (openName), or -1 and errno. A journal
// holds pages of its database file: no wider than it, its group and bits
// within the folder's, as the engine itself would make it. A table is staged
// as every file beside a table is (core::StagedFile) and put in place once its
// own descriptor is closed: no other connection of this process can have
// locked it by then.
int makeShared(const std::filesystem::path& path, bool table) {
    SharedModes modes = sharedModes(path.parent_path());
    if (const auto database = journalsDatabase(path); !table && !database.empty()) {
        static_cast<core::FolderFileModes&>(modes) = core::heldFileModes(database, modes);
    }
    struct stat made {};
    bool stated = false;
    if (table) {
        // Its passing name begins as the file's, so a sweep of a cut post's files in .posts finds it.
        core::StagedFile staged(
            path, [&](int fd) { core::giveFolderModes(fd, modes); },
            path.string() + ".new-" + randomTail());
        if (staged.error() != 0) {
            errno = staged.error();
            return -1;
        }
        stated = ::fstat(staged.fd(), &made) == 0;
        staged.closeFile();  // it has no name yet, so no connection has locked it
        if (const int err = staged.rename(core::Placing::WithoutReplacing); err != 0) {
            errno = err;
            return -1;
        }
    } else {
        const int fd = makePlainFile(AT_FDCWD, path.string(), O_RDWR, modes);
        if (fd < 0) return -1;
        stated = ::fstat(fd, &made) == 0;
        ::close(fd);  // a journal is never locked
    }
    const int found = openName(path.c_str());
    struct stat st {};
    if (found >= 0 && (!stated || ::fstat(found, &st) != 0 || !core::sameFile(made, st))) {
        ::close(found);
        errno = EEXIST;
        return -1;
    }
    return found;
}

// "The file T1.va1 in the database's folder ", or ".posts/…" there.
std::string fileInFolder(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    return "The file " + (inPostsFolder(path) ? std::string(kPostsFolder) + "/" + name : name) + " in the database's folder ";
}

// The words saying which file the engine is refused and what to do. A table
// or journal with a second name keeps its data: a change cut off under one
// name leaves its journal beside that name, where an opener of the other
// never looks, and would read the table half-changed.
std::string refusalWords(const std::filesystem::path& path, const std::string& what) {
    const std::string file = fileInFolder(path);
    struct stat st {};
    if (!inPostsFolder(path) && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1)
        return file + "has a second name (a hard link; a backup made with cp -al leaves them), so it is not opened: "
                      "a change cut off under one name would not be undone by a program that opens the other. " +
               core::ownFileAdvice(path, "the database");
    return file + "is " + what + ", which this program never makes there, so it is not opened. " +
           core::clearTheWayAdvice(path);
}

// Says which file the engine was refused and what to do; SQLITE_CANTOPEN.
int refuse(const std::filesystem::path& path, const std::string& what) {
    refusal = refusalWords(path, what);
    return SQLITE_CANTOPEN;
}

// What stands at `name` instead of a plain file of its own: besides what
// whatStandsAt tells, a pipe, or a plain file with other names.
std::string whatIsAt(const char* name) {
    switch (core::standingAt(AT_FDCWD, name)) {
        case core::Standing::Pipe: return "a pipe";
        case core::Standing::PlainFile:
        case core::Standing::NamedTwice: return "a file with another name as well (a hard link)";
        default: return whatStandsAt(AT_FDCWD, name);
    }
}

// Where the engine rolls a change back, it opens files by names read from
// disk: the super-journal a journal names, and each journal that one lists.
// It opens them with descriptors it closes as it reads on, whatever file they
// are: only names the engine gives journals and super-journals are opened so.
bool journalName(const std::string& name) {
    const size_t mj = name.rfind("-mj");
    return name.ends_with("-journal") ||
           (mj != std::string::npos && name.size() - mj == 12 &&
            std::all_of(name.begin() + static_cast<std::ptrdiff_t>(mj) + 3, name.end(),
                        [](unsigned char c) { return std::isxdigit(c); }));
}

// Said where the engine would open a table's file, or a file of another
// name, as one of its journals: nothing is lost, and the next try goes on.
int refuseAsJournal(const std::filesystem::path& path) {
    const std::string shown =
        inPostsFolder(path) ? std::string(kPostsFolder) + "/" + path.filename().string() : path.filename().string();
    refusal = "The file " + shown +
              " in the database's folder is named as a journal of a change to roll back (by a journal or a list of "
              "journals there), which it is not, so it is not opened as one; nothing was changed. Try again.";
    return SQLITE_CANTOPEN;
}

// The table file the engine has open whose journal, log or log index `path`
// names, as its name holds it (never through a link): nullopt where the name
// holds no such file (another removed the table, or put another in its place).
std::optional<struct stat> openTableOf(const std::filesystem::path& path) {
    const auto database = journalsDatabase(path);
    struct stat st {};
    if (database.empty() || ::lstat(database.c_str(), &st) != 0 || !plainOfOneName(st) || !engineHasTable(idOf(st)))
        return std::nullopt;
    return st;
}

// The journal, log or log index found at `path` (its status `st`) fitted to
// its table before the engine opens it to write it or roll it back
// (`writes`), or only looks into it: SQLITE_OK, with errno ENOENT where it
// was removed to be made again; else SQLITE_CANTOPEN, the refusal said. One
// only looked into beside no table open here (a journal a super-journal
// lists, of a table of another connection's) is only read.
int fitFound(const std::filesystem::path& path, const struct stat& st, bool writes) {
    errno = 0;
    const auto table = openTableOf(path);
    if (!table && !writes) return SQLITE_OK;
    if (!table) {
        refusal = fileInFolder(path) + "is beside no table file this program has open (another user or program removed "
                  "its table or put another in its place), so it is not opened: nothing was changed. Try again.";
        return SQLITE_CANTOPEN;
    }
    JournalFit fit = fitJournalToTable(path, st, *table, writes);
    if (fit.kind == JournalFit::Kind::Refused) {
        refusal = std::move(fit.refusal);
        return SQLITE_CANTOPEN;
    }
    errno = fit.kind == JournalFit::Kind::Removed ? ENOENT : 0;
    return SQLITE_OK;
}

// The file at `path` as the engine may open it: a descriptor of its name in
// `found` (-1 where nothing is there and nothing was made: the engine's own
// open then says why), `made` where the layer made it; or the refusal's code.
// A file put under the name by another between the look and the making is
// looked at as one found there, and never made into a table of this user's.
int findOrMake(const std::filesystem::path& path, int flags, int& found, bool& made) {
    const bool table = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    for (int tries = 0; tries < 3; ++tries) {
        made = false;
        found = openName(path.c_str());
        if (found >= 0) {
            struct stat st {};
            if (::fstat(found, &st) != 0 || !plainOfOneName(st)) {
                ::close(found);
                return refuse(path, whatIsAt(path.c_str()));
            }
            // A table's file that this process has open, under another name.
            if (!table && engineHasTable(idOf(st))) {
                ::close(found);
                return refuseAsJournal(path);
            }
            // A journal or log already there is opened only where it is trusted with its table.
            if (!(flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL))) return SQLITE_OK;
            const int rc = fitFound(path, st, (flags & SQLITE_OPEN_READONLY) == 0);
            if (rc == SQLITE_OK && errno != ENOENT) return SQLITE_OK;
            ::close(found);
            found = -1;
            if (rc != SQLITE_OK) return rc;
            errno = ENOENT;  // removed, to be made again
        }
        if (errno != ENOENT || !(flags & SQLITE_OPEN_CREATE) || !(flags & kShared)) return SQLITE_OK;
        found = makeShared(path, table);
        made = found >= 0;
        if (made || errno != EEXIST) return SQLITE_OK;
        if (table) {
            struct stat st {};
            const std::string owner = ::lstat(path.c_str(), &st) == 0 ? core::userName(st.st_uid) : "another user";
            refusal = fileInFolder(path) + "was put there by " + owner + " as this program made it, so no table is "
                      "made in it: nothing was changed. " + core::clearTheWayAdvice(path);
            return SQLITE_CANTOPEN;
        }
    }
    refusal = fileInFolder(path) + "is not the file found there a moment before (another user or program put "
              "another in its place), so it is not opened. Try again.";
    return SQLITE_CANTOPEN;
}

// In a folder a group shares, any name may be a link, a pipe, a folder or a
// file another member moved or linked there. The engine opens its files by
// name (without following a link at its last step); each must first be a
// plain file of one name here, or is made here where nothing has its name,
// and once the engine has opened it, its file must be that same one.
// Anything else is refused. Only descriptors of names are kept meanwhile.
// `id` is then the file opened.
int openReal(sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags, FileId& id) {
    const std::filesystem::path path(name);
    const bool table = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    if ((flags & SQLITE_OPEN_SUPER_JOURNAL) && !journalName(path.filename().string())) return refuseAsJournal(path);
    bool made = false;
    int found = -1;
    if (const int rc = findOrMake(path, flags, found, made); rc != SQLITE_OK) return rc;
    (void)fileSystemSeam("engine opens " + path.filename().string());
    // Made here where nothing had its name, as the engine's exclusive open would.
    const int rc = below->xOpen(below, name, file, made ? flags & ~SQLITE_OPEN_EXCLUSIVE : flags, outFlags);
    if (rc != SQLITE_OK) {
        struct stat st {}, named {};
        if (made && ::fstat(found, &st) == 0 && core::stillNamed(AT_FDCWD, name, st)) ::unlink(name);
        if (found >= 0) ::close(found);
        // A link or pipe put there since it was looked at.
        if (::lstat(name, &named) == 0 && !S_ISREG(named.st_mode)) return refuse(path, whatIsAt(name));
        return rc;
    }
    // Nothing had the name a moment before: the engine made it, or another did.
    if (found < 0) found = openName(name);
    struct stat held {};
    const bool stated = found >= 0 && ::fstat(found, &held) == 0;
    const bool same = stated && sameFile(file, held, name, made && !table);
    if (found >= 0) ::close(found);
    id = idOf(held);
    if (same) return SQLITE_OK;
    if (table && stated)
        closeTable(file, id, countOpenTable(id));
    else
        file->pMethods->xClose(file);
    file->pMethods = nullptr;
    struct stat named {};
    if (::lstat(name, &named) == 0 && !plainOfOneName(named)) return refuse(path, whatIsAt(name));
    // A table put in place by another program is the table; a post's file put there is moved aside.
    refusal = fileInFolder(path) + "is not the file found there a moment before (another user or program put another "
              "in its place), so it is not opened. " + (inPostsFolder(path) ? core::clearTheWayAdvice(path) : "Try again.");
    return SQLITE_CANTOPEN;
}

int checkLogIndex(HeldFile* held) {
    const std::filesystem::path index = std::string(held->name) + "-shm";
    struct stat st {};
    if (::lstat(index.c_str(), &st) != 0) return errno == ENOENT ? SQLITE_OK : SQLITE_CANTOPEN;
    if (!plainOfOneName(st)) return refuse(index, whatIsAt(index.c_str()));
    if (!held->table) return SQLITE_OK;
    return fitFound(index, st, true);
}

int openShared(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    refusal.reset();
    removalRefusal.reset();
    if (name == nullptr || (flags & SQLITE_OPEN_DELETEONCLOSE)) return below->xOpen(below, name, file, flags, outFlags);
    auto* held = reinterpret_cast<HeldFile*>(file);
    held->base.pMethods = nullptr;
    held->name = name;
    held->table = nullptr;
    held->indexChecked = false;
    const int rc = openReal(name, held->real(), flags, outFlags, held->id);
    if (rc != SQLITE_OK) return rc;
    if (flags & SQLITE_OPEN_MAIN_DB) held->table = countOpenTable(held->id);
    held->base.pMethods = &heldMethods;
    return rc;
}

// The removal of `name` done (or its journal emptied), the flush that puts it
// on the disk gave `err`: a change it committed is saved all the same, and
// told so with that (unflushedCommit()). A removal that failed stays the
// engine's failure, whose change was not committed.
void noteCommitFlush(const char* name, int err) {
    const bool superJournal =
        journalName(std::filesystem::path(name).filename().string()) && !std::string_view(name).ends_with("-journal");
    int& first = superJournal ? superJournalFlush.emplace(superJournalFlush.value_or(0)) : journalUnflushed;
    if (first == 0) first = err;
}

// Ends a table's journal as the engine's truncating journal mode does (an
// empty journal is never hot), where its removal failed: 0, or the system's
// error number of the truncation. Never a super-journal: one that stays, even
// empty, would have its tables' journals taken as hot, and a committed change
// undone.
int emptyJournal(const char* name, int syncDir) {
    const int fd = ::open(name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st {};
    int err = ::fstat(fd, &st) != 0 ? errno : plainOfOneName(st) ? 0 : ELOOP;
    if (err == 0 && ::ftruncate(fd, 0) != 0) err = errno;
    if (err == 0 && syncDir) noteCommitFlush(name, ::fsync(fd) != 0 ? errno : 0);
    ::close(fd);  // a journal is never locked
    return err;
}

// In a sticky folder only a file's owner or the folder's may remove it: a
// table's journal another member made stays after each change or undoing
// of one. Emptied instead, it ends the change as its removal would, and the
// next change writes it again, as the group may. What else cannot be removed
// there is said with who may remove it.
//
// The engine flushes the folder after a removal it is asked to (a journal's
// at its EXTRA level, a super-journal's always): that removal commits a
// change. The layer flushes it itself, so that a flush that fails once the
// removal is done is told apart from a removal that failed: the change is
// committed, and the engine goes on as after any commit. A file system that
// cannot flush folders keeps nothing to flush (core::flushFolder()).
int deleteShared(sqlite3_vfs*, const char* name, int syncDir) {
    const int rc = below->xDelete(below, name, 0);
    if (rc == SQLITE_OK && name != nullptr && (syncDir & 1) != 0) {
        const std::filesystem::path folder = std::filesystem::path(name).parent_path();
        noteCommitFlush(name, core::flushToDisk(folder.empty() ? std::filesystem::path(".") : folder));
        return SQLITE_OK;
    }
    // A table's journal whose name went already, with the table's own (a drop
    // of the table, under its write lock): it is gone, as asked.
    if (rc == SQLITE_IOERR_DELETE_NOENT && name != nullptr && std::string_view(name).ends_with("-journal"))
        return SQLITE_OK;
    if ((rc & 0xff) != SQLITE_IOERR || rc == SQLITE_IOERR_DELETE_NOENT || name == nullptr) return rc;
    const auto who = core::whoMayReplaceAll({name});
    if (!who) return rc;
    const std::filesystem::path path(name);
    if (path.filename().string().ends_with("-journal") && emptyJournal(name, syncDir) == 0) return SQLITE_OK;
    removalRefusal = fileInFolder(path) + "cannot be removed: only " + *who +
                     ", may remove it, the folder being sticky (only a file's owner or the folder's owner may remove "
                     "a file there). Until one of them opens the database with this program, others can neither "
                     "read nor change it.";
    return rc;
}

// The engine resolves every link of a name before it opens it: a table name
// that is a link would have it open the file the link leads to, wherever
// that lies. Only the folder is resolved here; a link at the name itself is
// refused, and one put there later meets the engine's open, which follows
// none at its last step.
int fullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    refusal.reset();
    if (name == nullptr) return below->xFullPathname(below, name, size, out);
    struct stat st {};
    if (::lstat(name, &st) == 0 && S_ISLNK(st.st_mode)) return refuse(name, "a symbolic link");
    const std::filesystem::path path(name);
    if (!path.has_parent_path() || !path.has_filename()) return below->xFullPathname(below, name, size, out);
    const int rc = below->xFullPathname(below, path.parent_path().c_str(), size, out);
    if ((rc & 0xff) != SQLITE_OK) return rc;
    std::string full(out);
    if (full.empty() || full.back() != '/') full += '/';
    full += path.filename().string();
    if (full.size() + 1 > static_cast<size_t>(size)) return SQLITE_CANTOPEN;
    std::memcpy(out, full.c_str(), full.size() + 1);
    return SQLITE_OK;
}

}  // namespace

std::optional<std::string> engineFileRefusalAt(const std::filesystem::path& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || (S_ISREG(st.st_mode) && st.st_nlink == 1)) return std::nullopt;
    return refusalWords(file, whatIsAt(file.c_str()));
}

std::optional<std::string> takeEngineFileRefusal() { return std::exchange(refusal, std::nullopt); }

std::optional<std::string> takeEngineRemovalRefusal() { return std::exchange(removalRefusal, std::nullopt); }

std::string failedEngineReads() {
    std::string names;
    for (const auto& name : failedReads) names += (names.empty() ? "" : ", ") + name;
    return names.empty() ? names : "a read of " + names + " failed (a read error of the disk or the drive)";
}

void forgetFailedEngineReads() { failedReads.clear(); }

void forgetUnflushedCommits() {
    journalUnflushed = 0;
    superJournalFlush.reset();
}

int unflushedCommit() {
    // Past the removal of a commit's super-journal, its tables' journals are
    // no longer hot: their removals' flushes do not hold the change.
    const int err = superJournalFlush ? *superJournalFlush : journalUnflushed;
    forgetUnflushedCommits();
    return err;
}

int keptFromOpenTables(int fd, const struct stat& file) {
    const std::lock_guard guard(openTablesMutex);
    const auto table = openTables.find(idOf(file));
    if (table == openTables.end()) return fd;
    table->second->kept.push_back(fd);
    errno = ELOOP;
    return -1;
}

void shareEngineFiles() {
    static sqlite3_vfs layer = [] {
        below = sqlite3_vfs_find(nullptr);
        sqlite3_vfs v = *below;  // every call but these goes to the layer below as it is
        v.zName = "shared-files";
        v.szOsFile = static_cast<int>(sizeof(HeldFile)) + below->szOsFile;
        v.xOpen = &openShared;
        v.xFullPathname = &fullPathname;
        v.xDelete = &deleteShared;
        v.pNext = nullptr;
        return v;
    }();
    sqlite3_vfs_register(&layer, 1);
}

}  // namespace sql
