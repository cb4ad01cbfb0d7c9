#include "platform/sql/engine_files.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>

#include "platform/sql/posts_folder.h"

namespace sql {
namespace {

sqlite3_vfs* below = nullptr;

// Files the engine makes and other members of the folder must write.
constexpr int kShared = SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL | SQLITE_OPEN_WAL;

int openShared(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    bool made = false;
    if (name != nullptr && (flags & SQLITE_OPEN_CREATE) && (flags & kShared) && !(flags & SQLITE_OPEN_DELETEONCLOSE)) {
        // The engine's name is its full path with every link resolved.
        const std::filesystem::path path(name);
        const int fd = makePlainFile(AT_FDCWD, path.string(), O_RDWR, sharedModes(path.parent_path()));
        made = fd >= 0;
        if (made) ::close(fd);
    }
    // Made here where nothing had its name, as the engine's exclusive open would.
    const int rc = below->xOpen(below, name, file, made ? flags & ~SQLITE_OPEN_EXCLUSIVE : flags, outFlags);
    if (rc != SQLITE_OK && made) ::unlink(name);
    return rc;
}

}  // namespace

void shareEngineFiles() {
    static sqlite3_vfs layer = [] {
        below = sqlite3_vfs_find(nullptr);
        sqlite3_vfs v = *below;  // every call but the open goes to the layer below as it is
        v.zName = "shared-files";
        v.xOpen = &openShared;
        v.pNext = nullptr;
        return v;
    }();
    sqlite3_vfs_register(&layer, 1);
}

}  // namespace sql
