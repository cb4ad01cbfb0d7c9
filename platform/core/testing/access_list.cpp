#include "platform/core/testing/access_list.h"

#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace core::testing {

namespace {

struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
};

Entry parse(const std::string& text) {
    std::istringstream in(text);
    std::string kind, id, perms;
    std::getline(in, kind, ':');
    std::getline(in, id, ':');
    std::getline(in, perms);
    if (perms.size() != 3) throw std::invalid_argument("not an access list entry: " + text);
    const std::uint16_t perm = (perms[0] == 'r' ? ACL_READ : 0) | (perms[1] == 'w' ? ACL_WRITE : 0) |
                               (perms[2] == 'x' ? ACL_EXECUTE : 0);
    const std::uint32_t undefined = static_cast<std::uint32_t>(ACL_UNDEFINED_ID);
    if (kind == "u") return {static_cast<std::uint16_t>(id.empty() ? ACL_USER_OBJ : ACL_USER), perm,
                             id.empty() ? undefined : static_cast<std::uint32_t>(std::stoul(id))};
    if (kind == "g") return {static_cast<std::uint16_t>(id.empty() ? ACL_GROUP_OBJ : ACL_GROUP), perm,
                             id.empty() ? undefined : static_cast<std::uint32_t>(std::stoul(id))};
    if (kind == "m") return {ACL_MASK, perm, undefined};
    if (kind == "o") return {ACL_OTHER, perm, undefined};
    throw std::invalid_argument("not an access list entry: " + text);
}

void little(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

bool giveAccessList(const std::filesystem::path& file, const std::string& entries) {
    std::vector<Entry> list;
    std::istringstream in(entries);
    for (std::string one; std::getline(in, one, ',');) list.push_back(parse(one));
    // The system takes the entries in the order of their kinds, and of their ids within one.
    std::sort(list.begin(), list.end(),
              [](const Entry& a, const Entry& b) { return std::tie(a.tag, a.id) < std::tie(b.tag, b.id); });
    std::string bytes;
    little(bytes, POSIX_ACL_XATTR_VERSION, 4);
    for (const Entry& e : list) {
        little(bytes, e.tag, 2);
        little(bytes, e.perm, 2);
        little(bytes, e.id, 4);
    }
    return ::setxattr(file.c_str(), "system.posix_acl_access", bytes.data(), bytes.size(), 0) == 0;
}

}  // namespace core::testing
