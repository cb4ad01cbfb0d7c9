#pragma once
// Hotel tables written for tests from rows given by column name, through the
// sample-data writers, in either dialect: an SQL database folder or a folder
// of xBase files.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/core/value.h"
#include "reports/frame/schema/schema.h"
#include "tools/sample-data/sink.h"

namespace reports::testing {

using Row = std::map<std::string, core::Value>;  // column -> value; missing columns stay empty

// One table's rows in the table's column order; a column the table lacks
// throws std::logic_error naming both.
void writeTable(sample::TableSink& sink, const std::string& table, const std::vector<Row>& rows);

// A database in `folder`: `write` puts the tables into the sink, then it is
// finished. An SQL database is built in `staging` when one is given (much
// faster than syncing each file) and moved into place.
void writeDatabase(const std::filesystem::path& folder, schema::Dialect d, const std::filesystem::path& staging,
                   const std::function<void(sample::TableSink&)>& write);

}  // namespace reports::testing
