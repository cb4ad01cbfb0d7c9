/*
 * Reads and writes the data folder kept in the first CRPATH.DBF record of the program folder, and
 * derives the folder text and start folder the chooser uses. storeDataFolder checks the new folder
 * for the hotel list before touching the record. It sets MyGlobals::DataFolder only after the post
 * succeeds.
 */
#include "app/data_folder.h"

#include <filesystem>

#include "app/local_files.h"
#include "session/my_globals.h"
#include "session/settings.h"
#include "platform/core/files.h"
#include "platform/xbase/table.h"

namespace app {

std::optional<std::string> readStoredDataFolder(const std::string& programFolder) {
    if (!core::findOptionalNoCase(programFolder, kCrPathTable)) return std::nullopt;
    xbase::Table t(programFolder, kCrPathTable);
    t.setReadOnly(true);
    t.open();
    t.first();
    // recNo 0 after first() means an empty table. That yields an empty string rather than nullopt,
    // which keeps a missing file apart from an empty one.
    return t.recNo() > 0 ? t["prog_path"].asString() : std::string();
}

std::string chooserFolderText(const std::string& typed) {
    return typed.empty() ? std::string("/") : core::withTrailingSeparator(typed);
}

std::string chooserStartFolder(const std::string& fieldText) {
    // Walks up from the mapped path until an existing folder is reached; for example
    // /data/hotels/x with only /data present goes to /data/hotels, then /data. A path ending in a
    // separator has no filename, so two steps are taken at once. Stops at the root, where there is
    // no relative path, or on an empty path.
    std::filesystem::path folder = std::filesystem::path(session::mapStoredPath(fieldText)).lexically_normal();
    std::error_code ec;
    while (!folder.empty() && !std::filesystem::is_directory(folder, ec) && folder.has_relative_path())
        folder = folder.has_filename() ? folder.parent_path() : folder.parent_path().parent_path();
    return folder.string();
}

DataFolderChoice storeDataFolder(const std::string& folderText, const std::string& programFolder,
                                 const std::optional<std::string>& shown) {
    xbase::Table t(programFolder, kCrPathTable);
    t.open();
    const std::string local = session::mapStoredPath(folderText);
    // Checked before any record is touched, so PathNotFound leaves CRPATH.DBF unchanged.
    if (!core::findOptionalNoCase(local, kHotelsTable)) return DataFolderChoice::PathNotFound;
    t.first();
    // With the folder the chooser read, the record is edited with prog_path set to that value as
    // read. The table can then compare it with what is stored now.
    if (t.recNo() > 0 && shown) {
        std::vector<core::Value> read;
        for (int i = 0; i < t.fieldCount(); ++i) read.push_back(t.value(i));
        read[size_t(t.fieldByName("prog_path").index())] = core::Value(*shown);
        t.edit(std::move(read));
    } else if (t.recNo() > 0) {
        t.edit();
    } else {
        t.append();
    }
    try {
        t["prog_path"].setValue(folderText);
        t.post();
    } catch (...) {
        t.cancel();
        throw;
    }
    MyGlobals::DataFolder = local;
    return DataFolderChoice::Stored;
}

}  // namespace app
