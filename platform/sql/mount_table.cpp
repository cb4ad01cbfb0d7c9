/*
 * Finds the mount that holds a path by matching the path's device number, written as major:minor,
 * against each line of the mount table. The last matching line wins, and its type, source and
 * options are read from after the "-" separator. A mount's locks are counted as local only when it
 * is NFS and one of its options says so.
 */
#include "platform/sql/mount_table.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>

namespace sql {
namespace fs = std::filesystem;

std::optional<Mount> mountHolding(const fs::path& path, std::istream& mountinfo) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // "ID PARENT MAJOR:MINOR ROOT MOUNT OPTIONS... - TYPE SOURCE SUPER-OPTIONS".
    const std::string device = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    std::optional<Mount> found;
    for (std::string line; std::getline(mountinfo, line);) {
        std::istringstream fields(line);
        std::string id, parent, numbers, word;
        // The third field is the device number, compared here as text.
        if (!(fields >> id >> parent >> numbers) || numbers != device) continue;
        // The optional fields vary in number, so words are skipped up to the "-" separator.
        while (fields >> word && word != "-") {
        }
        Mount mount;
        if (fields >> mount.type) {
            fields >> mount.source >> mount.options;
            // A later line for the same device overrides an earlier one.
            found = std::move(mount);
        }
    }
    return found;
}

std::optional<Mount> mountHolding(const fs::path& path) {
    std::ifstream mountinfo("/proc/self/mountinfo");
    return mountHolding(path, mountinfo);
}

std::string locksHeldOnThisComputerOnly(const Mount& mount) {
    if (mount.type != "nfs" && mount.type != "nfs4") return {};
    std::istringstream options(mount.options);
    for (std::string option; std::getline(options, option, ',');)
        if (option == "local_lock=flock" || option == "local_lock=posix" || option == "local_lock=all" ||
            option == "nolock")
            return mount.type + " (" + mount.source + ") mounted with " + option;
    return {};
}

}  // namespace sql
