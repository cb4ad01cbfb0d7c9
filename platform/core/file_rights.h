#pragma once
// Who may read, write or replace a file, as the system grants it: the
// owner's, group's and others' bits and, where the file has one, its access
// list (named users and groups, under the list's mask). Every check of a
// file another user left beside a table (its journal, a post's record or
// group file, a pack's or run's file, a copy put back), and every check of
// who may put a new file in a table's place, asks here, so a mend to one is
// a mend to all.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

enum class Access { Read = 4, Write = 2 };

// One entry of an access list as the system keeps it (linux/posix_acl.h):
// its kind (the owner's, a named user's, the file's group's, a named
// group's, the mask's, the others'), its read, write and search bits and,
// for a named user or group, its id.
struct AccessEntry {
    std::uint16_t tag = 0, perm = 0;
    std::uint32_t id = 0;
    friend bool operator==(const AccessEntry&, const AccessEntry&) = default;
};
// The longest access list read: its attribute's header and 64 entries; a
// longer one is taken as one that cannot be read.
inline constexpr std::size_t kMostListBytes = 4 + 8 * 64;

// What the system grants on one file, looked at once: its status and its
// access list.
class FileGrant {
public:
    // The file at `name` in the folder `dir` (AT_FDCWD: where the process
    // stands), never through a link; nullopt where nothing can be looked at.
    static std::optional<FileGrant> at(int dir, const std::string& name);
    static std::optional<FileGrant> of(const std::filesystem::path& file);
    // The file whose status is `st` (looked at already, or through a
    // descriptor), found at `file`: its access list is read there while that
    // name still holds it. Where it no longer does, the list cannot be told,
    // and only its owner and the superuser are let in.
    static FileGrant of(const std::filesystem::path& file, const struct stat& st);
    // The file open as `fd`, its list read through the descriptor.
    static FileGrant ofOpen(int fd);

    const struct stat& status() const { return st_; }
    // Whether `user` may `what` the file, as the system decides it: the
    // superuser any; its owner by the owner's bits; a user the access list
    // names, a member of its group or of a group the list names, by those
    // entries under the mask (the group's bits where it has no list); anyone
    // else by the others' bits. `groupsShown`: groups the user is known to
    // belong to beside those the system lists (groupsShownBy()).
    bool lets(uid_t user, Access what, const std::vector<gid_t>& groupsShown = {}) const;
    // Whether every member of `group` whom neither the owner's entry nor the
    // list names may `what` the file: by the group's entry (the file's own
    // group's bits, or the list's entry for it, under the mask), else the
    // others'.
    bool letsGroup(gid_t group, Access what) const;
    // Whether it has an access list beyond its mode bits.
    bool listed() const { return !entries_.empty(); }
    // That list's entries (none where it has none); whether it could be read.
    const std::vector<AccessEntry>& entries() const { return entries_; }
    bool known() const { return known_; }

private:
    explicit FileGrant(const struct stat& st) : st_(st) {}
    // Reads the list at `name` in `dir`: false where it cannot be told.
    bool readList(int dir, const std::string& name);
    // Takes the list the attribute's bytes hold: false where they are none.
    bool takeList(std::string_view bytes);

    struct stat st_ {};
    std::vector<AccessEntry> entries_;
    bool known_ = true;  // the access list could be read (or the file has none)
};

// Whether `user` is a member of `group`: this process's own groups for its
// own user, as the system lists them for any other (asked at most every few
// seconds per user: the list is read from the system's files each time);
// false where that cannot be told.
bool memberOf(uid_t user, gid_t group);

// The groups that the maker of `made`, a file or folder made in the folder
// `in` (their status), shows it belonged to as it made it, beside those the
// system lists: its own (nothing takes a group its maker is not of, but for
// the set-group-id folder's it was made in), and the folder's, where that
// let its maker in through its group's bits alone.
std::vector<gid_t> groupsShownBy(const struct stat& made, const struct stat& in);

// The trust rule for files left beside a table in a shared folder (a list of
// its copies, a copy put back over it, a journal rolled back into it, a
// post's record): only a file whose owner could have written the table
// itself may change it, so a member who may only read the table cannot
// write it through a file of his own. `made`: the file found; `table`: the
// table file it would change.
bool ownerMayWrite(const struct stat& made, const FileGrant& table);
// The same for files at paths, looked at without following a link: false
// where either is not a plain file.
bool ownerMayWrite(const std::filesystem::path& made, const std::filesystem::path& table);

// Whether a file this user makes in `folder` can be of the group `group`: the
// group's member or the superuser, or a folder that gives its group to every
// file made in it. A file put in the place of another that cannot keep its
// group would be of this user's, giving him what the group's bits gave its
// members and them only what others may.
bool mayKeepGroup(const std::filesystem::path& folder, gid_t group);
// The group a file this user puts in the place of `file` would have to keep
// and cannot (its own; where no plain file is left, that of `modesFrom`,
// whose modes it takes); nullopt where it can, or neither is there.
std::optional<gid_t> groupNotKept(const std::filesystem::path& file, const std::filesystem::path& modesFrom = {});
// Where this user may not put a new file in the place of the plain file
// `file` (a table's, in a pack, a put-back or a move): a sticky folder keeps
// him from replacing it, or the new file could not keep its group. Words
// saying so and who may; nullopt where he may (or no plain file is there).
std::optional<std::string> replacingRefusal(const std::filesystem::path& file);

}  // namespace core
