#pragma once
// What a database folder is, whatever path or name reaches it: the device and
// inode of the folder as the system resolves it, on the system that serves it
// (its boot id: device and inode numbers name a folder only within one running
// system), and its birth time where the file system keeps one (a folder
// removed and made again often gets the removed one's inode). Two hotel rows
// reaching one folder (one "Remote", one on this machine; two spellings of a
// folder, a host or a database name) name one identity.

#include <filesystem>
#include <string>

namespace sql {

// "<boot id>/<device>/<inode>/<birth seconds>.<nanoseconds>", without the
// birth part where the file system keeps no birth time (as a server of an
// earlier build tells every folder); throws SqlError when the folder or the
// system's boot id cannot be read.
std::string folderIdentity(const std::filesystem::path& folder);

}  // namespace sql
