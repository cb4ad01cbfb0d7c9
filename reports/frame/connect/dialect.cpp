/*
 * Builds query text for two back ends: SQL statements and Xbase table filters. It covers quoting
 * literals, date ranges, joining with AND and conditions on the location code. Conditions are
 * added one at a time to a WHERE clause or filter that starts empty. RequireSingleSelect checks a
 * typed statement and throws SqlError for anything other than one SELECT that only reads.
 */
#include "reports/frame/connect/dialect.h"

#include "session/my_globals.h"
#include "platform/core/text.h"
#include "platform/sql/errors.h"

#include <cctype>

namespace reports {

std::string SqlLiteral(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        // Doubles each single quote: O'Neil becomes 'O''Neil'.
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

std::string XbaseLiteral(std::string_view text) {
    // The value is wrapped in the first delimiter it does not contain: a single quote, then a
    // double quote, then brackets. For example, it's becomes "it's".
    if (text.find('\'') == std::string_view::npos) return "'" + std::string(text) + "'";
    if (text.find('"') == std::string_view::npos) return "\"" + std::string(text) + "\"";
    if (text.find(']') == std::string_view::npos) return "[" + std::string(text) + "]";
    throw FilterValueError("The value \"" + std::string(text) +
                           "\" contains ', \" and ] and cannot be used in a table filter.");
}

std::string SqlDateRange(std::string_view column, DateRange r) {
    std::string c(column), where;
    // An open end adds no condition. With only `to` set the result is "Where (col <= DATE '...')";
    // with neither set it is "".
    if (!r.from.isNull()) where = SqlAnd(where, c + " >= DATE '" + MyGlobals::DateToIsoText(r.from) + "'");
    if (!r.to.isNull()) where = SqlAnd(where, c + " <= DATE '" + MyGlobals::DateToIsoText(r.to) + "'");
    return where;
}

std::string XbaseDateRange(std::string_view column, DateRange r) {
    std::string c(column), filter;
    // Compares, as text, the column's dtos form with core::dtosDate of each bound.
    if (!r.from.isNull()) filter = XbaseAnd(filter, "dtos(" + c + ") >= '" + core::dtosDate(r.from) + "'");
    if (!r.to.isNull()) filter = XbaseAnd(filter, "dtos(" + c + ") <= '" + core::dtosDate(r.to) + "'");
    return filter;
}

std::string SqlColumnList(std::initializer_list<const char*> columns) {
    std::string list;
    for (const char* c : columns) list += (list.empty() ? "" : ", ") + std::string(c);
    return list;
}

std::string SqlAnd(std::string_view where, std::string_view condition) {
    // A blank clause starts with "Where". Each condition is put in parentheses, so an OR inside it
    // stays within it.
    if (core::trimmed(where).empty()) return "Where (" + std::string(condition) + ")";
    return std::string(where) + " AND (" + std::string(condition) + ")";
}

std::string XbaseAnd(std::string_view filter, std::string_view condition) {
    if (core::trimmed(filter).empty()) return std::string(condition);
    return std::string(filter) + " .and. " + std::string(condition);
}

std::string SqlLocCodeFilter(std::string_view where, std::string_view code) {
    return SqlAnd(where, "loccode = " + SqlLiteral(code));
}

std::string SqlLocCodeOrNoneCondition(std::string_view code) {
    // Matches the code, a null loccode or a blank one. SqlAnd puts the whole condition in
    // parentheses when it is passed there.
    return "(loccode = " + SqlLiteral(code) + ") OR (loccode IS NULL) OR (TRIM(loccode) = '')";
}

std::string XbaseLocCodeFilter(std::string_view filter, std::string_view code) {
    return XbaseAnd(filter, "loccode = " + XbaseLiteral(code));
}

namespace {
bool opensQuote(char c) { return c == '\'' || c == '"' || c == '`' || c == '['; }

// Skips a quoted run starting at s[i] as the engine reads it; returns the
// index after it. '…', "…" and `…` take a doubled quote as one; […] ends at
// the first "]".
size_t skipQuoted(std::string_view s, size_t i) {
    // A bracket run closes at "]" with no doubling; other quotes close with themselves. A run that
    // is never closed extends to the end.
    const char q = s[i] == '[' ? ']' : s[i];
    for (++i; i < s.size(); ++i) {
        if (s[i] == q) {
            if (q == ']') return i + 1;
            if (i + 1 < s.size() && s[i + 1] == q) {
                ++i;
                continue;
            }
            return i + 1;
        }
    }
    return s.size();
}
}  // namespace

void RequireSingleSelect(std::string_view statement) {
    std::string t = core::trimmed(statement);
    std::string_view body = t;
    // Every statement text may open with the time-out prefix "#T nnn ".
    if (body.size() > 2 && body[0] == '#' && (body[1] == 'T' || body[1] == 't')) {
        size_t i = 2;
        while (i < body.size() && body[i] == ' ') ++i;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i;
        body.remove_prefix(i);
    }
    std::string start = core::trimmed(body);
    // Quoted runs blanked out, so words inside values do not count.
    std::string bare;
    for (size_t i = 0; i < start.size();) {
        if (opensQuote(start[i])) {
            size_t j = skipQuoted(start, i);
            // Each quoted run becomes as many spaces as its length, so positions in bare match
            // those in start.
            bare.append(j - i, ' ');
            i = j;
        } else {
            bare += start[i++];
        }
    }
    auto refuse = [&](const std::string& why) {
        throw sql::SqlError(why + ". Change the condition typed for the report and run it again.",
                            std::string(statement));
    };
    std::string upper = core::toUpper(bare);
    // SELECT must open the statement as a whole word, so SELECTED or SELECT_X is refused.
    if (upper.rfind("SELECT", 0) != 0 || (upper.size() > 6 && (std::isalnum(static_cast<unsigned char>(upper[6])) || upper[6] == '_')))
        refuse("Only a SELECT statement may be run here");
    // A semicolon is allowed only when nothing but blanks follows it; semicolons inside quotes
    // were already blanked out.
    size_t semi = upper.find(';');
    if (semi != std::string::npos && !core::trimmed(std::string_view(upper).substr(semi + 1)).empty())
        refuse("Only one statement may be run here");
    if (upper.find("--") != std::string::npos || upper.find("/*") != std::string::npos)
        refuse("Comments are not allowed in this statement");
    // SELECT ... INTO writes a table.
    for (size_t i = 0; (i = upper.find("INTO", i)) != std::string::npos; i += 4) {
        // INTO counts only as a whole word: a letter, digit or underscore beside it, as in INTOX
        // or POINTO, rules it out.
        bool before = i == 0 || !(std::isalnum(static_cast<unsigned char>(upper[i - 1])) || upper[i - 1] == '_');
        bool after = i + 4 >= upper.size() || !(std::isalnum(static_cast<unsigned char>(upper[i + 4])) || upper[i + 4] == '_');
        if (before && after) refuse("Only a SELECT statement that reads may be run here");
    }
}

}  // namespace reports
