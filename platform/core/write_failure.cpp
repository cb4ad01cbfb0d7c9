/*
 * Turns a failed write into a reason and a cause, then into one sentence for the user. fromErrno
 * and cutShortAt choose between a full disk and a file-size limit; cutShortAt decides by comparing
 * the bytes written with the process's RLIMIT_FSIZE soft limit. noRoomLeftIn asks statvfs how much
 * room the folder's file system has left. cannotSaveMessage joins the file, its folder, the reason
 * and the advice that fits the cause.
 */
#include "platform/core/write_failure.h"

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/text.h"

namespace core {

WriteFailure WriteFailure::fromErrno(int err) {
    if (err == ENOSPC || err == EDQUOT) return fullDisk();
    if (err == EFBIG) return fileSizeLimit();
    return {systemReason(err), Cause::Other};
}

WriteFailure WriteFailure::fullDisk() { return {"the disk is full", Cause::FullDisk}; }

WriteFailure WriteFailure::fileSizeLimit() {
    return {"the file is larger than this user may write (a file-size limit)", Cause::FileSizeLimit};
}

WriteFailure WriteFailure::cutShortAt(std::uint64_t bytes) {
    const std::uint64_t limit = fileSizeLimitBytes();
    // A limit of 0 means none could be read or it is unlimited, so a short file then reads as a
    // full disk. With a 1048576-byte limit, 1048576 bytes written reads as the limit and 1048575
    // as a full disk.
    return limit != 0 && bytes >= limit ? fileSizeLimit() : fullDisk();
}

bool noRoomLeftIn(const std::filesystem::path& folder) {
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0) return false;
    // Blocks reserved for root are usable by root only, so root counts f_bfree and every other
    // user counts f_bavail.
    const auto blocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
    // Blocks times fragment size gives bytes; 64 << 10 is 65536. A failed statvfs answers false,
    // so a folder that cannot be queried never reads as full.
    return static_cast<uint64_t>(blocks) * fs.f_frsize < (uint64_t{64} << 10);
}

std::uint64_t fileSizeLimitBytes() {
    struct rlimit limit {};
    // A failed getrlimit and an unlimited soft limit both give 0, the value cutShortAt treats as
    // no limit.
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

std::string cannotSaveMessage(std::string_view what, const std::filesystem::path& file, const WriteFailure& why,
                              const SaveAdvice& advice) {
    // A bare file name has no parent, so its folder is named ".".
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::string text = "Cannot save " + std::string(what) + " " + file.filename().string() + " in the folder " +
                       folder.string() + ": " + why.reason + ". ";
    switch (why.cause) {
        case WriteFailure::Cause::FullDisk:
            text += "Free some space there";
            if (!advice.folderNote.empty()) text += " (" + advice.folderNote + ")";
            break;
        case WriteFailure::Cause::FileSizeLimit:
            // The trailing comma runs on into the shared ending, giving "... or write a smaller
            // file, and try again."
            text += "Ask for the limit to be raised (ulimit -f) or " + advice.smaller + ",";
            break;
        case WriteFailure::Cause::Other:
            text += "Check the folder";
            break;
    }
    return text + " and " + advice.retry + ".";
}

}  // namespace core
