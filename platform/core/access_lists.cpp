#include "platform/core/access_lists.h"

#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <tuple>

namespace core {

namespace {

constexpr const char* kAccessList = "system.posix_acl_access";
constexpr const char* kDefaultList = "system.posix_acl_default";
constexpr std::uint16_t kReadWrite = ACL_READ | ACL_WRITE;
constexpr std::uint32_t kNoId = static_cast<std::uint32_t>(ACL_UNDEFINED_ID);
constexpr uid_t kNoOwner = static_cast<uid_t>(-1);

std::uint32_t little(std::string_view bytes, size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

void putLittle(std::string& out, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// What a list lets each kind of user, as the system walks it: the owner by
// the owner's entry; a named user by his entry under the mask; a member of
// the file's group or of a named group by every such entry of his (any that
// grants it grants it) under the mask; anyone else by the others'. A file
// without a list is one whose group alone is listed, under no mask.
struct Rights {
    uid_t owner = 0;
    gid_t group = static_cast<gid_t>(-1);  // the file's own
    std::uint16_t ownerPerm = 0, mask = 7, others = 0;
    std::map<uid_t, std::uint16_t> users;
    std::map<gid_t, std::uint16_t> groups;  // the file's own group's entry among them
};

Rights rightsOf(const FolderFileModes& modes, uid_t owner) {
    Rights r;
    r.owner = owner;
    r.group = modes.group;
    r.ownerPerm = (modes.file >> 6) & 7;
    r.others = modes.file & 7;
    if (modes.list.empty()) {
        r.groups[modes.group] = (modes.file >> 3) & 7;
        return r;
    }
    r.mask = (modes.file >> 3) & 7;
    for (const AccessEntry& e : modes.list) switch (e.tag) {
            case ACL_GROUP_OBJ: r.groups[modes.group] |= e.perm; break;
            case ACL_GROUP: r.groups[static_cast<gid_t>(e.id)] |= e.perm; break;
            case ACL_USER: r.users[static_cast<uid_t>(e.id)] = e.perm; break;
            default: break;
        }
    return r;
}

Rights rightsOf(const FileGrant& file) {
    const struct stat& st = file.status();
    FolderFileModes modes{static_cast<mode_t>(st.st_mode & 0777), st.st_gid, {}};
    for (const AccessEntry& e : file.entries())
        if (e.tag == ACL_GROUP_OBJ || e.tag == ACL_GROUP || e.tag == ACL_USER) modes.list.push_back(e);
    return rightsOf(modes, st.st_uid);
}

// What `user` may: exactly, his groups as the system lists them.
std::uint16_t userMay(const Rights& r, uid_t user) {
    if (user == r.owner) return r.ownerPerm;
    if (const auto named = r.users.find(user); named != r.users.end()) return named->second & r.mask;
    bool member = false;
    std::uint16_t perm = 0;
    for (const auto& [group, granted] : r.groups)
        if (memberOf(user, group)) member = true, perm |= granted & r.mask;
    return member ? perm : r.others;
}

// The least a member of `group` may whom no entry names: its own entry's
// where the list has one; else, in whatever other group he is or none, no
// more than the others' and every group's entry.
std::uint16_t leastOfGroup(const Rights& r, gid_t group) {
    if (const auto found = r.groups.find(group); found != r.groups.end()) return found->second & r.mask;
    std::uint16_t least = r.others;
    for (const auto& entry : r.groups) least &= entry.second & r.mask;
    return least;
}

// The modes of a file of its owner's (the maker's) with these rights: its
// read and write bits, and a list where it names anyone, its mask all its
// entries give.
FolderFileModes modesFrom(const Rights& r) {
    FolderFileModes modes;
    modes.group = r.group;
    const auto own = r.groups.find(r.group);
    const std::uint16_t ownGroup = (own != r.groups.end() ? own->second : leastOfGroup(r, r.group)) & kReadWrite;
    std::uint16_t mask = ownGroup;
    for (const auto& [user, perm] : r.users)
        if (user != r.owner) {
            modes.list.push_back({ACL_USER, static_cast<std::uint16_t>(perm & kReadWrite), static_cast<std::uint32_t>(user)});
            mask |= perm & kReadWrite;
        }
    for (const auto& [group, perm] : r.groups)
        if (group != r.group) {
            modes.list.push_back({ACL_GROUP, static_cast<std::uint16_t>(perm & kReadWrite), static_cast<std::uint32_t>(group)});
            mask |= perm & kReadWrite;
        }
    if (!modes.list.empty()) modes.list.insert(modes.list.begin(), {ACL_GROUP_OBJ, ownGroup, kNoId});
    else mask = ownGroup;
    modes.file = static_cast<mode_t>((r.ownerPerm & kReadWrite) << 6 | mask << 3 | (r.others & kReadWrite));
    return modes;
}

}  // namespace

std::optional<std::vector<AccessEntry>> decodeAccessList(std::string_view bytes) {
    if (bytes.size() < 4 || (bytes.size() - 4) % 8 != 0 || little(bytes, 0, 4) != POSIX_ACL_XATTR_VERSION)
        return std::nullopt;
    std::vector<AccessEntry> entries;
    for (size_t at = 4; at < bytes.size(); at += 8)
        entries.push_back({static_cast<std::uint16_t>(little(bytes, at, 2)), static_cast<std::uint16_t>(little(bytes, at + 2, 2)),
                           little(bytes, at + 4, 4)});
    return entries;
}

std::string encodeAccessList(std::vector<AccessEntry> entries) {
    // The system takes the entries in the order of their kinds, and of their ids within one.
    std::sort(entries.begin(), entries.end(),
              [](const AccessEntry& a, const AccessEntry& b) { return std::tie(a.tag, a.id) < std::tie(b.tag, b.id); });
    std::string bytes;
    putLittle(bytes, POSIX_ACL_XATTR_VERSION, 4);
    for (const AccessEntry& e : entries) {
        putLittle(bytes, e.tag, 2);
        putLittle(bytes, e.perm, 2);
        putLittle(bytes, e.id, 4);
    }
    return bytes;
}

FolderFileModes takeDefaultList(const std::filesystem::path& folder, FolderFileModes modes) {
    char bytes[kMostListBytes];
    const ssize_t size = ::getxattr(folder.c_str(), kDefaultList, bytes, sizeof bytes);
    if (size < 0) return modes;
    const auto entries = decodeAccessList(std::string_view(bytes, static_cast<size_t>(size)));
    if (!entries) return modes;
    std::uint16_t owner = 0, group = 0, others = 0;
    std::optional<std::uint16_t> mask;
    std::vector<AccessEntry> list;
    for (const AccessEntry& e : *entries) switch (e.tag) {
            case ACL_USER_OBJ: owner = e.perm; break;
            case ACL_GROUP_OBJ: group = e.perm, list.push_back({ACL_GROUP_OBJ, e.perm, kNoId}); break;
            case ACL_MASK: mask = e.perm; break;
            case ACL_OTHER: others = e.perm; break;
            case ACL_USER:
            case ACL_GROUP: list.push_back(e); break;
            default: break;
        }
    // As the system makes a file with these bits there: the owner's, mask's
    // (the group's, where the list has no mask) and others' entries within them.
    const mode_t bits = modes.file;
    const std::uint16_t shown = mask.value_or(group);
    modes.file = static_cast<mode_t>((owner & kReadWrite & (bits >> 6)) << 6 | (shown & kReadWrite & (bits >> 3)) << 3 |
                                     (others & kReadWrite & bits)) |
                 S_IRUSR | S_IWUSR;
    modes.list = mask ? std::move(list) : std::vector<AccessEntry>{};
    return modes;
}

FolderFileModes listedModesOf(const FileGrant& file) {
    Rights r = rightsOf(file);
    // Each entry as the mask lets it, so the mask may grow by the owner's.
    for (auto& entry : r.users) entry.second &= r.mask;
    for (auto& entry : r.groups) entry.second &= r.mask;
    // Its owner named: a file of another's keeps what it gave him (giveAccessList()
    // drops the entry where he makes it).
    r.users[r.owner] = r.ownerPerm;
    r.owner = kNoOwner;
    return modesFrom(r);
}

FolderFileModes narrowestListed(const FolderFileModes& a, const FolderFileModes& b) {
    if (a.group == b.group && a.list == b.list) return {static_cast<mode_t>(a.file & b.file), a.group, a.list};
    // Each names the owner of the file its modes are of: whoever makes the new one owns it.
    const Rights ra = rightsOf(a, kNoOwner), rb = rightsOf(b, kNoOwner);
    Rights both;
    both.owner = kNoOwner;
    both.group = a.group;
    both.ownerPerm = ra.ownerPerm & rb.ownerPerm;
    both.others = ra.others & rb.others;
    for (const Rights* r : {&ra, &rb}) {
        for (const auto& entry : r->users) both.users[entry.first] = userMay(ra, entry.first) & userMay(rb, entry.first);
        for (const auto& entry : r->groups) both.groups[entry.first] = leastOfGroup(ra, entry.first) & leastOfGroup(rb, entry.first);
    }
    return modesFrom(both);
}

bool listedWider(const FileGrant& file, const FolderFileModes& wanted) {
    if (!file.known()) return true;
    const Rights found = rightsOf(file), allowed = rightsOf(wanted, kNoOwner);
    const auto more = [](std::uint16_t given, std::uint16_t most) { return (given & ~most & kReadWrite) != 0; };
    // Every user either names, but the file's owner, whose own file it is.
    for (const Rights* r : {&found, &allowed})
        for (const auto& entry : r->users)
            if (entry.first != found.owner && more(userMay(found, entry.first), userMay(allowed, entry.first)))
                return true;
    // A member of a group the file lists, whom no entry names.
    for (const auto& [group, perm] : found.groups)
        if (more(perm & found.mask, leastOfGroup(allowed, group))) return true;
    // Anyone else, of a group only `wanted` lists or of none.
    std::uint16_t others = allowed.others;
    for (const auto& [group, perm] : allowed.groups)
        if (!found.groups.contains(group)) others &= perm & allowed.mask;
    return more(found.others, others);
}

bool giveAccessList(int fd, const FolderFileModes& modes, const struct stat& file) {
    Rights r = rightsOf(modes, file.st_uid);
    // Its owner's entry is the owner's bits: one naming him would only widen the mask.
    r.users.erase(file.st_uid);
    // A file left in another group: that group as little as the list lets any, and the list's named.
    const std::uint16_t ownGroup = r.groups.contains(file.st_gid) ? r.groups[file.st_gid] : leastOfGroup(r, file.st_gid);
    r.groups.erase(file.st_gid);
    std::vector<AccessEntry> entries = {{ACL_USER_OBJ, r.ownerPerm, kNoId}, {ACL_GROUP_OBJ, ownGroup, kNoId},
                                        {ACL_OTHER, r.others, kNoId}};
    std::uint16_t given = ownGroup;
    for (const auto& [user, perm] : r.users) {
        entries.push_back({ACL_USER, perm, static_cast<std::uint32_t>(user)});
        given |= perm;
    }
    for (const auto& [other, perm] : r.groups) {
        entries.push_back({ACL_GROUP, perm, static_cast<std::uint32_t>(other)});
        given |= perm;
    }
    entries.push_back({ACL_MASK, static_cast<std::uint16_t>(r.mask & given), kNoId});
    const std::string bytes = encodeAccessList(std::move(entries));
    return ::fsetxattr(fd, kAccessList, bytes.data(), bytes.size(), 0) == 0;
}

bool giveBitsAlone(int fd, mode_t bits) {
    // A list of these three entries alone the system keeps as the bits, taking away any other.
    const std::string bytes = encodeAccessList({{ACL_USER_OBJ, static_cast<std::uint16_t>((bits >> 6) & 7), kNoId},
                                                {ACL_GROUP_OBJ, static_cast<std::uint16_t>((bits >> 3) & 7), kNoId},
                                                {ACL_OTHER, static_cast<std::uint16_t>(bits & 7), kNoId}});
    return ::fsetxattr(fd, kAccessList, bytes.data(), bytes.size(), 0) == 0;
}

}  // namespace core
