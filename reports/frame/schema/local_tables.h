#pragma once
// The program's own small tables, kept beside the program and in the data
// folder (not in a hotel database): the data-folder pointer, the regions, the
// login's connection catalogue, the two hotel lists and the call codes.
// Same description as the hotel tables; a table with an SQL form is a
// NAME.va1 file, one with an xBase form a DBF (with its .cdx when it has tags).

#include <string_view>
#include <vector>

#include "reports/frame/schema/schema.h"

namespace schema::local {

// "CRPATH.DBF", program folder: PROG_PATH, the data folder (first record).
const Table& crPath();
// "REGIONS.DBF", program folder: REGION, REGIONDESC, in region order.
const Table& regions();
// LOGPATHCR (SQL form, program folder): the login's connection catalogue,
// with its index ALIASNAME on ALIASNAME (kept in `tags`).
const Table& logPathCr();
// "HOTELS.DBF" with "hotels.cdx", data folder: the xBase hotel list.
const Table& hotels();
// "LogPath.va1" (SQL form, data folder): the hotel catalogue with connections.
const Table& logPath();
// "CALLCODE.DBF", data folder: SALE_CODE, SALE_DESC.
const Table& callCodes();
// "mastacct.DBF" with tags ACCT_NAME and LOCCODE, in the folder the settings
// name (default the data folder): the consolidated accounts of the xBase hotels.
const Table& masterAccounts();

const std::vector<Table>& localTables();
// Case-insensitive by table or file name; nullptr when unknown.
const Table* findLocalTable(std::string_view name);

}  // namespace schema::local
