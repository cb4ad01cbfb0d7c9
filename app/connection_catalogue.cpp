/*
 * Opens the two SQL-form tables, each on its first row. The catalogue first gets its ALIASNAME
 * index if that is missing, then opens in that order.
 */
#include "app/connection_catalogue.h"

#include "app/local_files.h"
#include "platform/core/files.h"
#include "platform/core/text.h"

namespace app {

std::unique_ptr<sql::Table> openConnectionCatalogue(const std::string& programFolder) {
    auto table = std::make_unique<sql::Table>(programFolder, kConnectionCatalogue);
    bool indexed = false;
    // Compared without letter case, so an index stored as "aliasname" counts and no second one is
    // created.
    for (const auto& index : table->indexDefs())
        if (core::equalsNoCase(index.name, kCatalogueOrder)) indexed = true;
    if (!indexed) {
        // The index is made through a separate database handle before the table opens, so the
        // ordered open below finds it.
        sql::Database db(programFolder);
        db.createIndex(kConnectionCatalogue, kCatalogueOrder, {kCatalogueOrder});
    }
    table->setIndexName(kCatalogueOrder);
    table->open();
    table->first();
    return table;
}

bool saleCodesPresent(const std::string& folder) { return core::existsNoCase(folder, kSaleCodeFile); }

std::unique_ptr<sql::Table> openSaleCodes(const std::string& folder) {
    auto table = std::make_unique<sql::Table>(folder, kSaleCodeTable);
    table->open();
    table->first();
    return table;
}

}  // namespace app
