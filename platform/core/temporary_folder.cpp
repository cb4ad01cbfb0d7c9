/*
 * Finds the folder for temporary files: the library's answer where it has one, otherwise /tmp,
 * with a notice that names the first environment variable set, what is wrong with it and how to
 * mend it. Where /tmp is not a folder either, the path is empty and the notice says so.
 */
#include "platform/core/temporary_folder.h"

#include <cstdlib>
#include <system_error>

#include "platform/core/write_failure.h"

namespace fs = std::filesystem;

namespace core {

TemporaryFolder temporaryFolder() {
    std::error_code ec;
    fs::path path = fs::temp_directory_path(ec);
    // With an error code the library call reports failure through `ec` instead of throwing.
    if (!ec) return {std::move(path), {}};

    // The variables in the order the library reads them: the first one set is to blame.
    std::string named = "The temporary folder";
    std::string variable;
    for (const char* v : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        if (const char* value = std::getenv(v)) {
            variable = v;
            named = variable + " names the folder \"" + value + "\", which";
            break;
        }
    }
    const std::string why = named + " cannot be used (" + WriteFailure::fromErrno(ec.value()).reason + ")";
    // No advice when no variable is set, since then there is nothing for the user to change.
    const std::string fix = variable.empty() ? "" : " Set " + variable + " to an existing folder, or unset it.";
    const fs::path system = "/tmp";
    if (!fs::is_directory(system, ec))
        return {{}, why + ", and neither can " + system.string() + ": temporary files cannot be written." + fix};
    return {system, why + ": temporary files go to " + system.string() + " instead." + fix};
}

}  // namespace core
