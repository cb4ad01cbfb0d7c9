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

// The stored key values of a row a post inserted, by the change's place in
// the post (every table's changes counted in turn, from 0). Only an insert
// into a table whose post names key fields has one.
struct InsertedKey {
    uint64_t change = 0;
    std::vector<Value> key;
    bool operator==(const InsertedKey&) const = default;
};

// The inserted keys of posts of `changes[i]` changes each, per post and
// change (empty for a change without one), as a caller of a few posts holds them.
inline std::vector<std::vector<std::vector<Value>>> keysPerPost(std::vector<InsertedKey> keys,
                                                                 const std::vector<size_t>& changes) {
    std::vector<std::vector<std::vector<Value>>> perPost;
    uint64_t first = 0;
    auto next = keys.begin();
    for (const size_t n : changes) {
        perPost.emplace_back(n);
        for (; next != keys.end() && next->change < first + n; ++next)
            if (next->change >= first) perPost.back()[next->change - first] = std::move(next->key);
        first += n;
    }
    return perPost;
}

}  // namespace sql
