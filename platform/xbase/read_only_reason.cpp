/*
 * Builds the sentence telling why a table cannot be changed, headed by its file and folder. A
 * read-only open is told first. Otherwise the system is asked now for write access, so a read-only
 * drive or a missing permission is named with what to do. Any other case falls back to the refusal
 * recorded at open.
 */
#include "platform/xbase/read_only_reason.h"

#include <unistd.h>

#include <cerrno>

namespace xbase {

std::string readOnlyReason(const std::filesystem::path& dbf, bool openedReadOnly, std::string_view writeRefusal) {
    // A bare name such as HOTELS.DBF has no parent path, so "./" is shown; /data/demo/HOTELS.DBF
    // shows "/data/demo/".
    const std::string folder = dbf.has_parent_path() ? dbf.parent_path().string() + "/" : std::string("./");
    const std::string head = dbf.filename().string() + " in the folder " + folder + " cannot be changed: ";
    if (openedReadOnly) return head + "it was opened for reading only here.";
    // Asked now: the file's mode or the drive may have changed since the open.
    if (::access(dbf.c_str(), W_OK) != 0) {
        if (errno == EROFS)
            return head + "the folder is on a read-only drive. Have the drive made writable, or copy the data "
                          "folder to one that is.";
        if (errno == EACCES) return head + "this user may not write the file. Ask for write access to that file.";
    }
    std::string why = head + "the system refused to open it for writing";
    if (!writeRefusal.empty()) why += " (" + std::string(writeRefusal) + ")";
    return why + "; another program may hold it open for reading only. Close it there, then open the table here "
                 "again.";
}

}  // namespace xbase
