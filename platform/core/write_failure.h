#pragma once
// One wording for a file that could not be saved, whichever layer writes it:
// what failed, the file, its folder, the reason and what to do, as in
//   Cannot save the workbook Book1.xlsx in the folder /data/out: the disk is
//   full. Free some space there and run the report again.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace core {

struct WriteFailure {
    enum class Cause {
        Other,
        // No room left: a full disk or a used-up quota; freeing space helps.
        FullDisk,
        // The file outgrew what this user may write (ulimit -f); space does not help.
        FileSizeLimit,
    };
    std::string reason;  // lower case, no full stop: "the disk is full", "permission denied"
    Cause cause = Cause::Other;

    // From a system error number: ENOSPC and EDQUOT read as a full disk, EFBIG as a file-size limit.
    static WriteFailure fromErrno(int err);
    static WriteFailure fullDisk();
    static WriteFailure fileSizeLimit();
    // A file cut short at `bytes` ran out of room: at this process's file-size
    // limit when it holds exactly what the limit allows (or more), else on a full disk.
    static WriteFailure cutShortAt(std::uint64_t bytes);
};

// Whether the file system holding `folder` has next to no room left (under 64 KB
// for this user): what a write there that failed for an unnamed reason met.
bool noRoomLeftIn(const std::filesystem::path& folder);

// The largest file this process may write (RLIMIT_FSIZE), or nothing when unlimited.
std::uint64_t fileSizeLimitBytes();

// What the message asks the user to do once the cause is mended.
struct SaveAdvice {
    std::string retry = "try again";
    // Said of the folder when the disk is full, e.g. why the program writes there.
    std::string folderNote;
    // How to write less when the file outgrew a file-size limit.
    std::string smaller = "write a smaller file";
};

std::string cannotSaveMessage(std::string_view what, const std::filesystem::path& file, const WriteFailure& why,
                              const SaveAdvice& advice = {});

}  // namespace core
