/*
 * Writes the local catalogue tables into a folder in their stored formats. The hotel and call-code
 * tables become xBase files carrying the index tags their schema lists, and the log-path table
 * goes into the SQL database as LOGPATH. Columns come from the schema definitions, so a row names
 * only the columns it sets.
 */
#include "reports/frame/tests/local_files.h"

#include "platform/sql/database.h"
#include "platform/xbase/table.h"
#include "reports/frame/schema/local_tables.h"

namespace reports::testing {

namespace {

// Each row is appended, its named fields are set, and it is posted. Columns the row does not name
// keep whatever append gave them.
void fill(ds::Dataset& t, const std::vector<Row>& rows) {
    for (const auto& row : rows) {
        t.append();
        for (const auto& [column, value] : row) t.fieldByName(column).setValue(value);
        t.post();
    }
}

void writeDbf(const std::filesystem::path& folder, const schema::Table& def, const std::vector<Row>& rows) {
    // The file is created from the schema's xBase field definitions, then reopened exclusively,
    // and its index tags are added before any row is written.
    xbase::Table::create(folder, def.xbaseFile, def.fieldDefs(schema::Dialect::Xbase));
    xbase::Table t(folder.string() + "/", def.xbaseFile);
    t.setExclusive(true);
    t.open();
    for (const auto& tag : def.tags) t.addIndex(tag.name, tag.keyExpression);
    fill(t, rows);
    t.close();
}

}  // namespace

void writeHotelsDbf(const std::filesystem::path& folder, const std::vector<Row>& rows) {
    writeDbf(folder, schema::local::hotels(), rows);
}

void writeCallCodeDbf(const std::filesystem::path& folder, const std::vector<Row>& rows) {
    writeDbf(folder, schema::local::callCodes(), rows);
}

void writeLogPath(const std::filesystem::path& folder, const std::vector<Row>& rows) {
    const schema::Table& def = schema::local::logPath();
    sql::Database db(folder);
    db.createTable("LOGPATH", def.fieldDefs(schema::Dialect::Sql));
    std::vector<std::string> names;
    for (const auto& c : def.columns) names.push_back(c.name);
    auto ins = db.inserter("LOGPATH", names);
    for (const auto& row : rows) {
        std::vector<core::Value> values;
        for (const auto& n : names) {
            auto it = row.find(n);
            // A column missing from the row gets an empty core::Value, so each insert carries one
            // value per schema column, in schema order.
            values.push_back(it == row.end() ? core::Value() : it->second);
        }
        ins.add(values);
    }
    // All rows are committed together once every row has been added.
    ins.commit();
}

}  // namespace reports::testing
