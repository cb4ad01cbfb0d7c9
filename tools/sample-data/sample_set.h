#pragma once
// A whole sample installation's data folder: the hotel list (HOTELS.DBF with
// hotels.cdx, optionally LogPath.va1), CALLCODE.DBF, a folder per hotel with
// its download.dat (and its xBase tables for "ADS" hotels), and the SQL
// databases of the "VA1" hotels under databases/, one folder per database
// name, as the query server serves them.
//
//   data/HOTELS.DBF, hotels.cdx, CALLCODE.DBF [, LogPath.va1]
//   data/hotels/<CODE>/          download.dat [, xBase tables]
//   data/databases/<DATABASE>/   NAME.va1 per table
//   [data/corporate-reporting.ini: the [PathMap] of stored folders, see below]
//
// The hotel lists name each folder by its path here, unless the set is stored
// under a Windows folder as real data is ("C:\ORVR\DEMO\hotels\BOS01\"):
// when asked to, or when a path would not fit the 75 characters of DATAPATH.
// The program then finds the folders through the [PathMap] the set writes.
//
// Databases are generated in parallel; the folder is built under a passing
// name, flushed to disk and renamed into place at the end, so it is never left
// half-written, nor by a power cut; a killed run's passing folders are
// removed by the next run (core::RunFolder).

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "reports/frame/schema/schema.h"
#include "tools/sample-data/generator.h"

namespace sample {

enum class FormsMode {
    Mixed,  // hotels alternate VA1 / ADS
    Sql,    // every hotel VA1
    Xbase,  // every hotel ADS
};
// In every form, with three or more VA1 hotels the last two share a database,
// and with three or more ADS hotels the last two share a folder (HOTELS2 holds
// both; with twins their SQL database as well). Generated hotel lists of six
// or more hold two hotels of one name.

struct SetHotel {
    HotelInfo info;
    schema::Dialect dialect = schema::Dialect::Sql;
    std::string database;            // SQL database name (empty when the hotel has none)
    std::filesystem::path folder;    // hotels/<CODE>/, the hotel's DATAPATH
    std::filesystem::path sqlFolder; // databases/<DATABASE>/ (empty when none)
};

struct SetOptions {
    uint64_t seed = 1;
    int hotels = 4;
    Scale scale = Scale::fromRows(200);
    core::Date today;  // null: the real today
    FormsMode forms = FormsMode::Mixed;
    // ADS hotels also get an SQL database with the same facts, for the reports
    // that query every hotel through SQL.
    bool sqlTwins = false;
    int threads = 0;   // 0: one per processor
    // Memory-backed folder where SQL databases are built before they move into
    // place (much faster than syncing each table file to disk); empty: none.
    std::filesystem::path staging = "/dev/shm";
    bool logPath = false;
    // Connection written for VA1 hotels in the hotel lists.
    bool remote = false;
    std::string serverAddress = "127.0.0.1";
    int serverPort = 3000;
    // Hotels to make; empty: generated codes H0001.. and names.
    std::vector<HotelInfo> hotelInfos;
    // Windows folder the hotel lists store the set's folder as ("C:\ORVR\DEMO\");
    // empty: the set's own path, or C:\ORVR\<FOLDER NAME>\ when that is too long.
    std::string storedFolder;
    // Writes FOLDER/corporate-reporting.ini, mapping a stored Windows folder to
    // FOLDER, for copying into a program folder's settings. The demo maps its
    // folders from its own program folder instead.
    bool pathMapFile = true;
};

struct SampleSet {
    std::filesystem::path dataFolder;
    std::vector<SetHotel> hotels;
    double seconds = 0;
    int64_t rows = 0;
    std::string storedFolder;  // empty: the hotel lists hold the paths here
    std::string pathMapIni;    // the settings text that maps storedFolder here; empty when none
    // Written whole, but its name's flush failed: core::notFlushed()'s words; empty once flushed.
    std::string unflushed;
};

// The settings file text whose [PathMap] maps `storedFolder` to `folder` (and
// keeps the default C:\ORVR\ -> ~/ORVR/). A relative `folder` is taken from
// the settings file's folder when the program reads it.
std::string pathMapSettings(const std::string& storedFolder, const std::filesystem::path& folder);

// `folder`, a folder under the set's `root`, as the stored Windows text:
// storedFolder + its place under root ("C:\ORVR\DEMO\databases\BOS01\").
std::string storedFolderText(const std::string& storedFolder, const std::filesystem::path& root,
                             const std::filesystem::path& folder);

// A folder the tool writes into, made when missing. Throws std::runtime_error
// saying what is in the way (a file of that name, a folder the user may not
// write in, naming it) and what to do.
void requireWritableFolder(const std::filesystem::path& folder);
// A folder the tool is to make: nothing of that name may be there (a folder
// or a file, each said as such), and its parent must take it, as above.
void requireNewFolder(const std::filesystem::path& folder);

// Throws std::runtime_error when the folder exists already or cannot be
// written (requireNewFolder), or when writing fails.
SampleSet generateSet(const std::filesystem::path& dataFolder, const SetOptions& options);

// The hotels a set of these options holds, with their folders (nothing written).
std::vector<SetHotel> planSet(const std::filesystem::path& dataFolder, const SetOptions& options);

// "East", "Central", "West" for regions 1..3.
std::string regionName(int region);
inline constexpr int kRegions = 3;

}  // namespace sample
