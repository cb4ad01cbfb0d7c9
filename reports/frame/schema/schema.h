#pragma once
// The hotel database: every table and column the reports and tools read or
// write, in its two storage forms. A "VA1" hotel keeps its tables in an SQL
// database (one NAME.va1 file per table), an "ADS" hotel in a folder of xBase
// files (NAME.DBF with a compound index and a memo file).
//
// This is the one place that names a table's columns, types, widths, xBase file
// name, index tags and SQL key; readers and the sample-data generator both work
// from it. Names are looked up ignoring letter case ("SaleCall", "salecall.dbf").
//
// Where the stored data fixes no width or key expression, the choice made here
// is written beside the table (see the tables_*.cpp files).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/dataset.h"

namespace schema {

// The storage form of a hotel database.
enum class Dialect { Sql, Xbase };

// "VA1" selects the SQL form; every other value is read as xBase.
Dialect dialectOf(std::string_view dataDialect);
// "VA1" / "ADS".
std::string_view dialectText(Dialect d);

// Which forms hold a column. The SQL key columns AUTOID and SGUID exist only in
// the SQL form; DAILYFB exists only there as a whole table.
enum class Forms { Both, SqlOnly, XbaseOnly };

struct Column {
    std::string name;  // upper case
    ds::FieldType type = ds::FieldType::String;
    int size = 0;      // characters of a text, digits of a number; 0 for the type's own
    int decimals = 0;
    Forms forms = Forms::Both;
    // Present only in some databases (newer versions, optional settings);
    // readers test for it before use.
    bool optional = false;

    bool inForm(Dialect d) const;
    ds::FieldDef fieldDef() const;
};

// A tag of the table's compound index (xBase form).
struct IndexTag {
    std::string name;           // upper case
    std::string keyExpression;  // xBase expression
};

struct Table {
    std::string name;       // upper case, as SQL statements name it
    std::string xbaseFile;  // file name as stored on disk ("CGoals.DBF"); empty: no xBase form
    bool sqlForm = true;
    // Column by which tools resolve their edits and inserts ("SGUID", "AUTOID");
    // empty when no tool writes the table through SQL.
    std::string sqlKey;
    // SGBUD keeps one xBase file per year (see xbaseFileName).
    bool xbaseFilePerYear = false;
    std::vector<Column> columns;  // physical order; positional tables rely on it
    std::vector<IndexTag> tags;

    bool hasForm(Dialect d) const;
    // Case-insensitive; nullptr when the table has no such column.
    const Column* column(std::string_view name) const;
    const IndexTag* tag(std::string_view name) const;
    // The columns of one form, in physical order (optional ones included).
    std::vector<const Column*> columnsOf(Dialect d) const;
    std::vector<ds::FieldDef> fieldDefs(Dialect d) const;
    // 0-based position of a column in one form; -1 when absent there.
    int position(std::string_view columnName, Dialect d) const;
    // The xBase file name; per-year tables need the year ("SGBUD24.DBF").
    std::string xbaseFileName(int year = 0) const;
    // The compound index file that goes with the table ("CGoals.cdx").
    std::string cdxFileName(int year = 0) const;
    // The memo file ("ACCOUNT.FPT"); empty when no column of the xBase form is a memo.
    std::string memoFileName(int year = 0) const;
};

// Every table of the hotel database, in a fixed order.
const std::vector<Table>& tables();
// Case-insensitive by name ("SaleCall"); a file name ("salecall.dbf",
// "SGBUD24.DBF", "PaceRms.va1") finds its table too. nullptr when unknown.
const Table* findTable(std::string_view name);
// As findTable, but throws std::out_of_range naming the table.
const Table& table(std::string_view name);

// The name of a monthly column: prefix + month without a leading zero
// ("OCCRM_" and 7 give "OCCRM_7").
std::string monthColumn(std::string_view prefix, int month);

// Key of a night in AUTH_TOT's tag "DATE": the hotel code padded to the width
// of LOCCODE, then the night as "yyyymmdd".
std::string authTotKey(std::string_view locCode, core::Date night);

}  // namespace schema
