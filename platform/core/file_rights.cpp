#include "platform/core/file_rights.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/posix_acl.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/core/access_lists.h"
#include "platform/core/file_in_the_way.h"
#include "platform/core/files.h"
#include "platform/core/shared_files.h"

namespace fs = std::filesystem;

namespace core {

namespace {

constexpr const char* kAccessList = "system.posix_acl_access";

// The groups the system lists for `user` (its primary group first), or
// nullopt where it cannot tell. Reading them reads the system's user and
// group files, and a change of a table in a sticky folder asks about the
// same owner again and again: an answer is kept a few seconds.
std::optional<std::vector<gid_t>> listedGroups(uid_t user) {
    struct Kept {
        uid_t user;
        std::optional<std::vector<gid_t>> groups;
        std::chrono::steady_clock::time_point at;
    };
    constexpr auto kKept = std::chrono::seconds(5);
    constexpr size_t kMostKept = 64;
    static std::mutex mutex;
    static std::vector<Kept> kept;
    const auto now = std::chrono::steady_clock::now();
    {
        const std::lock_guard guard(mutex);
        const auto found = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) { return k.user == user; });
        if (found != kept.end() && now - found->at < kKept) return found->groups;
    }
    std::optional<std::vector<gid_t>> groups;
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        int count = 64;
        std::vector<gid_t> listed(static_cast<size_t>(count));
        if (::getgrouplist(found->pw_name, found->pw_gid, listed.data(), &count) < 0) {
            listed.resize(static_cast<size_t>(count));
            if (::getgrouplist(found->pw_name, found->pw_gid, listed.data(), &count) < 0) count = 0;
        }
        listed.resize(static_cast<size_t>(std::max(count, 0)));
        if (std::find(listed.begin(), listed.end(), found->pw_gid) == listed.end()) listed.push_back(found->pw_gid);
        groups = std::move(listed);
    }
    const std::lock_guard guard(mutex);
    std::erase_if(kept, [&](const Kept& k) { return k.user == user || now - k.at >= kKept; });
    if (kept.size() < kMostKept) kept.push_back({user, groups, now});
    return groups;
}

// This process's own groups, as the system checks its calls by them.
std::vector<gid_t> ownGroups() {
    std::vector<gid_t> groups = {::getegid()};
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> more(static_cast<size_t>(count));
        const int got = ::getgroups(count, more.data());
        if (got > 0) groups.insert(groups.end(), more.begin(), more.begin() + got);
    }
    return groups;
}

// The groups `user` belongs to: this process's own for its own user, the
// system's list for any other, and `shown` beside them.
std::vector<gid_t> groupsOf(uid_t user, const std::vector<gid_t>& shown) {
    std::vector<gid_t> groups = user == ::geteuid() ? ownGroups() : listedGroups(user).value_or(std::vector<gid_t>{});
    groups.insert(groups.end(), shown.begin(), shown.end());
    return groups;
}

bool inGroup(const std::vector<gid_t>& groups, gid_t group) {
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

}  // namespace

std::optional<FileGrant> FileGrant::at(int dir, const std::string& name) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    FileGrant grant(st);
    grant.known_ = grant.readList(dir, name);
    return grant;
}

std::optional<FileGrant> FileGrant::of(const fs::path& file) { return at(AT_FDCWD, file.string()); }

FileGrant FileGrant::of(const fs::path& file, const struct stat& st) {
    FileGrant grant(st);
    grant.known_ = grant.readList(AT_FDCWD, file.string());
    return grant;
}

FileGrant FileGrant::ofOpen(int fd) {
    struct stat st {};
    const bool stated = ::fstat(fd, &st) == 0;
    FileGrant grant(st);
    char bytes[kMostListBytes];
    const ssize_t size = stated ? ::fgetxattr(fd, kAccessList, bytes, sizeof bytes) : -1;
    grant.known_ = stated && ((size < 0 && (errno == ENODATA || errno == ENOTSUP)) ||
                              (size >= 0 && grant.takeList(std::string_view(bytes, static_cast<size_t>(size)))));
    return grant;
}

// The list as the system keeps it (its extended attribute, in the layout
// linux/posix_acl_xattr.h gives): read where the name holds the file looked
// at before and after, so a file swapped in meanwhile lends it no list.
bool FileGrant::readList(int dir, const std::string& name) {
    entries_.clear();
    if (!S_ISREG(st_.st_mode) && !S_ISDIR(st_.st_mode)) return true;  // a link or pipe: its bits alone
    // No call reads an attribute at a name in a folder held open: the path to it.
    std::string path = name;
    if (dir != AT_FDCWD && !name.starts_with('/')) path = "/proc/self/fd/" + std::to_string(dir) + "/" + name;
    char bytes[kMostListBytes];
    const ssize_t size = ::lgetxattr(path.c_str(), kAccessList, bytes, sizeof bytes);
    const bool none = size < 0 && (errno == ENODATA || errno == ENOTSUP);
    struct stat again {};
    if (::fstatat(dir, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 || again.st_dev != st_.st_dev ||
        again.st_ino != st_.st_ino)
        return false;
    if (none) return true;  // its bits alone
    return size >= 0 && takeList(std::string_view(bytes, static_cast<size_t>(size)));
}

bool FileGrant::takeList(std::string_view bytes) {
    auto entries = decodeAccessList(bytes);
    if (!entries) return false;
    // A list of the owner's, group's and others' entries alone says what the bits say.
    if (std::any_of(entries->begin(), entries->end(), [](const AccessEntry& e) { return e.tag == ACL_MASK; }))
        entries_ = std::move(*entries);
    return true;
}

bool FileGrant::lets(uid_t user, Access what, const std::vector<gid_t>& groupsShown) const {
    if (user == 0) return true;
    const auto want = static_cast<std::uint16_t>(what);
    const mode_t mode = st_.st_mode;
    if (user == st_.st_uid) return (mode & (static_cast<mode_t>(want) << 6)) != 0;
    if (!known_) return false;
    const std::vector<gid_t> groups = groupsOf(user, groupsShown);
    if (entries_.empty()) {
        if (inGroup(groups, st_.st_gid)) return (mode & (static_cast<mode_t>(want) << 3)) != 0;
        return (mode & static_cast<mode_t>(want)) != 0;
    }
    // As the system walks the list: a named user's entry, else every group
    // entry of his (any that grants it grants it), each under the mask; else
    // the others' entry.
    std::uint16_t mask = 7, others = 0;
    bool named = false, grantedToUser = false, memberOfAGroup = false, grantedToGroup = false;
    for (const AccessEntry& e : entries_) switch (e.tag) {
            case ACL_USER:
                if (e.id == user) named = true, grantedToUser = (e.perm & want) == want;
                break;
            case ACL_GROUP_OBJ:
            case ACL_GROUP:
                if (inGroup(groups, e.tag == ACL_GROUP_OBJ ? st_.st_gid : static_cast<gid_t>(e.id))) {
                    memberOfAGroup = true;
                    grantedToGroup = grantedToGroup || (e.perm & want) == want;
                }
                break;
            case ACL_MASK: mask = e.perm; break;
            case ACL_OTHER: others = e.perm; break;
            default: break;
        }
    if (named) return grantedToUser && (mask & want) == want;
    if (memberOfAGroup) return grantedToGroup && (mask & want) == want;
    return (others & want) == want;
}

bool FileGrant::letsGroup(gid_t group, Access what) const {
    const auto want = static_cast<std::uint16_t>(what);
    const mode_t mode = st_.st_mode;
    if (!known_) return false;
    if (entries_.empty())
        return (mode & (static_cast<mode_t>(want) << (group == st_.st_gid ? 3 : 0))) != 0;
    std::uint16_t mask = 7, others = 0;
    std::optional<std::uint16_t> entry;
    for (const AccessEntry& e : entries_) {
        if (e.tag == ACL_MASK) mask = e.perm;
        if (e.tag == ACL_OTHER) others = e.perm;
        if ((e.tag == ACL_GROUP_OBJ && group == st_.st_gid) || (e.tag == ACL_GROUP && e.id == group)) entry = e.perm;
    }
    if (entry) return (*entry & mask & want) == want;
    return (others & want) == want;
}

bool memberOf(uid_t user, gid_t group) { return inGroup(groupsOf(user, {}), group); }

std::vector<gid_t> groupsShownBy(const struct stat& made, const struct stat& in) {
    std::vector<gid_t> shown;
    if (made.st_uid != in.st_uid && (in.st_mode & S_IWGRP) && !(in.st_mode & S_IWOTH)) shown.push_back(in.st_gid);
    if (!((in.st_mode & S_ISGID) && made.st_gid == in.st_gid)) shown.push_back(made.st_gid);
    return shown;
}

bool ownerMayWrite(const struct stat& made, const FileGrant& table) {
    return table.lets(made.st_uid, Access::Write);
}

bool ownerMayWrite(const fs::path& made, const fs::path& table) {
    struct stat m {};
    if (::lstat(made.c_str(), &m) != 0 || !S_ISREG(m.st_mode)) return false;
    const auto grant = FileGrant::of(table);
    return grant && S_ISREG(grant->status().st_mode) && ownerMayWrite(m, *grant);
}

bool mayKeepGroup(const fs::path& folder, gid_t group) {
    if (::geteuid() == 0 || inGroup(ownGroups(), group)) return true;
    struct stat dir {};
    return ::stat(folder.c_str(), &dir) == 0 && (dir.st_mode & S_ISGID) && dir.st_gid == group;
}

std::optional<gid_t> groupNotKept(const fs::path& file, const fs::path& modesFrom) {
    struct stat st {};
    const bool gone = ::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode);
    if (gone && (modesFrom.empty() || ::lstat(modesFrom.c_str(), &st) != 0)) return std::nullopt;
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    if (mayKeepGroup(folder, st.st_gid)) return std::nullopt;
    return st.st_gid;
}

std::optional<std::string> replacingRefusal(const fs::path& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (auto sticky = stickyFolderRefusal(file)) return sticky;
    const auto lost = groupNotKept(file);
    if (!lost) return std::nullopt;
    const std::string group = groupName(*lost);
    return file.filename().string() + " is of " + group + ", which " + userName(::geteuid()) +
           " is not in, so a file put in its place would be of another group, and the members of " + group +
           " would lose what its bits give them: only a member of " + group + " may replace it";
}

}  // namespace core
