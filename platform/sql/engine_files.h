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
// engine open only the plain file it finds (or makes) there itself, and
// never a table's file as a journal.
//
// A table's journal, log or log index that the engine finds there rather
// than one the layer makes is opened only where it is trusted with the table
// the engine has open (journal_width.h): a member who may only read a table
// could otherwise rewrite it through a journal forged from a private copy,
// or read it through a file of his own that the engine writes into.
//
// In a sticky folder only a file's owner or the folder's may remove it: a
// table's journal another member left, which the engine removes as it ends
// a change (or the undoing of one), is emptied instead, as the engine's
// truncating journal mode ends every change; before the next change writes
// it, it is held to its table's modes then.
//
// The engine's locks on a table are the system's record locks, which the
// close of any descriptor of the file drops: the layer keeps the engine's
// close of a table file from running while another of its connections in
// this process takes a lock on it.

#include <sys/stat.h>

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

// The engine commits a change by removing a file (a table's journal, or the
// super-journal of a commit over several files) and flushing its folder;
// the layer flushes it (deleteShared()). A flush that failed once the
// removal was done leaves the change committed: unflushedCommit() gives
// the system's error number of the first such flush on this thread since
// forgetUnflushedCommits() (of the super-journal's, where one was removed),
// 0 where none failed, and forgets it.
void forgetUnflushedCommits();
int unflushedCommit();

// `fd`, a descriptor this program opened outside the engine of the plain
// file `file` (as fstat gave it); or -1 and ELOOP where that file is a table
// the engine has open in this process (under another name too): closing any
// descriptor of it would drop the engine's locks on the table, whichever
// connection took them, so the descriptor is kept, and closed once the
// engine's last file of the table is.
int keptFromOpenTables(int fd, const struct stat& file);

// The words the layer would refuse `file` in, where something else than a
// plain file of one name stands there (a link, even one leading nowhere, a
// pipe, a folder, a file with other names); nullopt otherwise.
std::optional<std::string> engineFileRefusalAt(const std::filesystem::path& file);

}  // namespace sql
