#pragma once
// Internal to the schema module: the builders the table lists are written with,
// and the functions that append each group of tables.

#include <string>
#include <vector>

#include "reports/frame/schema/schema.h"

namespace schema::build {

// Widths used by many tables (the stored data fixes few; these hold every code
// and name the reports show).
inline constexpr int kLocCode = 5;
inline constexpr int kSalesId = 3;
inline constexpr int kFileCode = 10;
inline constexpr int kEventNo = 6;
inline constexpr int kSegment = 4;
inline constexpr int kCallType = 3;
inline constexpr int kTraceCode = 4;
inline constexpr int kAcctName = 50;
inline constexpr int kGuid = 38;
// Digits of whole numbers and of amounts in the xBase form.
inline constexpr int kRoomsDigits = 8;
inline constexpr int kAmountDigits = 14;
inline constexpr int kRateDigits = 10;

Column text(std::string name, int width);
Column integer(std::string name, int digits = kRoomsDigits);
Column amount(std::string name, int digits = kAmountDigits, int decimals = 2);
Column date(std::string name);
Column dateTime(std::string name);
Column memo(std::string name);
Column blob(std::string name);
Column boolean(std::string name);
Column autoId();       // AUTOID, SQL form only
Column sguid();        // SGUID, SQL form only
Column sqlOnly(Column c);
Column optional(Column c);

// Appends every name as a text column of one width.
void texts(std::vector<Column>& out, std::initializer_list<const char*> names, int width);
// Appends prefix1..prefixN ("OCCRM_1".."OCCRM_13").
void monthly(std::vector<Column>& out, const std::string& prefix, int months, const Column& like);
// AUTOID and SGUID after the other columns (key columns of the tools' edits).
void addKeys(Table& t);

}  // namespace schema::build

namespace schema {
void addAccountTables(std::vector<Table>& out);   // accounts, contacts, calls, traces, code tables
void addBookingTables(std::vector<Table>& out);   // groups, daily rooms and catering, change log, ...
void addPlanningTables(std::vector<Table>& out);  // budgets, goals, forecast, hotels, settings
void addSnapshotTables(std::vector<Table>& out);  // the positional tables
void addSystemTables(std::vector<Table>& out);    // users, log-ins, documents, the remaining tables
}  // namespace schema
