#pragma once
// Words about a file that stands in the way in a folder others write: who may
// move it, and what to do with it so that nothing it holds is lost. A link,
// a pipe or a device holds no data and is removed; a folder or another file
// is moved aside; a file with a second name (a hard link) keeps its data
// under each name: one that belongs where it is is given a file of its own by
// a copy put in its place, and only a name someone put there is removed.
//
// In a sticky folder (mode 1xxx) only a file's owner and the folder's may
// remove, move or replace the file, whoever else may write the folder: the
// words then name those two users.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace core {

// "the user \"amy\"", or "the user with id 1001" where the system knows no name.
std::string userName(uid_t uid);
// "the group \"staff\"", or "the group with id 50" where the system knows no name.
std::string groupName(gid_t gid);

// Whether `path` (its name, not what a link there leads to) lies in a sticky
// folder and belongs neither to this user nor to the folder's owner, so this
// user may not remove, move or replace it.
bool stickyFolderStops(const std::filesystem::path& path);
// The same for the user `user`: whether they may not remove, move or replace it.
bool stickyFolderStops(const std::filesystem::path& path, uid_t user);

// Who may remove, move or replace `path` in its folder, in words ending in
// "can": "any user who may write the folder can", or, where the folder is
// sticky, "only the user \"amy\", who owns it, or the user \"root\", who owns
// the folder, can".
std::string whoMayMove(const std::filesystem::path& path);

// Where a sticky folder stops this user from removing or replacing any of
// `files` (those that exist), who may do it for all of them: "the user
// \"amy\", who owns them (or "it"), or the user \"root\", who owns the
// folder" (the folder's owner alone where they have several owners); nullopt
// where nothing stops this user.
std::optional<std::string> whoMayReplaceAll(const std::vector<std::filesystem::path>& files);

// Who can finish a change cut off that left each of `remains` as it left it,
// while `left` (its files beside them) wait: those among the folder's owner
// and the owners of these files who may write every one of `remains` and
// remove each of `left`: "the user \"amy\", who owns APPT2.CDX, or the user
// \"root\", who owns the folder" (`leftBy` tells how the owner of `left`
// came by them: "whose run left them"); the superuser where no one else may.
// In a folder that is not sticky: "a user who may write APPT2.DBF and the folder".
std::string whoMayFinish(const std::vector<std::filesystem::path>& remains,
                         const std::vector<std::filesystem::path>& left, const std::string& leftBy);

// Where a sticky folder keeps this user from replacing `path`: "the folder is
// sticky, so only the user \"amy\", who owns it, or the user \"root\", who
// owns the folder, may replace NAME there: ask one of them to do it".
std::optional<std::string> stickyFolderRefusal(const std::filesystem::path& path);

// What to do with what stands at `path` in place of a plain file of its own,
// and who may, ending in "and `then`.".
std::string clearTheWayAdvice(const std::filesystem::path& path, const std::string& then = "try again");

// What to do with what stands at `path`, losing nothing, where it is only set
// aside: a link or a pipe removed, a second name removed (the file stays
// under its others), a folder or another file moved elsewhere; and who may.
// Empty where nothing stands there.
std::string setAsideAdvice(const std::filesystem::path& path);

// Words for what stands at `path`, under a name this program keeps for a
// file of its own beside the table file `table`, passed by since it is not
// one to act on: "NAME beside T in 'F' is not KIND: WHY. DONE. " and
// setAsideAdvice(). `kind`: what it would be ("a list of copies that a run
// of this program left"); `why`: why it is not; `done`: what was done
// instead ("the table was read as it stands").
std::string passedByNotice(const std::filesystem::path& path, const std::filesystem::path& table,
                           const std::string& kind, const std::string& why, const std::string& done);

// For a file with other names that belongs where it is (a table, say): "Its
// data is kept under each of its names. To give this name a file of its own,
// put a copy of it in its place while no one uses `whileNoOneUses` (...)" with
// the commands and who may, ending in "and `then`.".
std::string ownFileAdvice(const std::filesystem::path& path, const std::string& whileNoOneUses = "it",
                          const std::string& then = "try again");

}  // namespace core
