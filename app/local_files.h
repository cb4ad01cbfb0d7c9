#pragma once
// The program's local configuration tables and files, and the folders they live
// in. The program folder is the folder the program runs in (its working
// folder): it holds the marker file "admin", "CRPATH.DBF", "REGIONS.DBF", the
// connection catalogue and the settings file. Names are found whatever their
// letter case. Their columns are described in reports/frame/schema/local_tables.h.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "session/my_globals.h"

namespace app {

inline constexpr const char* kAdminMarker = "admin";
inline constexpr const char* kCrPathTable = "CRPATH.DBF";
inline constexpr const char* kRegionsTable = "REGIONS.DBF";
inline constexpr const char* kHotelsTable = "HOTELS.DBF";
inline constexpr const char* kHotelsIndex = "hotels.cdx";
inline constexpr const char* kCallCodeTable = "CALLCODE.DBF";
inline constexpr const char* kSaleCodeFile = "SaleCode.va1";
inline constexpr const char* kDownloadFile = "download.dat";

// The program folder with a trailing "/": the working folder when first asked,
// unless set (tests, or a start-up that changes folder).
const std::string& programFolder();
void setProgramFolder(std::string folder);

// Whether the folder holds a regular file named "admin" (a folder of that name
// does not count). Its content is never read. A folder that cannot be listed
// throws core::FolderUnreadable unless the marker is there under that name.
bool adminMarkerPresent(const std::filesystem::path& folder);

// The data folder: `prog_path` of the first record of CRPATH.DBF in the folder,
// through the [PathMap] settings; the folder itself (with "/") when the file is
// missing, has no record or an empty `prog_path`. Throws when the table cannot
// be read, or the folder cannot be listed (core::FolderUnreadable): a file
// counts as missing only where the folder shows it is.
std::string readDataFolder(const std::string& folder);

// REGIONS.DBF of the folder in table order; empty when the file is missing.
// Throws when the table or the folder cannot be read.
std::vector<MyGlobals::RegionEntry> readRegions(const std::string& folder);

// The first line of "download.dat" in a hotel's data folder (the stored text,
// joined as it stands), at most its first kDownloadLineBound bytes; "" when
// there is no such file. Throws, in words naming the file, when something
// else than a plain file stands there (a link, a pipe, a folder), the file
// cannot be read, or the folder cannot be listed.
inline constexpr std::size_t kDownloadLineBound = 4096;
std::string readDownloadLine(const std::string& hotelDataPath);

}  // namespace app
