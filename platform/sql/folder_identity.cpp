#include "platform/sql/folder_identity.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/sql/errors.h"

namespace sql {

namespace {

std::string bootId() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    if (id.empty()) throw SqlError("The system's boot id cannot be read: the database's folder cannot be told apart");
    return id;
}

}  // namespace

std::string folderIdentity(const std::filesystem::path& folder) {
    static const std::string system = bootId();
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        throw SqlError("The database's folder cannot be looked at (" + std::string(std::strerror(errno)) + ")");
    if (!S_ISDIR(st.st_mode)) throw SqlError("The database's folder is not a folder");
    return system + "/" + std::to_string(st.st_dev) + "/" + std::to_string(st.st_ino);
}

}  // namespace sql
