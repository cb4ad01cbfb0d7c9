#pragma once
// The connection catalogue LOGPATHCR of the program folder, opened in
// application-name order for the login grid.

#include <filesystem>
#include <memory>

#include "platform/dataset/dataset.h"

namespace login {

inline constexpr const char* kCatalogueTable = "LOGPATHCR";
inline constexpr const char* kCatalogueFile = "LOGPATHCR.va1";
inline constexpr const char* kCatalogueIndex = "ALIASNAME";

// The program folder holds no catalogue: the program was started elsewhere.
// The message names the folder looked in and how to start the program.
class CatalogueMissing : public ds::DatasetError {
public:
    using ds::DatasetError::DatasetError;
};

// Creates the ALIASNAME index when the table lacks it, then opens the table in
// that order on its first row. Throws CatalogueMissing, core::FolderUnreadable
// for a folder that cannot be listed, or ds::DatasetError (the index refused,
// a damaged table) with the engine's message.
std::unique_ptr<ds::Dataset> openConnectionCatalogue(const std::filesystem::path& programFolder);

}  // namespace login
