#include "platform/sql/posts_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace sql {
namespace fs = std::filesystem;

SharedModes sharedModes(const fs::path& databaseFolder) {
    SharedModes modes;
    struct stat st {};
    if (::stat(databaseFolder.c_str(), &st) != 0) return modes;
    // Owner's bits always, so the maker never locks itself out.
    modes.folder = (st.st_mode & (S_ISGID | 0777)) | S_IRWXU;
    modes.file = (st.st_mode & 0666) | S_IRUSR | S_IWUSR;
    return modes;
}

int makePostsFolder(const fs::path& databaseFolder, const SharedModes& modes) {
    const fs::path dir = databaseFolder / kPostsFolder;
    if (::mkdir(dir.c_str(), modes.folder & 0777) != 0) {
        const int err = errno;
        struct stat st {};
        if (err == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
        return err == EEXIST ? ENOTDIR : err;
    }
    // mkdir's mode passes through the umask and drops the set-group-id bit.
    ::chmod(dir.c_str(), modes.folder);
    return 0;
}

void addMissingBits(int fd, mode_t mode) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) return;
    if ((mode & ~st.st_mode & 07777) != 0) ::fchmod(fd, (st.st_mode | mode) & 07777);
}

void addMissingBits(const fs::path& path, mode_t mode) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return;
    if ((mode & ~st.st_mode & 07777) != 0) ::chmod(path.c_str(), (st.st_mode | mode) & 07777);
}

int makeSharedFile(const fs::path& file, mode_t mode) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0666);
    if (fd < 0) return errno == EEXIST ? 0 : errno;
    ::fchmod(fd, mode);
    ::close(fd);
    return 0;
}

bool outOfDescriptors(int err) { return err == EMFILE || err == ENFILE; }

}  // namespace sql
