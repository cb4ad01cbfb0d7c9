#pragma once
// What a database folder is, whatever path or name reaches it: the device and
// inode of the folder as the system resolves it, on the system that serves it
// (its boot id: device and inode numbers name a folder only within one running
// system). Two hotel rows reaching one folder (one "Remote", one on this
// machine; two spellings of a folder, a host or a database name) name one
// identity.

#include <filesystem>
#include <string>

namespace sql {

// "<boot id>/<device>/<inode>"; throws SqlError when the folder or the
// system's boot id cannot be read.
std::string folderIdentity(const std::filesystem::path& folder);

}  // namespace sql
