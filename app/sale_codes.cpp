/*
 * Finds the sale-code file in a folder, in any letter case, and opens its SALECODE table on the
 * first record for the read-only grid.
 */
#include "app/sale_codes.h"

#include "app/local_files.h"
#include "platform/core/files.h"

namespace app {

bool saleCodesPresent(const std::string& folder) { return core::findOptionalNoCase(folder, kSaleCodeFile).has_value(); }

std::unique_ptr<sql::Table> openSaleCodes(const std::string& folder) {
    auto table = std::make_unique<sql::Table>(folder, kSaleCodeTable);
    table->open();
    table->first();
    return table;
}

}  // namespace app
