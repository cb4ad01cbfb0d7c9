// A layer over the engine's default file system that only watches: every call
// goes to the layer below; a sync at the chosen point ends the process, or a
// write of the chosen super-journal fails.

#include "platform/sql/tests/commit_interrupter.h"

#include <sqlite3.h>
#include <unistd.h>

#include <string>

namespace sql::testing {
namespace {

// What the layer watches for. Every open file shares it through target(), and each arming call
// replaces it whole.
struct Target {
    // For example, group 3 gives ".m3-mj", and only a super-journal whose name contains that text
    // is marked as the chosen one.
    std::string superTail;  // how the chosen group's super-journal name goes on: ".mN-mj"
    CommitPoint point = CommitPoint::SuperJournalWritten;
    // Set when the chosen super-journal opens. OneTableWritten and OneJournalNamesIt wait for it,
    // so table syncs made before that group's commit pass through.
    bool superOpened = false;
    int failWith = 0;  // the super-journal's writes fail with this, and nothing ends the process
    // Cleared only by endGroupCommitFailures. From then on, sync and write pass every call on
    // unchanged.
    bool armed = true;
};

Target& target() {
    static Target t;
    return t;
}

// Holds the default file system found before this layer first registers. It is filled only once,
// so re-arming never picks up this layer itself as the one below, which would make every call
// recurse into itself.
sqlite3_vfs*& below() {
    static sqlite3_vfs* vfs = nullptr;
    return vfs;
}

// base must stay first, because the engine's sqlite3_file pointer is cast straight back to this
// struct. The engine allocates szOsFile bytes per file, which layer() sizes to hold this struct
// followed by the lower layer's file.
struct LayerFile {
    sqlite3_file base;
    sqlite3_file* inner;  // the layer below's file, placed right after this one
    // These four tags are set once in open from the open flags and the file name, and sync and
    // write read them.
    bool super;
    bool table;
    bool journal;
    bool tableJournal;  // a table file's
};

sqlite3_file* inner(sqlite3_file* f) { return reinterpret_cast<LayerFile*>(f)->inner; }

// Syncs through the lower layer first, so the chosen data is really on disk before _exit(9) ends
// the process without running destructors. While failWith is set, sync never ends the process.
int sync(sqlite3_file* f, int flags) {
    const LayerFile& file = *reinterpret_cast<LayerFile*>(f);
    const int rc = file.inner->pMethods->xSync(file.inner, flags);
    const Target& t = target();
    if (!t.armed || t.failWith != 0) return rc;
    if (file.super && t.point == CommitPoint::SuperJournalWritten) ::_exit(9);
    // A table sync counts only after the chosen super-journal has opened, that is, inside that
    // group's commit.
    if (file.table && t.superOpened && t.point == CommitPoint::OneTableWritten) ::_exit(9);
    if (file.journal && t.point == CommitPoint::JournalWritten) ::_exit(9);
    if (file.tableJournal && t.superOpened && t.point == CommitPoint::OneJournalNamesIt) ::_exit(9);
    return rc;
}

// Built once. iVersion 1 means the engine asks for none of the later methods, which are left unset
// here.
const sqlite3_io_methods& fileMethods() {
    static const sqlite3_io_methods m = [] {
        sqlite3_io_methods io{};
        io.iVersion = 1;
        io.xClose = [](sqlite3_file* f) { return inner(f)->pMethods->xClose(inner(f)); };
        io.xRead = [](sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
            return inner(f)->pMethods->xRead(inner(f), p, n, at);
        };
        io.xWrite = [](sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
            // Writes to the chosen super-journal return the armed error without reaching the lower
            // layer.
            if (reinterpret_cast<LayerFile*>(f)->super && target().armed && target().failWith != 0)
                return target().failWith;
            return inner(f)->pMethods->xWrite(inner(f), p, n, at);
        };
        io.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) { return inner(f)->pMethods->xTruncate(inner(f), n); };
        io.xSync = &sync;
        io.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) { return inner(f)->pMethods->xFileSize(inner(f), n); };
        io.xLock = [](sqlite3_file* f, int l) { return inner(f)->pMethods->xLock(inner(f), l); };
        io.xUnlock = [](sqlite3_file* f, int l) { return inner(f)->pMethods->xUnlock(inner(f), l); };
        io.xCheckReservedLock = [](sqlite3_file* f, int* r) {
            return inner(f)->pMethods->xCheckReservedLock(inner(f), r);
        };
        io.xFileControl = [](sqlite3_file* f, int op, void* a) {
            return inner(f)->pMethods->xFileControl(inner(f), op, a);
        };
        io.xSectorSize = [](sqlite3_file* f) { return inner(f)->pMethods->xSectorSize(inner(f)); };
        io.xDeviceCharacteristics = [](sqlite3_file* f) {
            return inner(f)->pMethods->xDeviceCharacteristics(inner(f));
        };
        return io;
    }();
    return m;
}

// Opens the lower layer's file in the space right after this struct, then tags the file by its
// flags and name.
int open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    LayerFile& file = *reinterpret_cast<LayerFile*>(f);
    // pMethods stays null until the inner open succeeds. The engine only calls xClose on a file
    // whose pMethods is set, so a failed open never reaches this layer's close.
    file.base.pMethods = nullptr;
    file.inner = reinterpret_cast<sqlite3_file*>(&file + 1);
    const int rc = below()->xOpen(below(), name, file.inner, flags, outFlags);
    // The lower open left its file unset, so its code is returned and this file's methods stay
    // null.
    if (file.inner->pMethods == nullptr) return rc;
    // The name can be null, for example for temporary files, so it is read as an empty path.
    const std::string path = name ? name : "";
    file.super = (flags & SQLITE_OPEN_SUPER_JOURNAL) && path.find(target().superTail) != std::string::npos;
    // A main database file whose name ends ".va1" is a table file, and ".va1-journal" below marks
    // that table's journal.
    file.table = (flags & SQLITE_OPEN_MAIN_DB) && path.ends_with(".va1");
    file.journal = (flags & SQLITE_OPEN_MAIN_JOURNAL) != 0;
    file.tableJournal = file.journal && path.ends_with(".va1-journal");
    if (file.super) target().superOpened = true;
    file.base.pMethods = &fileMethods();
    return rc;
}

// Built on the first arming call from whatever below() holds at that moment.
sqlite3_vfs& layer() {
    static sqlite3_vfs vfs = [] {
        sqlite3_vfs* b = below();
        sqlite3_vfs v{};
        // Version 2 covers the methods up to xCurrentTimeInt64, all of which are filled in below
        // and forwarded to the lower layer.
        v.iVersion = 2;
        v.szOsFile = static_cast<int>(sizeof(LayerFile)) + b->szOsFile;
        v.mxPathname = b->mxPathname;
        v.zName = "commit-interrupter";
        v.xOpen = &open;
        v.xDelete = [](sqlite3_vfs*, const char* n, int syncDir) { return below()->xDelete(below(), n, syncDir); };
        v.xAccess = [](sqlite3_vfs*, const char* n, int flags, int* out) {
            return below()->xAccess(below(), n, flags, out);
        };
        v.xFullPathname = [](sqlite3_vfs*, const char* n, int size, char* out) {
            return below()->xFullPathname(below(), n, size, out);
        };
        v.xDlOpen = [](sqlite3_vfs*, const char* n) { return below()->xDlOpen(below(), n); };
        v.xDlError = [](sqlite3_vfs*, int size, char* out) { below()->xDlError(below(), size, out); };
        v.xDlSym = [](sqlite3_vfs*, void* h, const char* s) { return below()->xDlSym(below(), h, s); };
        v.xDlClose = [](sqlite3_vfs*, void* h) { below()->xDlClose(below(), h); };
        v.xRandomness = [](sqlite3_vfs*, int size, char* out) { return below()->xRandomness(below(), size, out); };
        v.xSleep = [](sqlite3_vfs*, int us) { return below()->xSleep(below(), us); };
        v.xCurrentTime = [](sqlite3_vfs*, double* t) { return below()->xCurrentTime(below(), t); };
        v.xGetLastError = [](sqlite3_vfs*, int size, char* out) { return below()->xGetLastError(below(), size, out); };
        v.xCurrentTimeInt64 = [](sqlite3_vfs*, sqlite3_int64* t) { return below()->xCurrentTimeInt64(below(), t); };
        return v;
    }();
    return vfs;
}

}  // namespace

// Arms the exit point for one group and registers the layer as the default file system. For
// example, group 2 with SuperJournalWritten exits on the first sync of a super-journal whose name
// holds ".m2-mj".
void dieInsideGroupCommit(size_t group, CommitPoint point) {
    // Resets superOpened, failWith and armed along with the new target, so nothing left over from
    // an earlier arming carries across.
    target() = {".m" + std::to_string(group) + "-mj", point, false, 0, true};
    if (!below()) below() = sqlite3_vfs_find(nullptr);
    sqlite3_vfs_register(&layer(), 1);
}

// The group number plays no part here, because JournalWritten exits on the sync of any main
// journal.
void dieOnceAJournalIsWritten() { dieInsideGroupCommit(0, CommitPoint::JournalWritten); }

// A nonzero failWith turns off every exit in sync; only the chosen super-journal's writes fail.
void failGroupCommits(size_t group, int error) {
    target() = {".m" + std::to_string(group) + "-mj", CommitPoint::SuperJournalWritten, false, error, true};
    if (!below()) below() = sqlite3_vfs_find(nullptr);
    sqlite3_vfs_register(&layer(), 1);
}

// The layer stays registered as the default and only passes calls on from here.
void endGroupCommitFailures() { target().armed = false; }

}  // namespace sql::testing
