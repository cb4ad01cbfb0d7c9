#pragma once
// Writes the local catalogue tables of a data folder as the program stores them.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/core/value.h"

namespace reports::testing {

using Row = std::map<std::string, core::Value>;  // column -> value; missing columns stay empty

// "HOTELS.DBF" with "hotels.cdx" (tags LOCCODE, LOCNAME, REGION).
void writeHotelsDbf(const std::filesystem::path& folder, const std::vector<Row>& rows);
// "CALLCODE.DBF".
void writeCallCodeDbf(const std::filesystem::path& folder, const std::vector<Row>& rows);
// "LogPath.va1" (table LOGPATH).
void writeLogPath(const std::filesystem::path& folder, const std::vector<Row>& rows);

}  // namespace reports::testing
