#pragma once
// Reads a written .xlsx back and checks that every part is whole. The library
// assembles each part in a scratch file and never checks those writes, so a
// part cut short (a full disk) would be packed as if it were complete.

#include <filesystem>
#include <optional>
#include <string>

namespace wb {

// What is wrong with the package (a part cut short, a damaged entry), or
// nullopt when every part inflates to its recorded size and checksum and every
// XML part ends with its root element's end tag.
std::optional<std::string> packageDefect(const std::filesystem::path& file);

}  // namespace wb
