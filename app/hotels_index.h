#pragma once
// Rebuilding the hotel list's index "hotels.cdx": the tags LOCCODE, LOCNAME
// and REGION (REGION+ORDER), each ascending and not unique.

#include <string>

namespace app {

// Opens HOTELS.DBF of the folder exclusively without reading its index, so a
// damaged or truncated "hotels.cdx" is no obstacle; builds a new index holding
// only the three tags beside it and renames it over the old file. Throws,
// leaving the old index file untouched, when the table is open elsewhere or
// cannot be read.
void rebuildHotelsIndex(const std::string& dataFolder);

}  // namespace app
