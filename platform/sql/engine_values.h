#pragma once
// Moving values between record sets and the engine in the stored forms that
// field_types.h describes.

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/dataset/dataset.h"
#include "platform/sql/row_store.h"

namespace sql {

// How a text or blob value is bound: copied by the engine, or read where it
// lies, for a caller that keeps the value until the statement has run and is
// reset (a large value then costs no copy).
enum class Binding { Copied, InPlace };

// Binds `v` for a column of the given type; throws SqlError naming `what`
// (the field) when the value cannot be stored as that type.
void bindValue(sqlite3_stmt* st, int index, const Value& v, ds::FieldType type, const std::string& what,
               Binding binding = Binding::Copied);

// A row's texts and bytes as they are read: past `from`, `room` (when set)
// is asked for `copies` times them before the row copies the next one.
struct RowTally {
    std::function<void(uint64_t bytes)> room;
    uint64_t from = 0;
    uint64_t copies = 1;
    uint64_t bytes = 0;  // of the row being read; the reader sets it to 0 for each row
    void add(uint64_t n) {
        if ((bytes += n) >= from && room) room(copies * bytes);
    }
};

// The same for a value to be stored in `field`: a text longer than a text
// field with a size takes (counted in characters) is refused in words, as
// any value the field cannot hold.
void bindFieldValue(sqlite3_stmt* st, int index, const Value& v, const ds::FieldDef& field,
                    Binding binding = Binding::Copied);

// Reads result column `col` as the field type and appends it to the row being
// encoded, counting its text or bytes in `tally` when given.
void readColumn(sqlite3_stmt* st, int col, ds::FieldType type, RowStore& out, RowTally* tally = nullptr);
Value readColumnValue(sqlite3_stmt* st, int col, ds::FieldType type);

// Stored texts.
std::string storedDateTime(const core::DateTime& dt);
std::string storedTime(const core::DateTime& dt);

}  // namespace sql
