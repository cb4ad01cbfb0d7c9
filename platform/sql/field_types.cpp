/*
 * Maps between declared column types and record-set field types. fieldFromDeclaredType reads a
 * declaration's first word through kTypeWords, then an optional "(size,decimals)";
 * columnDeclaration writes a declaration for a field and leaves every type without a special form
 * to catalogueTypeName, whose names are all words of kTypeWords, so they read back as the same
 * type. quoteIdentifier quotes names for statements.
 */
#include "platform/sql/field_types.h"

#include <cctype>
#include <cstdlib>

#include "platform/core/text.h"

namespace sql {
namespace {

using ds::FieldType;

struct TypeWord {
    const char* word;
    FieldType type;
};

// First word of a declaration -> field type. Kept to the names this system's
// tables use and their usual spellings.
constexpr TypeWord kTypeWords[] = {
    {"VARCHAR", FieldType::String},   {"CHAR", FieldType::String},      {"NVARCHAR", FieldType::String},
    {"NCHAR", FieldType::String},     {"CHARACTER", FieldType::String}, {"SHORTSTRING", FieldType::String},
    {"TEXT", FieldType::Memo},        {"MEMO", FieldType::Memo},        {"CLOB", FieldType::Memo},
    {"NCLOB", FieldType::Memo},       {"BLOB", FieldType::Blob},        {"GRAPHIC", FieldType::Blob},
    {"IMAGE", FieldType::Blob},       {"BYTEARRAY", FieldType::Blob},   {"INTEGER", FieldType::Integer},
    {"INT", FieldType::Integer},      {"SMALLINT", FieldType::Integer}, {"TINYINT", FieldType::Integer},
    {"BIGINT", FieldType::Integer},   {"LARGEINT", FieldType::Integer}, {"WORD", FieldType::Integer},
    {"AUTOINC", FieldType::AutoInc},  {"FLOAT", FieldType::Float},      {"REAL", FieldType::Float},
    {"DOUBLE", FieldType::Float},     {"NUMERIC", FieldType::Float},    {"DECIMAL", FieldType::Float},
    {"MONEY", FieldType::Currency},   {"CURRENCY", FieldType::Currency}, {"BOOLEAN", FieldType::Boolean},
    {"BOOL", FieldType::Boolean},     {"LOGICAL", FieldType::Boolean},  {"DATE", FieldType::Date},
    {"TIMESTAMP", FieldType::DateTime}, {"DATETIME", FieldType::DateTime}, {"TIME", FieldType::Time},
    {"GUID", FieldType::Guid},
};

// Letters, digits and underscore end a type word at the first other character: "VARCHAR(30)"
// yields "VARCHAR".
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

// Only spaces are skipped before the word, not tabs.
ds::FieldDef fieldFromDeclaredType(std::string name, std::string_view declared, FieldType fallback) {
    ds::FieldDef def;
    def.name = std::move(name);
    def.type = fallback;
    std::string_view d = declared;
    while (!d.empty() && d.front() == ' ') d.remove_prefix(1);
    size_t n = 0;
    while (n < d.size() && isWordChar(d[n])) ++n;
    // No word (an empty declaration, or one starting with "(") keeps `fallback` and a size of 0.
    if (n == 0) return def;
    // Upper-casing makes the lookup case-blind: "varchar" matches "VARCHAR", while "VARCHAR2"
    // matches nothing and is a String.
    std::string word = core::toUpper(d.substr(0, n));
    def.type = FieldType::String;  // an unknown word: read the stored text
    for (const auto& tw : kTypeWords)
        if (word == tw.word) def.type = tw.type;
    // "(size[,decimals])" after the word
    size_t open = d.find('(', n);
    // strtol stops at the first non-digit: "VARCHAR(30)" gives size 30 and no decimals,
    // "NUMERIC(10,2)" size 10 and decimals 2; digits missing give 0.
    if (open != std::string_view::npos) {
        std::string args(d.substr(open + 1));
        char* end = nullptr;
        def.size = static_cast<int>(std::strtol(args.c_str(), &end, 10));
        if (end && *end == ',') def.decimals = static_cast<int>(std::strtol(end + 1, nullptr, 10));
    }
    // A Guid declared without a size gets 38.
    if (def.type == FieldType::Guid && def.size == 0) def.size = 38;
    return def;
}

std::string columnDeclaration(const ds::FieldDef& def) {
    switch (def.type) {
        case FieldType::String:
            return def.size > 0 ? "VARCHAR(" + std::to_string(def.size) + ")" : std::string("VARCHAR");
        case FieldType::Memo: return "TEXT";  // a memo must keep texts that look like numbers
        case FieldType::AutoInc: return "INTEGER PRIMARY KEY AUTOINCREMENT";
        case FieldType::Float:
            // A sized Float is written as NUMERIC(size,decimals), e.g. NUMERIC(10,2), which
            // fieldFromDeclaredType reads back as a Float of size 10 with 2 decimals.
            if (def.size > 0)
                return "NUMERIC(" + std::to_string(def.size) + "," + std::to_string(def.decimals) + ")";
            return "FLOAT";
        default: return catalogueTypeName(def);
    }
}

std::string catalogueTypeName(const ds::FieldDef& def) {
    switch (def.type) {
        case FieldType::String: return "VARCHAR";
        case FieldType::Memo: return "MEMO";
        case FieldType::Blob: return "BLOB";
        case FieldType::Integer: return "INTEGER";
        case FieldType::AutoInc: return "AUTOINC";
        case FieldType::Float: return def.size > 0 ? "NUMERIC" : "FLOAT";
        case FieldType::Currency: return "MONEY";
        case FieldType::Boolean: return "BOOLEAN";
        case FieldType::Date: return "DATE";
        case FieldType::DateTime: return "TIMESTAMP";
        case FieldType::Time: return "TIME";
        case FieldType::Guid: return "GUID";
    }
    // Reached only for a value outside the listed enumerators.
    return "VARCHAR";
}

std::string quoteIdentifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        // An inner quote is doubled: a"b becomes "a""b".
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

}  // namespace sql
