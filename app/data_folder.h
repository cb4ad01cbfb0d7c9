#pragma once
// Choosing the data folder: a folder counts when it holds "hotels.dbf"; the
// choice applies at once (MyGlobals::DataFolder) and is kept in the first
// record of CRPATH.DBF for the next start.

#include <optional>
#include <string>

namespace app {

// `prog_path` of the first CRPATH.DBF record of the program folder, as stored;
// nullopt when the file is missing. Throws when it or the folder cannot be read.
std::optional<std::string> readStoredDataFolder(const std::string& programFolder);

// The typed folder with a trailing separator ("/" added unless it ends in "/" or "\").
std::string chooserFolderText(const std::string& typed);

// Where the folder chooser opens for the field's text: the folder it names on
// this machine ([PathMap] applied), or the nearest folder above that exists.
std::string chooserStartFolder(const std::string& fieldText);

enum class DataFolderChoice { Stored, PathNotFound };

// Stores the folder (already given its separator): PathNotFound, changing
// nothing, when it holds no "hotels.dbf"; otherwise writes `prog_path` of the
// first CRPATH.DBF record (adding one to an empty table) and then sets
// DataFolder. Throws, changing nothing, when CRPATH.DBF cannot be written or
// the chosen folder cannot be listed (core::FolderUnreadable). `shown`: the
// stored folder as the chooser read it; when another user stored another one
// since, and this choice differs from theirs too, ds::RecordChanged is thrown
// and nothing is stored.
DataFolderChoice storeDataFolder(const std::string& folderText, const std::string& programFolder,
                                 const std::optional<std::string>& shown = std::nullopt);

}  // namespace app
