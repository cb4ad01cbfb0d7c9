/*
 * Test helpers around access lists and identities. Entries written as setfacl takes them are
 * parsed into entries, encoded by core::encodeAccessList and set as the file's or folder's list
 * attribute. whoOpens() opens a file as two other users, each in a child process through asUser().
 * listedTables() describes files whose list lets in someone their bits alone would not, and give()
 * sets such a file up.
 */
#include "platform/core/testing/access_list.h"

#include <fcntl.h>
#include <linux/posix_acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/core/access_lists.h"
#include "platform/core/testing/child_process.h"

namespace core::testing {

namespace {

// Splits "kind:id:perms" at the colons. An empty id picks the owner's or owning group's own entry,
// a number picks a named one: "u:1:rw-" gives ACL_USER, read and write, id 1, while "u::rw-" gives
// ACL_USER_OBJ with no id.
core::AccessEntry parse(const std::string& text) {
    std::istringstream in(text);
    std::string kind, id, perms;
    std::getline(in, kind, ':');
    std::getline(in, id, ':');
    std::getline(in, perms);
    // The three letters are read by place, so "r-x" grants read and execute and any other letter
    // grants nothing; only the length is checked.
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

std::string listBytes(const std::string& entries) {
    std::vector<core::AccessEntry> list;
    std::istringstream in(entries);
    // Entries are separated by commas, and a malformed one throws from parse() before anything is
    // set.
    for (std::string one; std::getline(in, one, ',');) list.push_back(parse(one));
    return core::encodeAccessList(std::move(list));
}

}  // namespace

bool giveAccessList(const std::filesystem::path& file, const std::string& entries) {
    const std::string bytes = listBytes(entries);
    return ::setxattr(file.c_str(), "system.posix_acl_access", bytes.data(), bytes.size(), 0) == 0;
}

bool giveDefaultList(const std::filesystem::path& folder, const std::string& entries) {
    const std::string bytes = listBytes(entries);
    return ::setxattr(folder.c_str(), "system.posix_acl_default", bytes.data(), bytes.size(), 0) == 0;
}

std::optional<std::string> whoOpens(const std::filesystem::path& file) {
    std::string opens;
    // Each user runs with his own id as his only group, so 65534 is both nobody's user and group.
    for (const auto& [name, uid] : {std::pair<const char*, uid_t>{"nobody", 65534}, {"daemon", 1}}) {
        const auto may = asUser(uid, {static_cast<gid_t>(uid)}, [&] {
            std::string flags;
            for (const int how : {O_RDONLY, O_WRONLY}) {
                // O_NONBLOCK keeps an open of a pipe from waiting for a writer, and O_NOFOLLOW
                // keeps a link from being opened in place of the file.
                const int fd = ::open(file.c_str(), how | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                flags += fd >= 0 ? (how == O_RDONLY ? "r" : "w") : "-";
                if (fd >= 0) ::close(fd);
            }
            return flags;
        });
        // If either user cannot be played, there is no answer at all rather than half of one.
        if (!may) return std::nullopt;
        opens += (opens.empty() ? "" : ", ") + std::string(name) + " " + *may;
    }
    return opens;
}

bool ListedTable::give(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& files) const {
    // The folder belongs to root and nobody's group, and 02771 lets both users search it.
    if (::chown(folder.c_str(), 0, 65534) != 0 || ::chmod(folder.c_str(), 02771) != 0) return false;
    for (const auto& file : files)
        if (::chown(file.c_str(), 0, group) != 0 || ::chmod(file.c_str(), mode) != 0 || !giveAccessList(file, list))
            return false;
    return true;
}

const std::vector<ListedTable>& listedTables() {
    // Built once on first call. The first table's list makes its bits read 0660, so every member
    // of the group seems able to write it, although only daemon's entry grants write.
    static const std::vector<ListedTable> tables = {
        {"a list giving a user outside the group write", 65534, 0640, "u::rw-,u:1:rw-,g::r--,m::rw-,o::---",
         "nobody r-, daemon rw"},
        {"a list giving a user read on a file of the owner's group", 0, 0600, "u::rw-,u:65534:r--,g::---,m::r--,o::---",
         "nobody r-, daemon --"},
    };
    return tables;
}

}  // namespace core::testing
