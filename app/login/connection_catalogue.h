#pragma once
// The connection catalogue LOGPATHCR of the program folder, opened in
// application-name order for the login grid.

#include <filesystem>
#include <memory>

#include "platform/dataset/dataset.h"

namespace login {

inline constexpr const char* kCatalogueTable = "LOGPATHCR";
inline constexpr const char* kCatalogueIndex = "ALIASNAME";

// Creates the ALIASNAME index when the table lacks it, then opens the table in
// that order on its first row. Throws ds::DatasetError (the table missing, the
// index refused) with the engine's message.
std::unique_ptr<ds::Dataset> openConnectionCatalogue(const std::filesystem::path& programFolder);

}  // namespace login
