/*
 * Builds the sentence explaining why a table's file could not be removed. It tries, in order: the
 * sticky-folder list from whoMayReplaceAll, a permission error naming the folder's owner, a
 * read-only drive, and finally the system's reason for `err`.
 */
#include "platform/sql/removal_refusal.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "platform/core/file_in_the_way.h"
#include "platform/core/text.h"

namespace sql {

std::string tableRemovalRefusal(const std::filesystem::path& file, const std::string& database, int err) {
    const std::string name = file.filename().string();
    const std::string ask = ": ask one of them to drop the table";
    // A sticky-folder answer wins whatever `err` is.
    if (const auto who = core::whoMayReplaceAll({file}))
        return "the folder of " + database + " is sticky, so only " + *who + ", may remove its file " + name + ask;
    struct stat dir {};
    // If stat on the folder fails, a permission error falls through to the read-only or general
    // text.
    if ((err == EACCES || err == EPERM) && ::stat(file.parent_path().c_str(), &dir) == 0) {
        std::string who = core::userName(dir.st_uid) + ", who owns the folder";
        // The group is named only when the folder is group-writable.
        if (dir.st_mode & S_IWGRP) who += ", and the members of " + core::groupName(dir.st_gid);
        return "this user may not remove files in the folder of " + database + " (only " + who +
               ", may remove its file " + name + ")" + ask;
    }
    if (err == EROFS) return "the drive that holds " + database + " is mounted read-only";
    return "its file " + name + " cannot be removed (" + core::systemReason(err) + ")";
}

}  // namespace sql
