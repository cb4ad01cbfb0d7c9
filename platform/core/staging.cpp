#include "platform/core/staging.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/core/text.h"

namespace fs = std::filesystem;

namespace core {

namespace {

void randomBytes(unsigned char* bytes, size_t count) {
    if (::getrandom(bytes, count, 0) == static_cast<ssize_t>(count)) return;
    std::random_device device;
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(device());
}

// Whether `user` is a member of `group`, as its login gives it.
bool memberOf(uid_t user, gid_t group) {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return false;
    if (found->pw_gid == group) return true;
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) return false;
    }
    for (int i = 0; i < count; ++i)
        if (groups[static_cast<size_t>(i)] == group) return true;
    return false;
}

}  // namespace

std::string randomTail() {
    unsigned char bytes[8];
    randomBytes(bytes, sizeof bytes);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

std::string passingNameOf(std::string_view name) {
    std::uint64_t number = 0;
    randomBytes(reinterpret_cast<unsigned char*>(&number), sizeof number);
    // Digits only: what a cut-off run left is told by them (Table's sweep of scratch files).
    return "." + std::string(name) + ".tmp" + std::to_string(number);
}

bool isPassingNameOf(std::string_view name, std::string_view of) {
    const size_t head = 1 + of.size() + 4;  // "." NAME ".tmp"
    if (name.size() <= head || name[0] != '.' || !equalsNoCase(name.substr(1, of.size()), of) ||
        name.substr(1 + of.size(), 4) != ".tmp")
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(head), name.end(),
                       [](unsigned char c) { return std::isdigit(c); });
}

FolderFileModes besideFileModes(const fs::path& held) {
    const fs::path folder = held.parent_path().empty() ? fs::path(".") : held.parent_path();
    struct stat st {};
    if (::lstat(held.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return folderFileModes(folder);
    struct stat dir {};
    FolderFileModes within;  // what the umask would give, outside a folder one can look at
    if (::stat(folder.c_str(), &dir) == 0) within = {static_cast<mode_t>((dir.st_mode & 0666) | S_IRUSR | S_IWUSR), dir.st_gid};
    return heldFileModes(st, within);
}

int placeWithoutReplacing(int fromDir, const std::string& from, int toDir, const std::string& to) {
    if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    struct stat st {};
    if (::fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return ::renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0 ? 0 : errno;
}

Standing standingAt(int dir, const std::string& name) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Standing::Nothing : Standing::Unknown;
    if (S_ISLNK(st.st_mode)) return Standing::Link;
    if (S_ISDIR(st.st_mode)) return Standing::Folder;
    if (S_ISFIFO(st.st_mode)) return Standing::Pipe;
    if (S_ISREG(st.st_mode)) return st.st_nlink > 1 ? Standing::NamedTwice : Standing::PlainFile;
    return Standing::Device;
}

bool userMayWrite(uid_t user, const struct stat& file) {
    if (user == 0) return true;
    if (user == file.st_uid) return (file.st_mode & S_IWUSR) != 0;
    if (memberOf(user, file.st_gid)) return (file.st_mode & S_IWGRP) != 0;
    return (file.st_mode & S_IWOTH) != 0;
}

bool ownerMayWrite(const struct stat& made, const struct stat& table) { return userMayWrite(made.st_uid, table); }

bool ownerMayWrite(const fs::path& made, const fs::path& table) {
    struct stat m {}, t {};
    if (::lstat(made.c_str(), &m) != 0 || !S_ISREG(m.st_mode)) return false;
    if (::lstat(table.c_str(), &t) != 0 || !S_ISREG(t.st_mode)) return false;
    return ownerMayWrite(m, t);
}

}  // namespace core
