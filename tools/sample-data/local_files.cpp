/*
 * Writes rows given by column name into a new xBase file or a new SQL table, keeping only the
 * columns the schema marks as part of that form. Both writers use formColumns to fix the column
 * order. They check each row's names against the whole table with checkNames, fill values by name
 * and add the table's index tags only after the rows. writeCallCodes builds the call-code rows
 * from the fixed call-type list and hands them to the xBase writer.
 */
#include "tools/sample-data/local_files.h"

#include <stdexcept>

#include "platform/sql/database.h"
#include "platform/xbase/table.h"
#include "reports/frame/schema/local_tables.h"
#include "tools/sample-data/reference_data.h"

namespace sample {

namespace {

// Keeps the schema's column order. The pointers point into t.columns, so they stay valid only
// while the table outlives the returned vector.
std::vector<const schema::Column*> formColumns(const schema::Table& t, schema::Dialect d) {
    std::vector<const schema::Column*> out;
    for (const schema::Column& c : t.columns)
        if (c.inForm(d)) out.push_back(&c);
    return out;
}

// Names are checked against every column of the table, not only those of one form, so a name of
// the other form passes and is then simply not written. An unknown name throws logic_error after
// the file or table has already been created.
void checkNames(const schema::Table& t, const NamedRow& row) {
    for (const auto& [name, value] : row)
        if (!t.column(name)) throw std::logic_error("Table " + t.name + " has no column " + name);
}

}  // namespace

void writeXbaseRows(const std::filesystem::path& folder, const std::string& fileName, const schema::Table& table,
                    const std::vector<NamedRow>& rows) {
    const auto columns = formColumns(table, schema::Dialect::Xbase);
    std::vector<ds::FieldDef> defs;
    for (const schema::Column* c : columns) defs.push_back(c->fieldDef());
    xbase::Table::create(folder, fileName, defs);
    xbase::Table x(folder.string(), fileName);
    // Exclusive mode is set before open() so it applies to the whole run of appends.
    x.setExclusive(true);
    x.open();
    for (const NamedRow& row : rows) {
        checkNames(table, row);
        x.append();
        // Field index i matches the position in columns because defs was built in that same order.
        for (size_t i = 0; i < columns.size(); ++i) {
            auto it = row.find(columns[i]->name);
            // Missing and null values are skipped, so the field keeps whatever append() gave it.
            if (it != row.end() && !it->second.isNull()) x.setValue(static_cast<int>(i), it->second);
        }
        x.post();
    }
    // Index tags are added only after every row has been posted.
    for (const schema::IndexTag& tag : table.tags) x.addIndex(tag.name, tag.keyExpression);
    x.close();
}

void writeSqlRows(const std::filesystem::path& folder, const std::string& tableName, const schema::Table& table,
                  const std::vector<NamedRow>& rows) {
    // The SQL database is a folder, so it is created first, together with any missing parents.
    std::filesystem::create_directories(folder);
    sql::Database db(folder);
    const auto columns = formColumns(table, schema::Dialect::Sql);
    std::vector<ds::FieldDef> defs;
    std::vector<std::string> names;
    for (const schema::Column* c : columns) {
        defs.push_back(c->fieldDef());
        names.push_back(c->name);
    }
    db.createTable(tableName, defs);
    auto inserter = db.inserter(tableName, names);
    for (const NamedRow& row : rows) {
        checkNames(table, row);
        std::vector<core::Value> values;
        for (const schema::Column* c : columns) {
            auto it = row.find(c->name);
            // Unlike the xBase writer, a missing name becomes an empty Value here, because the
            // inserter takes exactly one value per named column, in order. Null values pass
            // through unchanged.
            values.push_back(it == row.end() ? core::Value() : it->second);
        }
        inserter.add(values);
    }
    // All rows are committed in one step before any index is created.
    inserter.commit();
    for (const schema::IndexTag& tag : table.tags) db.createIndex(tableName, tag.name, {tag.keyExpression});
}

void writeCallCodes(const std::filesystem::path& dataFolder) {
    std::vector<NamedRow> rows;
    // Only code and description go into this file; the points and key codes of the call types are
    // left out.
    for (const CodeRow& c : callTypes()) rows.push_back({{"SALE_CODE", c.code}, {"SALE_DESC", c.description}});
    const schema::Table& t = schema::local::callCodes();
    // The file name comes from the schema's description of the call-code table.
    writeXbaseRows(dataFolder, t.xbaseFile, t, rows);
}

}  // namespace sample
