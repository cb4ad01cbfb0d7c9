/*
 * Tests the builders of filter text in both dialects: SQL "Where (...)" clauses and xBase
 * expressions. It also tests literal quoting and the check that a typed statement is one read-only
 * select. Every expectation compares exact strings, so any change to the spacing, keyword case or
 * parentheses of a builder breaks these tests.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "platform/core/text.h"
#include "platform/sql/errors.h"
#include "reports/frame/connect/dialect.h"

using namespace reports;
using core::Date;

TEST(Dialect, DateRangeBothSidesWhateverTheLocale) {
    // A day-first locale shows that both builders write ISO and dtos dates and do not follow the
    // locale. EXPECT_EQ does not abort the test, so the reset to the C locale below always runs.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));  // day-first machine settings
    DateRange march{Date::fromYmd(2024, 3, 1), Date::fromYmd(2024, 3, 31)};
    EXPECT_EQ(SqlDateRange("\"trans_date\"", march),
              "Where (\"trans_date\" >= DATE '2024-03-01') AND (\"trans_date\" <= DATE '2024-03-31')");
    EXPECT_EQ(XbaseDateRange("trans_date", march),
              "dtos(trans_date) >= '20240301' .and. dtos(trans_date) <= '20240331'");
    QLocale::setDefault(QLocale::c());
}

TEST(Dialect, OneSidedRangesAndFurtherConditions) {
    Date d = Date::fromYmd(2024, 3, 1);
    // An empty Date leaves that side of the range open. When both sides are empty, the SQL builder
    // returns "" and no Where at all.
    EXPECT_EQ(SqlDateRange("Trace_Date", {d, {}}), "Where (Trace_Date >= DATE '2024-03-01')");
    EXPECT_EQ(SqlDateRange("Trace_Date", {{}, d}), "Where (Trace_Date <= DATE '2024-03-01')");
    EXPECT_EQ(SqlDateRange("Trace_Date", {}), "");
    EXPECT_EQ(XbaseDateRange("book_date", {d, {}}), "dtos(book_date) >= '20240301'");
    EXPECT_EQ(XbaseDateRange("book_date", {{}, d}), "dtos(book_date) <= '20240301'");
    // SqlAnd writes "Where" only when the existing condition is empty. Otherwise it appends " AND
    // (...)".
    EXPECT_EQ(SqlAnd("", "a = 1"), "Where (a = 1)");
    EXPECT_EQ(SqlAnd("Where (a = 1)", "b = 2"), "Where (a = 1) AND (b = 2)");
    EXPECT_EQ(XbaseAnd("", "a = 1"), "a = 1");
    EXPECT_EQ(XbaseAnd("a = 1", "b = 2"), "a = 1 .and. b = 2");
}

TEST(Dialect, LocCodeFilterWithAndWithoutACondition) {
    EXPECT_EQ(SqlLocCodeFilter("", "H001"), "Where (loccode = 'H001')");
    EXPECT_EQ(SqlLocCodeFilter("Where (x = 1)", "H001"), "Where (x = 1) AND (loccode = 'H001')");
    EXPECT_EQ(XbaseLocCodeFilter("", "H001"), "loccode = 'H001'");
    EXPECT_EQ(XbaseLocCodeFilter("x = 1", "H001"), "x = 1 .and. loccode = 'H001'");
}

TEST(Dialect, LiteralsKeepQuotesInsideTheValue) {
    // SQL doubles an embedded single quote, so "O'Hara" becomes 'O''Hara'.
    EXPECT_EQ(SqlLiteral("O'Hara"), "'O''Hara'");
    EXPECT_EQ(SqlLiteral(""), "''");
    EXPECT_EQ(XbaseLiteral("plain"), "'plain'");
    // XbaseLiteral uses the first delimiter that the value lacks: single quote, then double quote,
    // then brackets. A value that holds all three has no usable delimiter and throws
    // FilterValueError.
    EXPECT_EQ(XbaseLiteral("O'Hara"), "\"O'Hara\"");
    EXPECT_EQ(XbaseLiteral("O'Hara \"Jim\""), "[O'Hara \"Jim\"]");
    EXPECT_THROW(XbaseLiteral("'\"]"), FilterValueError);
}

TEST(Dialect, TypedTailsMayOnlyRead) {
    // These statements pass even though they contain semicolons, "drop", "delete" or "insert".
    // Those words sit inside string literals, bracketed, back-quoted or double-quoted names, or a
    // single trailing semicolon, so only text outside quoting counts.
    const char* allowed[] = {
        "#T 300000 select * From Account Where (memo like '%drop table; delete%')",
        "SELECT count(*) FROM contacts;",
        "select * from x where note = 'insert into y'",
        "select [a;b], `c``;d`, \"e;\" from x where y = 'it''s; fine'",
    };
    for (const char* s : allowed) EXPECT_NO_THROW(RequireSingleSelect(s)) << s;
    // Refused cases: a non-select, a second statement after a semicolon, select into, a trailing
    // comment, a word that only starts with "select", and an update. The last four use a quote
    // that the engine does not treat as closing, to try to smuggle a second statement.
    const char* refused[] = {
        "delete from account",
        "#T 300000 select * from account; delete from account",
        "select * into copy from account",
        "select * from account -- where x",
        "selector from x",
        "update account set x = 1 where (select 1)",
        // Quoting forms the engine knows hide nothing.
        "select 1 AS `x'`; DELETE FROM ACCOUNT; SELECT 1 WHERE 'a' = '",
        "select 1 AS [x']; DELETE FROM ACCOUNT; SELECT 1 WHERE 'a' = '",
        "select 1 AS [x]]; DELETE FROM ACCOUNT",
        "select 1 AS \"x'\"; DELETE FROM ACCOUNT; SELECT 1 WHERE 'a' = '",
    };
    for (const char* s : refused) {
        try {
            RequireSingleSelect(s);
            ADD_FAILURE() << "allowed: " << s;
        } catch (const sql::SqlError& e) {
            // The statement goes to the details, not the text.
            EXPECT_EQ(e.statement(), s);
            // The check looks for the first 20 characters of the trimmed statement in the message,
            // or the whole statement when it is shorter. An exception that is not an sql::SqlError
            // would escape and fail the test.
            EXPECT_EQ(std::string(e.what()).find(core::trimmed(s).substr(0, 20)), std::string::npos) << e.what();
        }
    }
}
