#pragma once
// Moving values between record sets and the engine in the stored forms that
// field_types.h describes.

#include <sqlite3.h>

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

// Reads result column `col` as the field type and appends it to the row being encoded.
void readColumn(sqlite3_stmt* st, int col, ds::FieldType type, RowStore& out);
Value readColumnValue(sqlite3_stmt* st, int col, ds::FieldType type);

// Stored texts.
std::string storedDateTime(const core::DateTime& dt);
std::string storedTime(const core::DateTime& dt);

}  // namespace sql
