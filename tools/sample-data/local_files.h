#pragma once
// The program's small local tables, written from the schema's descriptions:
// the hotel lists and call codes of a data folder, and the program folder's
// data-folder pointer, regions and connection catalogue.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/core/value.h"
#include "reports/frame/schema/schema.h"

namespace sample {

// One row by column name; columns not named stay empty.
using NamedRow = std::map<std::string, core::Value>;

// Creates `fileName` in `folder` from the table's xBase columns, with its index tags.
void writeXbaseRows(const std::filesystem::path& folder, const std::string& fileName, const schema::Table& table,
                    const std::vector<NamedRow>& rows);
// Creates the table `tableName` (a NAME.va1 file) in the SQL database `folder`,
// with the table's indexes.
void writeSqlRows(const std::filesystem::path& folder, const std::string& tableName, const schema::Table& table,
                  const std::vector<NamedRow>& rows);

// "CALLCODE.DBF" with every call type of the generated data.
void writeCallCodes(const std::filesystem::path& dataFolder);

}  // namespace sample
