/*
 * Answers questions about the table descriptions: which columns a form holds, where a column
 * stands in that form, and what its xBase, index and memo files are called. tables() assembles
 * every table group once, then makes any column whose name is longer than ten characters SQL-only.
 * Because of that, columnsOf and position already see the xBase form without those columns.
 * findTable resolves a table name first, then a file name by its stem, including per-year files.
 * table() and authTotKey build on findTable and throw for unknown names.
 */
#include "reports/frame/schema/schema.h"

#include <cctype>
#include <stdexcept>

#include "platform/core/text.h"
#include "reports/frame/schema/table_lists.h"

namespace schema {

Dialect dialectOf(std::string_view dataDialect) {
    // An exact, case-sensitive compare, so "va1" or "Va1" yields Xbase.
    return dataDialect == "VA1" ? Dialect::Sql : Dialect::Xbase;
}

std::string_view dialectText(Dialect d) { return d == Dialect::Sql ? "VA1" : "ADS"; }

bool Column::inForm(Dialect d) const {
    switch (forms) {
        case Forms::Both: return true;
        case Forms::SqlOnly: return d == Dialect::Sql;
        case Forms::XbaseOnly: return d == Dialect::Xbase;
    }
    return false;
}

// Carries only name, type, size and decimals; forms and optional do not reach the field
// definition.
ds::FieldDef Column::fieldDef() const {
    ds::FieldDef def;
    def.name = name;
    def.type = type;
    def.size = size;
    def.decimals = decimals;
    return def;
}

// The SQL form comes from the flag, and the xBase form from a non-empty file name.
bool Table::hasForm(Dialect d) const {
    return d == Dialect::Sql ? sqlForm : !xbaseFile.empty();
}

// Searches every column whatever its forms, and returns the first match.
const Column* Table::column(std::string_view n) const {
    for (const Column& c : columns)
        if (core::equalsNoCase(c.name, n)) return &c;
    return nullptr;
}

const IndexTag* Table::tag(std::string_view n) const {
    for (const IndexTag& t : tags)
        if (core::equalsNoCase(t.name, n)) return &t;
    return nullptr;
}

std::vector<const Column*> Table::columnsOf(Dialect d) const {
    std::vector<const Column*> out;
    if (!hasForm(d)) return out;
    for (const Column& c : columns)
        if (c.inForm(d)) out.push_back(&c);
    return out;
}

std::vector<ds::FieldDef> Table::fieldDefs(Dialect d) const {
    std::vector<ds::FieldDef> out;
    for (const Column* c : columnsOf(d)) out.push_back(c->fieldDef());
    return out;
}

// Counts only the columns of that form, so an SQL-only column shifts later SQL positions but not
// xBase ones. A column present only in the other form gives -1.
int Table::position(std::string_view columnName, Dialect d) const {
    int pos = 0;
    for (const Column* c : columnsOf(d)) {
        if (core::equalsNoCase(c->name, columnName)) return pos;
        ++pos;
    }
    return -1;
}

namespace {

// "CGoals.DBF" -> stem "CGoals", extension ".DBF".
std::string stemOf(const std::string& file) { return file.substr(0, file.rfind('.')); }

// True when the first character after the last dot is a lowercase letter: 'salecall.dbf' gives
// true and 'ACCOUNT.DBF' false. A name with no dot, or one ending in a dot, also gives false.
bool lowerExtension(const std::string& file) {
    const size_t dot = file.rfind('.');
    return dot != std::string::npos && dot + 1 < file.size() &&
           file[dot + 1] >= 'a' && file[dot + 1] <= 'z';
}

// A year of 2024 gives "24"; a one-digit year such as 7 stays "7", without padding.
std::string twoDigitYear(int year) {
    const std::string y = std::to_string(year);
    return y.size() >= 2 ? y.substr(y.size() - 2) : y;
}

// Companion names follow the case of the stored extension, so 'salecall.dbf' gives 'salecall.cdx'
// and 'salecall.fpt'. The result is empty when the table has no xBase file.
std::string withExtension(const Table& t, int year, const char* upper, const char* lower) {
    if (t.xbaseFile.empty()) return {};
    std::string stem = stemOf(t.xbaseFile);
    if (t.xbaseFilePerYear) stem += twoDigitYear(year);
    return stem + (lowerExtension(t.xbaseFile) ? lower : upper);
}

}  // namespace

// A table kept in one file returns the stored name unchanged and ignores year. A per-year table
// stored as 'X.DBF' with year 2024 gives 'X24.DBF'.
std::string Table::xbaseFileName(int year) const {
    if (!xbaseFilePerYear) return xbaseFile;
    return withExtension(*this, year, ".DBF", ".dbf");
}

// Returns a name whenever an xBase file exists, even for a table with no tags.
std::string Table::cdxFileName(int year) const { return withExtension(*this, year, ".CDX", ".cdx"); }

// Any memo or blob column in the xBase form means a .FPT file; SQL-only memo columns do not count.
std::string Table::memoFileName(int year) const {
    for (const Column* c : columnsOf(Dialect::Xbase))
        if (c->type == ds::FieldType::Memo || c->type == ds::FieldType::Blob)
            return withExtension(*this, year, ".FPT", ".fpt");
    return {};
}

namespace {

// An xBase field name holds at most ten characters: longer columns
// (NATIONALACCT, DEFAULT_HOTEL, ...) exist in the SQL form only.
constexpr size_t kXbaseNameLength = 10;

// Only columns in both forms are changed; an XbaseOnly column keeps its form however long its
// name. 'MARKET_PERC1' (12 characters) becomes SqlOnly, while 'MARK_PERC4' (10) stays in both
// forms.
void keepXbaseNamesShort(std::vector<Table>& all) {
    for (Table& t : all)
        for (Column& c : t.columns)
            if (c.name.size() > kXbaseNameLength && c.forms == Forms::Both) c.forms = Forms::SqlOnly;
}

}  // namespace

const std::vector<Table>& tables() {
    // Initialised once, on first use. The order of the add calls fixes the table order, and
    // keepXbaseNamesShort runs last so it sees the columns of every group.
    static const std::vector<Table> all = [] {
        std::vector<Table> t;
        addAccountTables(t);
        addBookingTables(t);
        addPlanningTables(t);
        addSnapshotTables(t);
        addSystemTables(t);
        keepXbaseNamesShort(t);
        return t;
    }();
    return all;
}

namespace {

// "SGBUD24.DBF" names SGBUD: the stem without its two year digits.
bool isPerYearFileOf(const Table& t, std::string_view stem) {
    // The stem must be the table name plus exactly two characters, and both must be digits, as
    // with SGBUD followed by "24".
    if (!t.xbaseFilePerYear || stem.size() != t.name.size() + 2) return false;
    const char y1 = stem[stem.size() - 2];
    const char y2 = stem[stem.size() - 1];
    return std::isdigit(static_cast<unsigned char>(y1)) && std::isdigit(static_cast<unsigned char>(y2)) &&
           core::equalsNoCase(stem.substr(0, t.name.size()), t.name);
}

}  // namespace

// The first pass compares the whole argument with table names. Only a name containing a dot gets
// the second pass, so 'SGBUD24' alone returns nullptr while 'SGBUD24.DBF' finds SGBUD. The second
// pass accepts the stem as a table name, as a per-year file, or as the stem of the stored xBase
// file name.
const Table* findTable(std::string_view name) {
    for (const Table& t : tables())
        if (core::equalsNoCase(t.name, name)) return &t;
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return nullptr;
    const std::string_view stem = name.substr(0, dot);
    for (const Table& t : tables()) {
        if (core::equalsNoCase(t.name, stem) || isPerYearFileOf(t, stem)) return &t;
        if (!t.xbaseFile.empty() && core::equalsNoCase(stemOf(t.xbaseFile), stem)) return &t;
    }
    return nullptr;
}

const Table& table(std::string_view name) {
    if (const Table* t = findTable(name)) return *t;
    throw std::out_of_range("Unknown hotel table '" + std::string(name) + "'");
}

std::string monthColumn(std::string_view prefix, int month) {
    return std::string(prefix) + std::to_string(month);
}

std::string authTotKey(std::string_view locCode, core::Date night) {
    // Depends on AUTH_TOT having a LOCCODE column; table() throws if AUTH_TOT itself is unknown.
    const Column* loc = table("AUTH_TOT").column("LOCCODE");
    std::string key(locCode);
    // Shorter codes are padded with spaces to LOCCODE's width, so 'AB' with width 5 becomes 'AB
    // '. Longer codes are kept whole, not cut.
    if (key.size() < static_cast<size_t>(loc->size)) key.resize(static_cast<size_t>(loc->size), ' ');
    return key + core::dtosDate(night);
}

}  // namespace schema
