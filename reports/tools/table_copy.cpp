/*
 * Copies a record set into an in-memory table: the target is closed, given the source's field
 * definitions, reopened, then filled row by row from the source's first record.
 */
#include "reports/tools/table_copy.h"

namespace reports::tools {

void copyRows(ds::Dataset& source, ds::MemTable& target) {
    target.close();
    target.setFieldDefs(source.fieldDefs());
    target.open();
    const int n = source.fieldCount();
    for (source.first(); !source.eof(); source.next()) {
        std::vector<core::Value> row;
        row.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) row.push_back(source.value(i));
        target.appendRow(std::move(row));
    }
}

}  // namespace reports::tools
