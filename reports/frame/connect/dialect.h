#pragma once
// How statements and filters are built in the two dialects: SQL text for "VA1"
// hotels, xBase filter expressions for "ADS" hotels. Values pasted into either go
// through the literal helpers here, so a quote inside a value never changes what
// a statement does.

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/core/date.h"

namespace reports {

inline constexpr const char* kDialectVa1 = "VA1";
inline constexpr const char* kDialectAds = "ADS";

// 'text' with inner single quotes doubled.
std::string SqlLiteral(std::string_view text);

// Raised when a value cannot be written as an xBase literal.
class FilterValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The value delimited with ', " or [ ] — the first that the value does not contain.
std::string XbaseLiteral(std::string_view text);

// The date-range conditions on one date column. `column` is written as given
// (callers pass "\"trans_date\"" or "Trace_Date"). An empty date leaves its side out.
struct DateRange {
    core::Date from;
    core::Date to;
};
// "Where (C >= DATE 'yyyy-mm-dd') AND (C <= DATE 'yyyy-mm-dd')"; "" when both dates are empty.
std::string SqlDateRange(std::string_view column, DateRange range);
// "dtos(C) >= 'yyyymmdd' .and. dtos(C) <= 'yyyymmdd'"; "" when both dates are empty.
std::string XbaseDateRange(std::string_view column, DateRange range);

// "A, B, C": the columns a reading uses, as the select list sent instead of
// "*". Name them once, for the statement and for the field look-ups.
std::string SqlColumnList(std::initializer_list<const char*> columns);

// Appends a condition: opens the where clause when `where` is empty, else " AND (...)".
std::string SqlAnd(std::string_view where, std::string_view condition);
// Appends an xBase condition with " .and. ", or returns it alone.
std::string XbaseAnd(std::string_view filter, std::string_view condition);

// The hotel-code condition added for databases that hold several hotels.
std::string SqlLocCodeFilter(std::string_view where, std::string_view code);
// The hotel's own rows and those without a hotel code: what the first ticked
// hotel of a database of several reads, so rows without a code are listed once.
std::string SqlLocCodeOrNoneCondition(std::string_view code);
std::string XbaseLocCodeFilter(std::string_view filter, std::string_view code);

// A statement that carries text typed by the user (a memo tail) may only read:
// exactly one SELECT. Throws sql::SqlError otherwise: what is wrong and what to
// do in its text, the statement for the details.
void RequireSingleSelect(std::string_view statement);

}  // namespace reports
