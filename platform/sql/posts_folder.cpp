#include "platform/sql/posts_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/core/access_lists.h"
#include "platform/core/files.h"
#include "platform/core/shared_files.h"
#include "platform/core/text.h"
#include "platform/sql/engine_files.h"
#include "platform/sql/mount_table.h"

namespace sql {
namespace fs = std::filesystem;
namespace {

FileSystemSeam& seam() {
    static FileSystemSeam s;
    return s;
}

// File systems by the number statfs gives, where the mount table cannot be read.
const char* fileSystemByMagic(long magic) {
    switch (static_cast<unsigned long>(magic)) {
        case 0xEF53: return "ext4";
        case 0x01021994: return "tmpfs";
        case 0x858458F6: return "ramfs";
        case 0x4D44: return "vfat";
        case 0x2011BAB0: return "exfat";
        case 0x5346544E: return "ntfs";
        case 0x65735546: return "fuse";
        case 0x6969: return "nfs";
        case 0xFF534D42: return "cifs";
        case 0xFE534D42: return "smb2";
        case 0x58465342: return "xfs";
        case 0x9123683E: return "btrfs";
        case 0x794C7630: return "overlay";
        case 0x2FC12FC1: return "zfs";
        default: return nullptr;
    }
}

}  // namespace

// Not core::folderFileModes(): a database folder keeps group write on its files even where it is sticky.
SharedModes sharedModes(const fs::path& databaseFolder) {
    SharedModes modes;
    struct stat st {};
    if (::stat(databaseFolder.c_str(), &st) != 0) return modes;
    // Owner's bits always, so the maker never locks itself out. Sticky as
    // the folder is: there only a file's owner (and the folder's) may remove
    // it, so no member removes another's post record, mark or gate.
    modes.folder = (st.st_mode & (S_ISGID | S_ISVTX | 0777)) | S_IRWXU;
    modes.file = (st.st_mode & 0666) | S_IRUSR | S_IWUSR;
    modes.group = st.st_gid;
    static_cast<core::FolderFileModes&>(modes) = core::takeDefaultList(databaseFolder, modes);
    return modes;
}

namespace {

// Whether only the folder's owner and the members of its group may reach
// files in `folder` (others may not search it), and its owner reads what
// they read: the superuser, or a member of the group as the system lists it
// (where that cannot be told, no).
bool reachedByItsGroupAlone(const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) || !(st.st_mode & S_IXGRP)) return false;
    return st.st_uid == 0 || core::memberOf(st.st_uid, st.st_gid);
}

}  // namespace

SharedModes postFileModes(const SharedModes& modes, const std::vector<fs::path>& tables,
                          const fs::path& databaseFolder) {
    std::optional<core::FolderFileModes> narrow;
    std::vector<gid_t> groups;
    mode_t groupBits = 0777, othersBits = 0777;
    for (const auto& table : tables) {
        const core::FolderFileModes held = core::heldFileModes(table, modes);
        narrow = narrow ? core::narrowest(*narrow, held) : held;
        if (std::find(groups.begin(), groups.end(), held.group) == groups.end()) groups.push_back(held.group);
        groupBits &= held.file & S_IRWXG;
        othersBits &= held.file & S_IRWXO;
    }
    SharedModes post = modes;
    if (!narrow) return post;
    static_cast<core::FolderFileModes&>(post) = *narrow;
    // Tables of the folder's group and of one other: the files take the
    // other group. Only the folder's group reaches them, so those who may
    // read them are the members of both groups, whom every table lets in;
    // whoever may write all the tables may finish the post. Tables with
    // access lists name both groups in the files' list instead.
    const auto other = std::find_if(groups.begin(), groups.end(), [&](gid_t g) { return g != modes.group; });
    if (groups.size() == 2 && other != groups.end() && narrow->list.empty() && reachedByItsGroupAlone(databaseFolder)) {
        post.group = *other;
        post.file = S_IRUSR | S_IWUSR | groupBits | (othersBits & (groupBits >> 3));
    }
    return post;
}


SharedModes lockModes(const SharedModes& post) {
    SharedModes lock = post;
    lock.file |= (lock.file & S_IRGRP) >> 1;
    for (core::AccessEntry& e : lock.list) e.perm |= (e.perm & 4) >> 1;
    return lock;
}

SharedModes markerModes(const SharedModes& folder, const SharedModes& post, const fs::path& databaseFolder) {
    // Of the folder's group, its members read it already; of another, they
    // are its others, who are none but they where only they reach it.
    if (post.group == folder.group || !reachedByItsGroupAlone(databaseFolder)) return post;
    SharedModes marker = post;
    marker.file |= (folder.file & S_IRGRP) >> 3;
    return marker;
}

int openPostsFolder(const fs::path& databaseFolder) {
    const fs::path dir = databaseFolder / kPostsFolder;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOTDIR) errno = ELOOP;
    return fd;
}

int makePostsFolder(const fs::path& databaseFolder, const SharedModes& modes) {
    // Made closed, then opened to the group through its own descriptor.
    const bool made = ::mkdir((databaseFolder / kPostsFolder).c_str(), 0700) == 0;
    if (!made && errno != EEXIST) return errno;
    const int fd = openPostsFolder(databaseFolder);
    if (fd < 0) return errno;
    // Another member may have put a folder of this user's there meanwhile.
    struct stat st {};
    if (made && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && holdsOnlyPostFiles(fd)) {
        if (modes.group != static_cast<gid_t>(-1)) (void)::fchown(fd, static_cast<uid_t>(-1), modes.group);
        ::fchmod(fd, modes.folder);  // after the group: a change of group may drop set-group-id
    }
    ::close(fd);
    return 0;
}

bool isPostsFileName(const std::string& name) {
    if (name == "." || name == ".." || name.rfind("commit.", 0) == 0 || name.rfind("gate-", 0) == 0) return true;
    if (name.rfind(kMakingPrefix, 0) == 0) return true;  // a new table's file, before it is placed
    // A post's files begin with its id, "PID-N-RANDOM".
    const size_t dash = name.find('-');
    const auto digits = [&](size_t from, size_t to) {
        return to > from && to != std::string::npos &&
               std::all_of(name.begin() + static_cast<std::ptrdiff_t>(from), name.begin() + static_cast<std::ptrdiff_t>(to),
                           [](unsigned char c) { return std::isdigit(c); });
    };
    if (!digits(0, dash)) return false;
    size_t end = dash + 1;
    while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end]))) ++end;
    return end > dash + 1 && (end == name.size() || name[end] == '-' || name[end] == '.');
}

bool holdsOnlyPostFiles(int dir) {
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* list = ::fdopendir(fd);
    if (list == nullptr) {
        ::close(fd);
        return false;
    }
    bool only = true;
    errno = 0;
    while (const dirent* entry = ::readdir(list))
        if (!isPostsFileName(entry->d_name)) {
            only = false;
            break;
        }
    if (errno != 0) only = false;
    ::closedir(list);
    return only;
}

// Not core::openPlainFile(): a folder opened for writing or a socket fails here with the system's own reason.
int openPlainFile(int dir, const std::string& name, int flags) {
    const int fd = ::openat(dir, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = ELOOP;
        return -1;
    }
    // Another name of a table the engine holds here is no file of this program's.
    return keptFromOpenTables(fd, st);
}

int makePlainFile(int dir, const std::string& name, int flags, const SharedModes& modes) {
    return core::makePlainFile(dir, name, flags, modes);
}

int placeFile(int dir, const std::string& from, const std::string& to) { return placeFile(dir, from, dir, to); }

int placeFile(int fromDir, const std::string& from, int toDir, const std::string& to) {
    return core::placeWithoutReplacing(fromDir, from, toDir, to);
}

int openOrMakePlainFile(int dir, const std::string& name, const SharedModes& modes) {
    for (int tries = 0; tries < 3; ++tries) {
        int fd = openPlainFile(dir, name, O_RDWR);
        if (fd >= 0 || errno != ENOENT) return fd;
        fd = makePlainFile(dir, name, O_RDWR, modes);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

std::string readPlainFile(int dir, const std::string& name) {
    errno = 0;
    const int fd = openPlainFile(dir, name, O_RDONLY);
    if (fd < 0) return {};
    std::string bytes;
    const int err = core::readAll(fd, bytes);
    ::close(fd);
    if (err != 0) bytes.clear();
    errno = err;
    return bytes;
}

void shareOwnFile(int fd, mode_t mode, gid_t group) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) return;
    if ((group == static_cast<gid_t>(-1) || st.st_gid == group) && (mode & ~st.st_mode & 07777) == 0) return;
    // Another member may have moved or linked a file or folder of this user's
    // here: only what holds nothing but what this program keeps there is
    // opened up (a file with another name could be one of this user's own).
    const bool keptHere = S_ISDIR(st.st_mode) ? holdsOnlyPostFiles(fd)
                                              : S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_size == 0;
    if (!keptHere) return;
    if (group != static_cast<gid_t>(-1) && st.st_gid != group && ::fchown(fd, static_cast<uid_t>(-1), group) == 0)
        ::fstat(fd, &st);
    if ((mode & ~st.st_mode & 07777) != 0) ::fchmod(fd, (st.st_mode | mode) & 07777);
}

int makeSharedFile(int dir, const std::string& name, const SharedModes& modes) {
    const int fd = makePlainFile(dir, name, O_RDWR, modes);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

// Fewer words than core::whatStandsAt(): the posts' and engine's refusals name pipes and second names their own way.
std::string whatStandsAt(int dir, const std::string& name) {
    switch (core::standingAt(dir, name)) {
        case core::Standing::Link: return "a symbolic link";
        case core::Standing::Folder: return "a folder";
        default: return "not a plain file";
    }
}

std::string postsFileReason(int err, const std::string& holder) {
    if (err == ELOOP)
        return "it is a symbolic link or another kind of file than the database keeps there, which this program "
               "never makes; move it elsewhere (any user who may write " + holder + " can)";
    if (err == EEXIST) return "a file of that name was put there by another user or program";
    return std::strerror(err);
}

std::string postsFileReasonInLowerCase(int err) {
    return err == ELOOP || err == EEXIST ? postsFileReason(err) : core::systemReason(err);
}

std::string fileSystemName(const fs::path& path) {
    if (const auto mount = mountHolding(path)) return mount->type;
    struct statfs fsInfo {};
    if (::statfs(path.c_str(), &fsInfo) == 0)
        if (const char* name = fileSystemByMagic(static_cast<long>(fsInfo.f_type))) return name;
    return "unknown";
}

bool outOfDescriptors(int err) { return err == EMFILE || err == ENFILE; }

void setFileSystemSeam(FileSystemSeam s) { seam() = std::move(s); }

std::optional<int> fileSystemSeam(std::string_view call) {
    if (!seam()) return std::nullopt;
    return seam()(call);
}

}  // namespace sql
