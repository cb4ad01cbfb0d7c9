#pragma once
// What a request's statement text asks of the engine. The text may start with
// the time-out prefix "#T nnnnn " (milliseconds), hold several statements
// separated by ";", and use constructs the engine spells otherwise: DATE
// 'yyyy-mm-dd' literals, SELECT TOP n, SELECT ... INTO ##temp, #-named
// temporary tables and the field catalogue "#fields". This file turns it into
// engine statements and names the tables each one needs.

#include <string>
#include <string_view>
#include <vector>

namespace sql {

struct StatementText {
    enum class Kind { Other, CreateTable, DropTable, CreateIndex, DropIndex };
    Kind kind = Kind::Other;
    std::string sql;                  // the engine's text, tables left unqualified
    std::vector<std::string> tables;  // names written where a table stands
    std::string target;               // table created/dropped, or the table of an index
    std::string indexName;            // DROP INDEX without a table: the index to find
    bool ifExists = false;            // DROP ... IF EXISTS
    bool ifNotExists = false;         // CREATE ... IF NOT EXISTS
    bool usesFieldCatalogue = false;  // names "#fields"
    size_t writtenFrom = 0, writtenTo = 0;  // where the statement stands in the parsed text, as written
};

struct RequestText {
    int timeoutMs = 0;  // 0: none given
    std::vector<StatementText> statements;
};

// The time-out the "#T nnnnn " prefix gives, in milliseconds; 0 without one.
int statementTimeoutMs(std::string_view text);

// Throws SqlError for an unterminated literal, a bad date literal, or a
// statement kind that requests may not run (ATTACH, DETACH, PRAGMA, VACUUM,
// and transaction control: BEGIN, COMMIT, END, ROLLBACK, SAVEPOINT, RELEASE).
RequestText parseRequestText(std::string_view text);

// How many statements the text holds, split as parseRequestText splits it,
// those it would refuse counted too; 0 when it cannot be split (a literal or
// comment left open).
size_t statementCount(std::string_view text);

// Statement `number` (1 for the first) of a text as written; empty when the
// text has fewer or is refused.
std::string writtenStatement(std::string_view text, int number);

// The engine schema that holds table `name` ("t_" + lower-case name), as
// its name and quoted.
std::string schemaNameFor(std::string_view table);
std::string schemaFor(std::string_view table);

// Table names that can be files: letters, digits, '_' and '$'.
bool isValidTableName(std::string_view name);

}  // namespace sql
