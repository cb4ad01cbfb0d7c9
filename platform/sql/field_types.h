#pragma once
// Declared column types of the table files and the record-set field types they
// read back as. Stored forms: dates as 'yyyy-mm-dd', timestamps as
// 'yyyy-mm-dd hh:mm:ss[.zzz]', times as 'hh:mm:ss[.zzz]', Booleans as 0/1, so
// that comparisons with date literals and TRUE/FALSE work in the engine.

#include <string>
#include <string_view>

#include "platform/dataset/dataset.h"

namespace sql {

// The field a declared type stands for: "VARCHAR(30)" is a String of 30,
// "NUMERIC(10,2)" a Float with 2 decimals, "TEXT" or "MEMO" a Memo. An empty
// declaration (an expression column) gives `fallback`.
ds::FieldDef fieldFromDeclaredType(std::string name, std::string_view declared,
                                   ds::FieldType fallback = ds::FieldType::String);

// The column declaration that reads back as the definition's type
// ("VARCHAR(30)", "INTEGER PRIMARY KEY AUTOINCREMENT", "DATE", ...).
std::string columnDeclaration(const ds::FieldDef& def);

// The type's name as the field catalogue shows it ("VARCHAR", "AUTOINC", ...).
std::string catalogueTypeName(const ds::FieldDef& def);

// Identifier quoted for the engine ("NAME", inner quotes doubled).
std::string quoteIdentifier(std::string_view name);

}  // namespace sql
