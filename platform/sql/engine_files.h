#pragma once
// The engine makes table files, their journals and the super-journals of its
// commits over several files under the primary group and umask of whoever
// writes first. In a folder shared by a group the other members could then
// neither write a table one of them made nor roll back a journal one of them
// left. A layer over the engine's file system makes each of these files
// itself, with the group and modes of the folder it is made in (as
// posts_folder.h gives them), before the engine opens it: a table those of the
// folder, a journal those of its database file within the folder's, never
// wider than the rows it holds.
//
// Any member may also put a link, a pipe, a folder or another file under a
// name the engine opens in the folder or in ".posts": the layer lets the
// engine open only the plain file it finds (or makes) there itself.
//
// In a sticky folder only a file's owner or the folder's may remove it: a
// table's journal another member left, which the engine removes as it ends
// a change (or the undoing of one), is emptied instead, as the engine's
// truncating journal mode ends every change.

#include <filesystem>
#include <optional>
#include <string>

namespace sql {

// Puts the layer over the engine's default file system; once per process,
// before the first connection.
void shareEngineFiles();

// Where the layer refused the engine a file (a link, a pipe, a folder, a file
// with other names, or another file than it found there), the words saying
// which file and what to do, once, on the thread the engine ran on; nullopt
// where the last open of this thread was not refused.
std::optional<std::string> takeEngineFileRefusal();
// The same where the engine could not remove a file in a sticky folder since
// its last open on this thread, naming who may.
std::optional<std::string> takeEngineRemovalRefusal();

// The words naming the files whose reads failed on this thread (the drive
// said EIO) since the last forgetFailedEngineReads, "" where none did: a
// read error passes, and the file is not damaged for it.
std::string failedEngineReads();
void forgetFailedEngineReads();

// The words the layer would refuse `file` in, where something else than a
// plain file of one name stands there (a link, even one leading nowhere, a
// pipe, a folder, a file with other names); nullopt otherwise.
std::optional<std::string> engineFileRefusalAt(const std::filesystem::path& file);

}  // namespace sql
