#include "app/sale_codes.h"

#include "app/local_files.h"
#include "platform/core/files.h"

namespace app {

bool saleCodesPresent(const std::string& folder) { return core::existsNoCase(folder, kSaleCodeFile); }

std::unique_ptr<sql::Table> openSaleCodes(const std::string& folder) {
    auto table = std::make_unique<sql::Table>(folder, kSaleCodeTable);
    table->open();
    table->first();
    return table;
}

}  // namespace app
