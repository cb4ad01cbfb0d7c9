/*
 * Checks parseRequestText, which turns request text into a RequestText: a timeout from a leading
 * "#T n" and a list of statements, each with the engine text it becomes, the tables it names and,
 * for DDL, its kind and target. The cases cover splitting at ';' only where the engine would,
 * rewrites such as TOP into LIMIT, dropped DATE and TIMESTAMP words, SELECT INTO into a temporary
 * table and autoinc into the engine's key type, and the inputs that must fail with SqlError.
 */
#include "platform/sql/statement_text.h"

#include <gtest/gtest.h>
#include <utility>

#include "platform/core/text.h"
#include "platform/sql/errors.h"

namespace sql {
namespace {

// One request text and what parsing must give for its last statement; timeoutMs is 0 when no "#T"
// leads, and an empty sql skips the text check.
struct RewriteCase {
    const char* text;
    const char* sql;     // rewritten engine text of the last statement
    const char* tables;  // table positions, joined by ','
    int timeoutMs;
    size_t statements;
};

// Joins in order with ',' between: {"X","Y","Z"} gives "X,Y,Z", and an empty vector gives "",
// which is how a statement naming no tables is written in the cases.
std::string joined(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : ",") + s;
    return out;
}

// Each case checks the statement count and the last statement only. Tracing the first: "#T 300000"
// sets timeoutMs to 300000 and is removed, and "DATE" before the literal is dropped, leaving two
// spaces. Names starting with '#' are quoted but not listed as tables, so "#fields" gives "" and
// "##Temp" is missing from the DailyFB tables.
TEST(StatementText, RewritesConstructsAndFindsTables) {
    const RewriteCase cases[] = {
        {"#T 300000 select * From Traces Where (Trace_Date >= DATE '2024-03-01')",
         "select * From Traces Where (Trace_Date >=  '2024-03-01')", "Traces", 300000, 1},
        {"  \n#T 200000 \n Select *\nFrom PaceRms Order by DATE", "Select *\nFrom PaceRms Order by DATE", "PaceRms",
         200000, 1},
        {"Select TOP 5 * From Groups Order By Rm_Block DESC", "Select   * From Groups Order By Rm_Block DESC LIMIT 5",
         "Groups", 0, 1},
        {"select a from (select distinct top 2 b from X) q, Y where c in (select d from Z)",
         "select a from (select distinct   b from X LIMIT 2 ) q, Y where c in (select d from Z)", "X,Y,Z", 0, 1},
        {"SELECT Event_No into ##temp FROM Groups  Where (x = 1) Order By \"EVENT_NO\"; Select Event_No From DailyFB "
         "Where Event_no in (select Event_No from ##Temp)",
         "Select Event_No From DailyFB Where Event_no in (select Event_No from \"##Temp\")", "DailyFB", 0, 2},
        {" Select * from #fields Where (upper(table_name) LIKE 'SALE%')",
         "Select * from \"#fields\" Where (upper(table_name) LIKE 'SALE%')", "", 0, 1},
        {"Create Index ALIASNAME on LOGPATHCR (ALIASNAME)", "Create Index \"t_logpathcr\".ALIASNAME on LOGPATHCR (ALIASNAME)",
         "LOGPATHCR", 0, 1},
        {"create table Notes (ID autoinc, BODY memo, \"WHEN\" date)",
         "create table \"t_notes\".Notes (ID INTEGER PRIMARY KEY AUTOINCREMENT, BODY TEXT, \"WHEN\" date)", "Notes", 0, 1},
        {"Update Account Set Last_Call = NULL, Name = 'it''s; fine' -- trailing; comment",
         "Update Account Set Last_Call = NULL, Name = 'it''s; fine' -- trailing; comment", "Account", 0, 1},
        {"insert into Users (Name) select name from \"Old Users\" join Extra on 1=1", "", "Users,Old Users,Extra", 0, 1},
        {"select 'DATE ''x''' from T where \"date\" = TIMESTAMP '2024-01-02 10:00:00'",
         "select 'DATE ''x''' from T where \"date\" =  '2024-01-02 10:00:00'", "T", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        RequestText r = parseRequestText(c.text);
        ASSERT_EQ(r.statements.size(), c.statements);
        EXPECT_EQ(r.timeoutMs, c.timeoutMs);
        // Text is trimmed because rewriting keeps surrounding whitespace, such as the newline and
        // space before "Select" in the second case.
        if (*c.sql) {
            EXPECT_EQ(core::trimmed(r.statements.back().sql), c.sql);
        }
        EXPECT_EQ(joined(r.statements.back().tables), c.tables);
    }
}

TEST(StatementText, SelectIntoBecomesATemporaryTable) {
    RequestText r = parseRequestText("SELECT Event_No into ##temp FROM Groups Order By \"EVENT_NO\"; select 1");
    // "into ##temp" is removed, leaving its spaces, and the rest becomes the body of a quoted
    // temporary table.
    EXPECT_EQ(r.statements[0].sql, "CREATE TEMP TABLE \"##temp\" AS SELECT Event_No   FROM Groups Order By \"EVENT_NO\"");
    EXPECT_EQ(joined(r.statements[0].tables), "Groups");
}

// "drop index Foo.ByName" splits into target Foo and index ByName; a bare index name leaves the
// target empty; a created index targets the table after ON.
TEST(StatementText, DdlKindsAndTargets) {
    auto one = [](const char* text) { return parseRequestText(text).statements.at(0); };
    EXPECT_EQ(one("DROP TABLE if exists Foo").kind, StatementText::Kind::DropTable);
    EXPECT_TRUE(one("DROP TABLE if exists Foo").ifExists);
    EXPECT_EQ(one("drop index Foo.ByName").target, "Foo");
    EXPECT_EQ(one("drop index Foo.ByName").indexName, "ByName");
    EXPECT_EQ(one("drop index ByName").target, "");
    EXPECT_EQ(one("create unique index if not exists I on T (a)").target, "T");
}

// Every way the engine quotes a name, and a parameter it reads on through
// "(...)", hides a ';' and an apostrophe from the splitter as from the engine.
TEST(StatementText, SplitsWhereTheEngineEndsAStatement) {
    // Each text must split into exactly two statements, the second starting with the UPDATE and
    // naming only T1, whatever quoting, comment or parameter hides ';' or an apostrophe in the
    // first.
    const char* texts[] = {
        "SELECT 1 AS [a'b]; UPDATE T1 SET V = 'x'",
        "SELECT 1 AS `a'b`; UPDATE T1 SET V = 'x'",
        "SELECT [x;y] FROM [T'1]; UPDATE T1 SET V = 'x'",
        "SELECT 1 AS `a``;'b`; UPDATE T1 SET V = 'x'",
        "SELECT $a(b';c); UPDATE T1 SET V = 'x'",
        "SELECT 1 /* it's; */; UPDATE T1 SET V = 'x' -- it's",
        // The engine reads a name's letters outside ASCII as letters: ":aé(((x)" is one parameter.
        "SELECT :aé(((x) ; UPDATE T1 SET V = 'x'",
        "SELECT $éa(((x) ; UPDATE T1 SET V = 'x'",
        "SELECT @é; UPDATE T1 SET V = 'x'",
        "SELECT (1; UPDATE T1 SET V = 'x'",  // the engine ends a statement at any ';'
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const RequestText r = parseRequestText(text);
        ASSERT_EQ(r.statements.size(), 2u);
        EXPECT_EQ(core::trimmed(r.statements.back().sql).substr(0, 21), "UPDATE T1 SET V = 'x'");
        EXPECT_EQ(joined(r.statements.back().tables), "T1");
    }
    // Tables are given without their quoting: brackets go, and a doubled backtick becomes one, so
    // `U``2` gives U`2.
    EXPECT_EQ(joined(parseRequestText("select * from [T'1] join `U``2` on 1").statements.at(0).tables), "T'1,U`2");
}

TEST(StatementText, RefusesATriggerAndATableRenameInWords) {
    const std::pair<const char*, const char*> cases[] = {
        {"CREATE TRIGGER t AFTER INSERT ON T1 BEGIN UPDATE T2 SET V = 1; END", "Triggers cannot be made here"},
        {"create temp trigger t after insert on ##x begin select 1; end", "Triggers cannot be made here"},
        {"ALTER TABLE T1 RENAME TO T2", "A table cannot be renamed here"},
        {"alter table [T1] rename to `T2`", "A table cannot be renamed here"},
    };
    // The refusal must throw SqlError carrying the given words; returning normally is recorded as
    // a failure.
    for (const auto& [text, said] : cases) {
        SCOPED_TRACE(text);
        try {
            parseRequestText(text);
            ADD_FAILURE() << "not refused";
        } catch (const SqlError& e) {
            EXPECT_NE(std::string(e.what()).find(said), std::string::npos) << e.what();
        }
    }
    // A column's new name leaves the table where it is.
    EXPECT_NO_THROW(parseRequestText("ALTER TABLE T1 RENAME COLUMN A TO B"));
    // RENAME without the word COLUMN still names a column, so it is accepted as well.
    EXPECT_NO_THROW(parseRequestText("ALTER TABLE T1 RENAME A TO B"));
}

TEST(StatementText, RefusesBadInput) {
    const char* bad[] = {
        "select * from T where a = 'open",             // unterminated literal
        "select * from T where \"a = 1",               // unterminated name
        "select * from T where d = DATE '2024-02-30'",  // no such day
        "select * from T where d = DATE '03/01/2024'",  // not the ISO form
        "ATTACH '/etc/passwd' AS x",
        "pragma writable_schema = 1",
        "vacuum into '/tmp/copy'",
        "#T abc select 1",
        "create table \"../escape\" (a int)",
        "select [a from T",  // unterminated bracketed name
        "select `a from T",
        "select $a(b from T",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parseRequestText(text), SqlError);
    }
    // The engine's prepare ends at a NUL: the statement after it would not run.
    EXPECT_THROW(parseRequestText(std::string_view("select 1 \0 delete from T2", 25)), SqlError);
}

}  // namespace
}  // namespace sql
