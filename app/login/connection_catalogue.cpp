/*
 * Opens the program folder's LOGPATHCR catalogue for the login grid. It fails with start-up advice
 * when the file is absent and creates the ALIASNAME index the first time it is needed.
 */
#include "app/login/connection_catalogue.h"

#include "platform/core/files.h"
#include "platform/core/text.h"
#include "platform/sql/database.h"
#include "platform/sql/table.h"

namespace login {

std::unique_ptr<ds::Dataset> openConnectionCatalogue(const std::filesystem::path& programFolder) {
    if (!core::findOptionalNoCase(programFolder, kCatalogueFile))
        throw CatalogueMissing(
            std::string("The connection catalogue ") + kCatalogueFile + " is not in " + programFolder.string() +
            ", the folder the program was started in, where it looks for its catalogue, settings and local tables. "
            "Start the program from its program folder (change to that folder first; scripts/run starts the demo "
            "in demo/program).");
    auto table = std::make_unique<sql::Table>(programFolder, kCatalogueTable);
    bool indexed = false;
    // Index names are compared upper-cased, so an index stored as "aliasname" counts as present
    // and no second one is created.
    for (const auto& index : table->indexDefs())
        if (core::toUpper(index.name) == kCatalogueIndex) indexed = true;
    if (!indexed) sql::Database(programFolder).execute("Create Index ALIASNAME on LOGPATHCR (ALIASNAME)");
    // Set before open() so the rows arrive in application-name order.
    table->setIndexName(kCatalogueIndex);
    table->open();
    table->first();
    return table;
}

}  // namespace login
