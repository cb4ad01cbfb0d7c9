#pragma once
// SALECODE, the hotel databases' call-type table, kept as "SaleCode.va1" (SQL
// form): shown read-only beside the call codes when the data folder holds it.

#include <memory>
#include <string>

#include "platform/sql/table.h"

namespace app {

inline constexpr const char* kSaleCodeTable = "SALECODE";

// Whether the folder holds "SaleCode.va1" (any letter case); a folder that
// cannot be listed throws core::FolderUnreadable.
bool saleCodesPresent(const std::string& folder);
// SALECODE of the folder, open in stored order. Throws ds::DatasetError.
std::unique_ptr<sql::Table> openSaleCodes(const std::string& folder);

}  // namespace app
