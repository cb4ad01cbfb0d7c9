/*
 * Writes a test hotel's database in the chosen dialect: first a HOTELS2 row naming the hotel, then
 * the given tables, and finally an entry in the hotel list. When SALECALL columns are to be left
 * out, that table is skipped in the normal write. It is then created on its own in the SQL folder
 * through the database API, with only the remaining columns.
 */
#include "reports/calls/tests/list_fixture.h"

#include "platform/sql/database.h"

namespace reports::calls::testing {

namespace {

// SALECALL without some of its columns, straight into the database folder.
void writeNarrowCallTable(const fs::path& folder, const std::vector<Row>& rows, const std::set<std::string>& without) {
    // Keeps the schema's SQL field order and drops the named columns. `defs` and `names` stay
    // parallel, so each inserted value lines up with its column.
    const schema::Table& t = schema::table("SALECALL");
    std::vector<ds::FieldDef> defs;
    std::vector<std::string> names;
    for (const ds::FieldDef& f : t.fieldDefs(schema::Dialect::Sql)) {
        if (without.count(f.name)) continue;
        defs.push_back(f);
        names.push_back(f.name);
    }
    sql::Database db(folder);
    db.createTable(t.name, defs);
    auto insert = db.inserter(t.name, names);
    for (const Row& r : rows) {
        std::vector<core::Value> values;
        // A column the row does not set is inserted as a default Value.
        for (const std::string& n : names) values.push_back(r.count(n) ? r.at(n) : core::Value());
        insert.add(values);
    }
    insert.commit();
}

}  // namespace

void ListsFixture::addTables(const std::string& code, const std::string& name, const std::string& region,
                             schema::Dialect d, const TableRows& tables, const std::set<std::string>& without) {
    writeDatabaseIn(d == schema::Dialect::Sql ? sqlFolder(code) : xbaseFolder(code), d, [&](sample::TableSink& sink) {
        writeTable(sink, "HOTELS2", {{{"LOCCODE", code}, {"LOCNAME", name}}});
        for (const auto& [table, rows] : tables)
            if (without.empty() || std::string(table) != "SALECALL") writeTable(sink, table, rows);
    });
    if (!without.empty())
        for (const auto& [table, rows] : tables)
            if (std::string(table) == "SALECALL") writeNarrowCallTable(sqlFolder(code), rows, without);
    listHotel(code, name, region, d, xbaseFolder(code), sqlFolder(code));
}

}  // namespace reports::calls::testing
