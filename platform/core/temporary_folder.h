#pragma once
// The folder for the program's temporary files. std::filesystem's own answer
// throws when TMPDIR names a folder that does not exist; the program then
// goes on in the system's folder and says why.

#include <filesystem>
#include <string>

namespace core {

struct TemporaryFolder {
    std::filesystem::path path;  // empty when not even the system's folder can be used
    // Why the folder named by the environment is not used: what is wrong, where
    // the files go instead and what to do. Empty when it is used.
    std::string notice;
};

// The folder std::filesystem::temp_directory_path() names (TMPDIR, TMP, TEMP,
// TEMPDIR or /tmp), or /tmp when that cannot be used. Never throws.
TemporaryFolder temporaryFolder();

}  // namespace core
