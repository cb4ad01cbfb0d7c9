#pragma once
// Rebuilding the hotel list's index "hotels.cdx": the tags LOCCODE, LOCNAME
// and REGION (REGION+ORDER), each ascending and not unique.

#include <string>

namespace app {

// Opens HOTELS.DBF of the folder exclusively first; only then are the three
// tags rebuilt from the records (a missing index file is created; each write
// replaces the file whole, never half-written). Throws, leaving the old index
// file untouched, when the table is open elsewhere or cannot be read.
void rebuildHotelsIndex(const std::string& dataFolder);

}  // namespace app
