#pragma once
// Another member's private file (0600, in a 0700 folder of its own), which a
// link or second name planted in a shared folder would lead the program to:
// its bytes, modes and group, to show they stay as they were.

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace core::testing {

struct PrivateFile {
    std::filesystem::path folder, file;
    std::string bytes;
    struct stat before {};

    // Made beside `base` ("<base>.private/notes.txt").
    explicit PrivateFile(const std::filesystem::path& base, std::string text = "private notes, not a table\n");
    ~PrivateFile();
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;

    // "" when its bytes, modes and group are as they were and nothing was
    // made beside it; else what changed.
    std::string changed() const;
};

}  // namespace core::testing
