/*
 * Builds advice and refusal texts for a file that blocks a change, from lstat of the name and stat
 * of its folder. The folder's sticky bit sets the wording: where set, whoMayMove, whoMayReplaceAll
 * and whoMayFinish name only the users the sticky rule leaves able to act; where clear, anyone who
 * may write the folder. setAsideAdvice and clearTheWayAdvice choose an action by file type and
 * link count, and the notice and refusal texts wrap them. Each call reads the file system afresh.
 */
#include "platform/core/file_in_the_way.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/core/file_rights.h"

namespace fs = std::filesystem;

namespace core {
namespace {

fs::path folderOf(const fs::path& path) { return path.parent_path().empty() ? fs::path(".") : path.parent_path(); }

// The folder's status where it is sticky; nullopt otherwise.
std::optional<struct stat> stickyFolder(const fs::path& path) {
    struct stat dir {};
    // A folder that cannot be read counts as not sticky, so callers fall back to the plain-folder
    // wording.
    if (::stat(folderOf(path).c_str(), &dir) != 0 || !(dir.st_mode & S_ISVTX)) return std::nullopt;
    return dir;
}

// A name as a shell takes it whole.
std::string quoted(const std::string& name) {
    std::string out = "'";
    // Each quote closes the quoted text, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    for (char c : name) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// "the user \"amy\", who owns it, or the user \"root\", who owns the folder".
std::string owners(const struct stat& dir, std::optional<uid_t> owner, const char* ownsWhat) {
    // With no single file owner, or one who also owns the folder, only the folder's owner is
    // named, so no user appears twice.
    if (!owner || *owner == dir.st_uid) return userName(dir.st_uid) + ", who owns the folder";
    return userName(*owner) + ", who owns " + ownsWhat + ", or " + userName(dir.st_uid) + ", who owns the folder";
}

// "put a copy of it in its place while no one uses it (who; in that folder: cp -p … && mv …)"
std::string copyInPlace(const fs::path& path, const std::string& whileNoOneUses) {
    const std::string name = path.filename().string();
    // cp -p makes a new file with the same data, modes and times; mv then puts it under the shared
    // name, so the other names keep the old file.
    const std::string own = name + ".own";
    return "put a copy of it in its place while no one uses " + whileNoOneUses + " (" + whoMayMove(path) +
           "; in that folder: cp -p " + quoted(name) + " " + quoted(own) + " && mv " + quoted(own) + " " +
           quoted(name) + ")";
}

}  // namespace

std::string userName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    // A lookup that fails, including one whose entry outruns the 16384-byte buffer, falls back to
    // the numeric id.
    std::vector<char> text(16384);
    if (::getpwuid_r(uid, &entry, text.data(), text.size(), &found) == 0 && found)
        return "the user \"" + std::string(found->pw_name) + "\"";
    return "the user with id " + std::to_string(uid);
}

std::string groupName(gid_t gid) {
    group entry{};
    group* found = nullptr;
    std::vector<char> text(16384);
    if (::getgrgid_r(gid, &entry, text.data(), text.size(), &found) == 0 && found)
        return "the group \"" + std::string(found->gr_name) + "\"";
    return "the group with id " + std::to_string(gid);
}

bool stickyFolderStops(const fs::path& path) { return stickyFolderStops(path, ::geteuid()); }

bool stickyFolderStops(const fs::path& path, uid_t user) {
    struct stat st {};
    // The superuser is never stopped, and a name that cannot be read is reported as not stopped.
    if (user == 0 || ::lstat(path.c_str(), &st) != 0) return false;
    const auto dir = stickyFolder(path);
    // Example: a file of uid 1001 in a sticky folder of uid 0 stops user 1002, but not 1001 or 0.
    return dir && st.st_uid != user && dir->st_uid != user;
}

std::string whoMayMove(const fs::path& path) {
    struct stat st {};
    const auto dir = stickyFolder(path);
    // Where the folder is not sticky, or the name is gone, only the folder's write right matters.
    if (!dir || ::lstat(path.c_str(), &st) != 0) return "any user who may write the folder can";
    return "only " + owners(*dir, st.st_uid, "it") + ", can: the folder is sticky";
}

std::optional<std::string> whoMayReplaceAll(const std::vector<fs::path>& files) {
    std::optional<struct stat> dir;
    std::vector<uid_t> uids;
    int found = 0;
    bool stopped = false;
    for (const auto& file : files) {
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0) continue;
        ++found;
        stopped = stopped || stickyFolderStops(file);
        // Only the first existing file's folder is examined.
        if (!dir) dir = stickyFolder(file);
        if (std::find(uids.begin(), uids.end(), st.st_uid) == uids.end()) uids.push_back(st.st_uid);
    }
    // Returns nullopt unless this user is stopped on some file and that first folder is sticky.
    if (!stopped || !dir) return std::nullopt;
    // Several distinct owners collapse to the folder's owner alone; "it" or "them" follows the
    // count of existing files.
    return owners(*dir, uids.size() == 1 ? std::optional<uid_t>(uids.front()) : std::nullopt, found == 1 ? "it" : "them");
}

std::string whoMayFinish(const std::vector<fs::path>& remains, const std::vector<fs::path>& left,
                         const std::string& leftBy) {
    // Precondition: remains or left holds at least one path; the folder comes from the first of
    // remains, else of left.
    const fs::path folder = folderOf(remains.empty() ? left.front() : remains.front());
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0) return userName(0) + ", the superuser";
    // Without the sticky bit, removing needs only the folder's write right, so the answer names
    // what must be writable rather than who.
    if ((dir.st_mode & S_ISVTX) == 0) {
        std::string names;
        for (const auto& file : remains) names += (names.empty() ? "" : " and ") + file.filename().string();
        return "a user who may write " + names + " and the folder";
    }
    // Candidates: the folder's owner, then owners of remains, then of left; each uid is kept once,
    // under the role it was first found with.
    std::vector<std::pair<uid_t, std::string>> candidates = {{dir.st_uid, "who owns the folder"}};
    const auto add = [&](const fs::path& file, const std::string& role) {
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0) return;
        if (std::none_of(candidates.begin(), candidates.end(), [&](const auto& c) { return c.first == st.st_uid; }))
            candidates.emplace_back(st.st_uid, role);
    };
    for (const auto& file : remains) add(file, "who owns " + file.filename().string());
    for (const auto& file : left) add(file, leftBy);
    std::string who;
    for (const auto& [uid, role] : candidates) {
        const bool writes = std::all_of(remains.begin(), remains.end(), [uid = uid](const fs::path& f) {
            const auto grant = FileGrant::of(f);
            // A file whose grant cannot be read rules no candidate out.
            return !grant || grant->lets(uid, Access::Write);
        });
        const bool removes = std::all_of(left.begin(), left.end(), [uid = uid](const fs::path& f) {
            struct stat st {};
            return ::lstat(f.c_str(), &st) != 0 || !stickyFolderStops(f, uid);
        });
        // Example: root owns the folder, amy owns APPT2.CDX and may write it: "the user \"root\",
        // who owns the folder, or the user \"amy\", who owns APPT2.CDX".
        if (writes && removes) who += (who.empty() ? "" : ", or ") + userName(uid) + ", " + role;
    }
    return who.empty() ? userName(0) + ", the superuser" : who;
}

std::optional<std::string> stickyFolderRefusal(const fs::path& path) {
    const auto who = whoMayReplaceAll({path});
    if (!who) return std::nullopt;
    return "the folder is sticky, so only " + *who + ", may replace " + path.filename().string() +
           " there: ask one of them to do it";
}

std::string ownFileAdvice(const fs::path& path, const std::string& whileNoOneUses, const std::string& then) {
    return "Its data is kept under each of its names. To give this name a file of its own, " +
           copyInPlace(path, whileNoOneUses) + ", and " + then + ".";
}

std::string clearTheWayAdvice(const fs::path& path, const std::string& then) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "Then " + then + ".";
    const std::string who = whoMayMove(path);
    const std::string and_ = " and " + then + ".";
    if (S_ISLNK(st.st_mode))
        return "Remove the link (" + who + "; the file it leads to is kept) or put the file itself there," + and_;
    // A regular file with several hard links gets both courses: copy in place if it belongs, else
    // drop this name.
    if (S_ISREG(st.st_mode) && st.st_nlink > 1)
        return "If it belongs here (a backup made with cp -al gives each file a second name), " +
               copyInPlace(path, "it") + "; if someone put it here, remove this name (" + who +
               "; the file stays under its other names). Then " + then + ".";
    std::string aside = setAsideAdvice(path);
    if (aside.empty()) return "Then " + then + ".";  // gone meanwhile
    aside.pop_back();  // its full stop
    return aside + and_;
}

std::string setAsideAdvice(const fs::path& path) {
    struct stat st {};
    // An empty answer tells callers nothing stands at the name.
    if (::lstat(path.c_str(), &st) != 0) return "";
    const std::string who = whoMayMove(path);
    // Checks run link, folder, multi-named file, plain file, so the last line covers pipes,
    // sockets and devices.
    if (S_ISLNK(st.st_mode)) return "Remove the link (" + who + "; the file it leads to is kept).";
    if (S_ISDIR(st.st_mode)) return "Move the folder elsewhere (" + who + ").";
    if (S_ISREG(st.st_mode) && st.st_nlink > 1)
        return "Remove this name (" + who + "; the file stays under its other names).";
    if (S_ISREG(st.st_mode)) return "Move it elsewhere (" + who + ").";
    return "Remove it (" + who + ").";  // a pipe, socket or device holds no data
}

std::string passedByNotice(const fs::path& path, const fs::path& table, const std::string& kind,
                           const std::string& why, const std::string& done) {
    // setAsideAdvice comes last, so the notice ends with its sentence, or with a trailing space
    // when the name is gone.
    return path.filename().string() + " beside " + table.filename().string() + " in '" + folderOf(path).string() +
           "' is not " + kind + ": " + why + ". " + done + ". " + setAsideAdvice(path);
}

}  // namespace core
