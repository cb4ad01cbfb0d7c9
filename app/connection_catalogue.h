#pragma once
// The SQL-form local tables: the login's connection catalogue LOGPATHCR in the
// program folder, and SALECODE ("SaleCode.va1") shown beside the call codes.

#include <memory>
#include <string>

#include "platform/sql/table.h"

namespace app {

inline constexpr const char* kConnectionCatalogue = "LOGPATHCR";
inline constexpr const char* kCatalogueOrder = "ALIASNAME";
inline constexpr const char* kSaleCodeTable = "SALECODE";

// LOGPATHCR of the program folder, open in application-name order on its first
// row; the ALIASNAME index is created first when the table lacks it. Throws
// ds::DatasetError when the table is missing or the index cannot be made.
std::unique_ptr<sql::Table> openConnectionCatalogue(const std::string& programFolder);

// Whether the folder holds "SaleCode.va1" (any letter case).
bool saleCodesPresent(const std::string& folder);
// SALECODE of the folder, open in stored order.
std::unique_ptr<sql::Table> openSaleCodes(const std::string& folder);

}  // namespace app
