#pragma once
// What the mount table (/proc/self/mountinfo) says of the file system that
// holds a folder: its kind, for messages, and whether the file locks taken
// there reach the programs of other computers that share it.

#include <filesystem>
#include <istream>
#include <optional>
#include <string>

namespace sql {

struct Mount {
    std::string type;     // "ext4", "nfs4", "fuse.bindfs"
    std::string source;   // "server:/export", "/dev/sda1"
    std::string options;  // the file system's own options ("rw,vers=4.2,local_lock=none,...")
};

// The mount that holds `path` in a mount table laid out as mountinfo is (the
// last mount of its device, the one in use); nullopt when none does.
std::optional<Mount> mountHolding(const std::filesystem::path& path, std::istream& mountinfo);
// The same from this process's mount table.
std::optional<Mount> mountHolding(const std::filesystem::path& path);

// Where file locks on the mount (flocks, or the engine's record locks) keep
// out the programs of this computer only (NFS mounted with local_lock=flock,
// posix or all, or with nolock): why, as "nfs4 (server:/export) mounted with
// local_lock=flock"; empty where they reach further or nothing says otherwise.
std::string locksHeldOnThisComputerOnly(const Mount& mount);

}  // namespace sql
