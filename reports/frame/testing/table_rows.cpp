/*
 * Turns rows keyed by column name into full rows in the schema's column order and passes them to a
 * sample-data sink. writeDatabase picks the SQL or xBase writer by dialect, lets the caller's
 * callback write its tables into it, then finishes the writer.
 */
#include "reports/frame/testing/table_rows.h"

#include <stdexcept>

#include "tools/sample-data/sql_writer.h"
#include "tools/sample-data/xbase_writer.h"

namespace reports::testing {

void writeTable(sample::TableSink& sink, const std::string& table, const std::vector<Row>& rows) {
    const schema::Table& t = schema::table(table);
    // Every column of the table is flagged true, so each row handed to addRow has one value per
    // schema column.
    sink.beginTable({&t, std::vector<bool>(t.columns.size(), true)});
    for (const Row& r : rows) {
        std::vector<core::Value> full(t.columns.size());
        for (const auto& [name, value] : r) {
            const schema::Column* c = t.column(name);
            if (!c) throw std::logic_error(table + " has no column " + name);
            // The column's index is its offset inside t.columns, so column() must return a pointer
            // into that same vector; columns a Row leaves out stay default values.
            full[static_cast<size_t>(c - t.columns.data())] = value;
        }
        sink.addRow(full);
    }
    sink.endTable();
}

void writeDatabase(const std::filesystem::path& folder, schema::Dialect d, const std::filesystem::path& staging,
                   const std::function<void(sample::TableSink&)>& write) {
    if (d == schema::Dialect::Sql) {
        sample::SqlDatabaseWriter sink(folder, staging);
        write(sink);
        sink.finish();
    } else {
        sample::XbaseFolderWriter sink(folder);
        write(sink);
        sink.finish();
    }
}

}  // namespace reports::testing
