#pragma once
// A typed result: the columns with their field types and the rows.

#include <vector>

#include "platform/dataset/dataset.h"
#include "platform/sql/row_store.h"

namespace sql {

struct RecordSet {
    std::vector<ds::FieldDef> fields;
    RowStore rows;
};

// One posted change of a client record set, written back by table and key fields.
struct Change {
    enum class Kind : uint8_t { Insert = 1, Update = 2, Delete = 3 };
    Kind kind = Kind::Insert;
    std::vector<std::string> fields;  // columns written (insert, update)
    std::vector<Value> values;        // their new values
    std::vector<Value> key;           // update, delete: the row's values of the key fields
};

// The changes of one table, found by its key fields; several of them are
// posted together when the tables must change all or not at all.
struct TablePost {
    std::string table;
    std::vector<std::string> keyFields;
    std::vector<Change> changes;
};

}  // namespace sql
