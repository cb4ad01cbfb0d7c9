#include "platform/core/shared_files.h"

#include <fcntl.h>
#include <linux/posix_acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/core/access_lists.h"
#include "platform/core/file_in_the_way.h"
#include "platform/core/files.h"
#include "platform/core/staging.h"
#include "platform/core/text.h"

namespace fs = std::filesystem;

namespace core {

FolderFileModes folderFileModes(const fs::path& folder) {
    FolderFileModes modes;
    struct stat st {};
    if (::stat((folder.empty() ? fs::path(".") : folder).c_str(), &st) != 0) return modes;
    modes.file = (st.st_mode & 0666) | S_IRUSR | S_IWUSR;
    // A sticky folder (/tmp) is a public drop place, not one a group shares.
    if (st.st_mode & S_ISVTX) modes.file &= ~mode_t(S_IWGRP | S_IWOTH);
    modes.group = st.st_gid;
    return takeDefaultList(folder.empty() ? fs::path(".") : folder, modes);
}

FolderFileModes fileModesOf(const FileGrant& file) {
    const struct stat& st = file.status();
    // A list that cannot be read may give anyone anything: the owner's bits alone.
    if (!file.known()) return {static_cast<mode_t>(st.st_mode & 0600), st.st_gid, {}};
    if (!file.listed()) return {static_cast<mode_t>(st.st_mode & 0666), st.st_gid, {}};
    return listedModesOf(file);
}

FolderFileModes heldFileModes(const FileGrant& held, const FolderFileModes& modes) {
    FolderFileModes within = fileModesOf(held);
    within.file = (modes.file & within.file & 0666) | S_IRUSR | S_IWUSR;
    return within;
}

FolderFileModes heldFileModes(const fs::path& held, const FolderFileModes& modes) {
    const auto grant = FileGrant::of(held);
    if (!grant || !S_ISREG(grant->status().st_mode)) return modes;
    return heldFileModes(*grant, modes);
}

FolderFileModes narrowest(const FolderFileModes& a, const FolderFileModes& b) {
    if (!a.list.empty() || !b.list.empty()) return narrowestListed(a, b);
    FolderFileModes both{static_cast<mode_t>(a.file & b.file), a.group, {}};
    // Members of one group are only others to the other's file.
    if (a.group != b.group) both.file = (both.file & ~mode_t(S_IRWXG)) | ((both.file & S_IRWXO) << 3);
    return both;
}

bool widerThan(const FileGrant& file, const FolderFileModes& wanted) {
    if (file.listed() || !wanted.list.empty() || !file.known()) return listedWider(file, wanted);
    const struct stat& st = file.status();
    const mode_t others = wanted.file & 0006;
    const mode_t allowed = st.st_gid == wanted.group ? wanted.file & 0066 : others | (others << 3);
    return (st.st_mode & 0066 & ~allowed) != 0;
}

namespace {

// The bits of `modes` where the file system keeps no list: its own group's
// entry under the mask, no user or group it names let in.
mode_t bitsAlone(mode_t file, const FolderFileModes& modes) {
    for (const AccessEntry& e : modes.list)
        if (e.tag == ACL_GROUP_OBJ) file = (file & ~mode_t(S_IRWXG)) | (file & (mode_t(e.perm) << 3));
    return file;
}

}  // namespace

void giveFolderModes(int fd, const FolderFileModes& modes) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    if (modes.group != static_cast<gid_t>(-1) && st.st_gid != modes.group &&
        ::fchown(fd, static_cast<uid_t>(-1), modes.group) == 0)  // where this user may
        st.st_gid = modes.group;
    if (!modes.list.empty() && giveAccessList(fd, modes, st)) return;
    mode_t file = bitsAlone(modes.file, modes);
    // Left in another group: its members are only others to the file it holds.
    if (modes.group != static_cast<gid_t>(-1) && st.st_gid != modes.group)
        file = (file & ~mode_t(S_IRWXG)) | ((file & S_IRWXO) << 3);
    // Never the bits alone over a list the file took from its folder's
    // default: under them, it would let in users none of `modes` names.
    if (!giveBitsAlone(fd, file)) (void)::fchmod(fd, file);
}

void takeModesOf(int fd, const FileGrant& replaced) {
    const struct stat& st = replaced.status();
    if (::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
        // Not a member of the group: the file keeps ours.
    }
    const FolderFileModes own = fileModesOf(replaced);
    struct stat now {};
    if (replaced.listed() && ::fstat(fd, &now) == 0 && giveAccessList(fd, own, now)) return;
    const mode_t bits = bitsAlone(st.st_mode & (replaced.known() ? 07777 : 07700), own);
    // A list holds no set-id or sticky bit: those through the bits, once the list is gone.
    if (giveBitsAlone(fd, bits) && (bits & 07000) == 0) return;
    if (::fchmod(fd, bits) != 0) {
        // Left as created; the caller still goes ahead.
    }
}

int openPlainFile(const fs::path& path, int flags, OtherNames names) {
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A folder opened for writing, a pipe without a reader or a socket.
        if (errno == EISDIR || errno == ENXIO) errno = ELOOP;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (names == OtherNames::Refused && st.st_nlink != 1)) {
        ::close(fd);
        errno = ELOOP;
        return -1;
    }
    return fd;
}

int makePlainFile(const fs::path& path, int flags, const FolderFileModes& modes) {
    return makePlainFile(AT_FDCWD, path, flags, modes);
}

int makePlainFile(int dir, const fs::path& name, int flags, const FolderFileModes& modes) {
    // O_EXCL never follows a link: a name that is taken fails with EEXIST.
    const int fd = ::openat(dir, name.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) giveFolderModes(fd, modes);
    return fd;
}

std::runtime_error cannotOpen(const fs::path& path, int err) {
    if (err == ELOOP || err == EEXIST) return std::runtime_error(notPlainFileRefusal(path));
    return std::runtime_error("Cannot open " + path.string() + ": " + systemReason(err));
}

std::string readPlainFile(const fs::path& path, OtherNames names) {
    const int fd = openPlainFile(path, O_RDONLY, names);
    if (fd < 0) throw cannotOpen(path, errno);
    std::string data;
    const int err = readAll(fd, data);
    ::close(fd);
    if (err != 0) throw std::runtime_error("Cannot read " + path.string() + ": " + systemReason(err));
    return data;
}

std::string readPlainFileStart(const fs::path& path, std::size_t limit, OtherNames names) {
    const int fd = openPlainFile(path, O_RDONLY, names);
    if (fd < 0) throw cannotOpen(path, errno);
    std::string data(limit, '\0');
    std::size_t done = 0;
    int err = 0;
    while (done < limit) {
        const ssize_t n = ::read(fd, data.data() + done, limit - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (err != 0) throw std::runtime_error("Cannot read " + path.string() + ": " + systemReason(err));
    data.resize(done);
    return data;
}

std::string whatStandsAt(const fs::path& path) {
    switch (standingAt(AT_FDCWD, path.string())) {
        case Standing::Link: return "a symbolic link";
        case Standing::Folder: return "a folder";
        case Standing::Pipe: return "a pipe";
        case Standing::NamedTwice: return "a file with other names as well (a hard link)";
        case Standing::PlainFile: return "a file another user or program put there meanwhile";
        case Standing::Device: return "a socket or device";
        case Standing::Nothing:
        case Standing::Unknown: break;
    }
    return "not a plain file";
}

std::string notPlainFileRefusal(const fs::path& path) {
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    return "'" + path.filename().string() + "' in the folder '" + folder.string() + "' is " + whatStandsAt(path) +
           ", not a plain file of its own, so this program does not use it. " + clearTheWayAdvice(path);
}

}  // namespace core
