#include "platform/core/write_failure.h"

#include <cctype>
#include <cerrno>
#include <system_error>

namespace core {

WriteFailure WriteFailure::fromErrno(int err) {
    if (err == ENOSPC || err == EDQUOT || err == EFBIG) return fullDisk();
    std::string reason = std::generic_category().message(err);
    if (!reason.empty()) reason[0] = char(std::tolower(static_cast<unsigned char>(reason[0])));
    return {reason, false};
}

WriteFailure WriteFailure::fullDisk() { return {"the disk is full", true}; }

std::string cannotSaveMessage(std::string_view what, const std::filesystem::path& file, const WriteFailure& why,
                              const SaveAdvice& advice) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::string text = "Cannot save " + std::string(what) + " " + file.filename().string() + " in the folder " +
                       folder.string() + ": " + why.reason + ". ";
    if (why.diskFull) {
        text += "Free some space there";
        if (!advice.folderNote.empty()) text += " (" + advice.folderNote + ")";
    } else {
        text += "Check the folder";
    }
    return text + " and " + advice.retry + ".";
}

}  // namespace core
