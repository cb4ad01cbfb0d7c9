#pragma once
// Reads a written .xlsx back and checks that every part is whole. The library
// assembles each part in a scratch file and never checks those writes, so a
// part cut short (a full disk) would be packed as if it were complete.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/core/write_failure.h"

namespace wb {

struct PackageDefect {
    std::string what;  // lower case: "the part xl/styles.xml is cut short"
    int error = 0;     // the system's error number when the file could not be read
    bool cutShort = false;  // a part ends before its root element closes
    std::uint64_t partBytes = 0;  // of a part cut short: what it holds, unpacked
};

// What is wrong with the package (a part cut short, a damaged entry, a file
// that cannot be read), or nullopt when every part inflates to its recorded
// size and checksum and every XML part ends with its root element's end tag.
std::optional<PackageDefect> packageDefect(const std::filesystem::path& file);

// The reason a save gives for a defect its read-back found. Only an unchecked
// scratch write that ran out of room leaves a part cut short with a sound
// checksum: that reads as the file-size limit when the part holds all the
// limit allows, else as a full disk; a read that fails says the system's
// reason, and any other damage says what is wrong.
core::WriteFailure readBackFailure(const PackageDefect& defect);

}  // namespace wb
