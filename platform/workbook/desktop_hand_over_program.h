#pragma once
// The desktop's program for a kind of file, from its desktop entry, and the
// command that opens a file in it as a new, untitled document where the
// program can: saving such a document asks where, so the user's work never
// lands in the workbook folder of the run.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace wb {

// The words of a desktop entry's Exec line (of its [Desktop Entry] group),
// quoting undone and field codes (%U, %f, ...) left out; empty when the entry
// cannot be found or has no Exec line. `desktopId` is what `xdg-mime query
// default` answers ("libreoffice-calc.desktop"); entries are looked for in
// $XDG_DATA_HOME/applications and then each of $XDG_DATA_DIRS/applications.
std::vector<std::string> desktopEntryCommand(const std::string& desktopId);

// Splits an Exec value into its words (double quotes and their escapes undone)
// and leaves out the field codes.
std::vector<std::string> execWords(const std::string& exec);

// The command that opens `file` as a new, untitled document with the program
// of `desktopId`, when that program is known to offer it (the LibreOffice
// suite: as a template); nullopt otherwise.
std::optional<std::vector<std::string>> newDocumentCommand(const std::string& desktopId,
                                                           const std::filesystem::path& file);

// What a descriptor gives up to its end (a pipe, a file), or up to an error.
std::string readToEnd(int fd);

}  // namespace wb
