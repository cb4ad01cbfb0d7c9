/*
 * Rebuilds the hotel list's index tags from scratch, through an exclusive open that skips the
 * existing index file, then closes the table.
 */
#include "app/hotels_index.h"

#include "app/local_files.h"
#include "platform/xbase/table.h"

namespace app {

void rebuildHotelsIndex(const std::string& dataFolder) {
    xbase::Table table(dataFolder, kHotelsTable);
    table.setExclusive(true);
    table.setWithoutIndex(true);
    table.open();
    table.replaceIndex({{"LOCCODE", "LOCCODE", {}}, {"LOCNAME", "LOCNAME", {}}, {"REGION", "REGION+ORDER", {}}});
    table.close();
}

}  // namespace app
