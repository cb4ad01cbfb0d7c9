/*
 * Makes a 0600 file in a 0700 "<base>.private" folder and records its bytes and stat. changed()
 * compares the live file against that record, and the destructor removes the folder.
 */
#include "platform/core/testing/private_file.h"

#include <sys/stat.h>

#include <iterator>
#include <system_error>

#include "platform/core/files.h"

namespace fs = std::filesystem;

namespace core::testing {

PrivateFile::PrivateFile(const fs::path& base, std::string text)
    : folder(base.string() + ".private"), file(folder / "notes.txt"), bytes(std::move(text)) {
    // The chmod calls follow creation, so the process umask does not decide the final modes.
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0700);
    (void)writeFileAtomically(file, bytes);
    ::chmod(file.c_str(), 0600);
    ::stat(file.c_str(), &before);
}

PrivateFile::~PrivateFile() {
    std::error_code ec;
    fs::remove_all(folder, ec);
}

std::string PrivateFile::changed() const {
    struct stat now {};
    // lstat is used, so a file replaced by a symlink or any non-regular entry counts as gone,
    // whatever it leads to.
    if (::lstat(file.c_str(), &now) != 0 || !S_ISREG(now.st_mode)) return "it is gone";
    std::string what;
    if ((now.st_mode & 07777) != (before.st_mode & 07777)) what += "its modes were changed; ";
    if (now.st_gid != before.st_gid) what += "its group was changed; ";
    if (readFile(file) != bytes) what += "it was written; ";
    // The folder held only the file, so any other entry count means something was made beside it.
    if (std::distance(fs::directory_iterator(folder), fs::directory_iterator()) != 1) what += "a file was made beside it; ";
    return what;
}

}  // namespace core::testing
