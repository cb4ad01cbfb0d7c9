#pragma once
// One wording for a file that could not be saved, whichever layer writes it:
// what failed, the file, its folder, the reason and what to do, as in
//   Cannot save the workbook Book1.xlsx in the folder /data/out: the disk is
//   full. Free some space there and run the report again.

#include <filesystem>
#include <string>
#include <string_view>

namespace core {

struct WriteFailure {
    std::string reason;  // lower case, no full stop: "the disk is full", "permission denied"
    bool diskFull = false;

    // From a system error number. A quota or a file-size limit leaves no room
    // for the file just as a full disk does, so they read alike.
    static WriteFailure fromErrno(int err);
    static WriteFailure fullDisk();
};

// What the message asks the user to do once the cause is mended.
struct SaveAdvice {
    std::string retry = "try again";
    // Said of the folder when the disk is full, e.g. why the program writes there.
    std::string folderNote;
};

std::string cannotSaveMessage(std::string_view what, const std::filesystem::path& file, const WriteFailure& why,
                              const SaveAdvice& advice = {});

}  // namespace core
