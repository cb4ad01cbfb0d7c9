#include "app/local_files.h"

#include <stdexcept>

#include "session/settings.h"
#include "platform/core/files.h"
#include "platform/core/shared_files.h"
#include "platform/core/text.h"
#include "platform/xbase/table.h"

namespace fs = std::filesystem;

namespace app {
namespace {

std::string& programFolderState() {
    static std::string folder = core::withTrailingSeparator(fs::current_path().string());
    return folder;
}

// A local table opened for reading only, so start-up never locks it.
void openForReading(xbase::Table& t) {
    t.setReadOnly(true);
    t.open();
    t.first();
}

}  // namespace

const std::string& programFolder() { return programFolderState(); }
void setProgramFolder(std::string folder) { programFolderState() = core::withTrailingSeparator(folder); }

bool adminMarkerPresent(const fs::path& folder) {
    const fs::path dir = folder.empty() ? fs::path(".") : folder;
    std::error_code ec;
    if (fs::is_regular_file(dir / kAdminMarker, ec)) return true;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (core::equalsNoCase(entry.path().filename().string(), kAdminMarker) && entry.is_regular_file(ec))
            return true;
    // A folder that cannot be listed may hold the marker in another letter case.
    if (auto why = core::folderReadError(dir); !why.empty()) throw core::FolderUnreadable(dir.string(), why);
    return false;
}

std::string readDataFolder(const std::string& folder) {
    const std::string fallback = core::withTrailingSeparator(folder);
    if (!core::findOptionalNoCase(folder, kCrPathTable)) return fallback;
    xbase::Table t(folder, kCrPathTable);
    openForReading(t);
    std::string stored = t.eof() ? std::string() : t["prog_path"].asString();
    return stored.empty() ? fallback : session::mapStoredPath(stored);
}

std::vector<MyGlobals::RegionEntry> readRegions(const std::string& folder) {
    std::vector<MyGlobals::RegionEntry> regions;
    if (!core::findOptionalNoCase(folder, kRegionsTable)) return regions;
    xbase::Table t(folder, kRegionsTable);
    openForReading(t);
    const int region = t.fieldByName("region").index();
    const int description = t.fieldByName("regiondesc").index();
    for (; !t.eof(); t.next())
        regions.push_back({t.value(region).toString(), t.value(description).toString()});
    return regions;
}

std::string readDownloadLine(const std::string& hotelDataPath) {
    const fs::path named(session::mapStoredPath(hotelDataPath + kDownloadFile));
    auto found = core::findOptionalNoCase(named.parent_path(), named.filename().string());
    if (!found) return {};
    // Read as the plain file it is and no further than a line: any member may
    // put a link, a pipe or a file of any size there.
    std::string line;
    try {
        line = core::readPlainFileStart(*found, kDownloadLineBound);
    } catch (const std::exception&) {
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(*found, ec))) return {};  // gone since it was found
        throw;
    }
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return core::cp1252ToUtf8(line);
}

}  // namespace app
