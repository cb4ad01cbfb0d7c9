#pragma once
// Failures of the SQL layer. All are record-set errors, so callers that catch
// ds::DatasetError see them; the subclasses let a caller tell a time-out or a
// lost connection from a statement the engine rejected.

#include <exception>
#include <string>
#include <string_view>

#include "platform/core/value.h"
#include "platform/dataset/dataset.h"

namespace sql {

class SqlError : public ds::DatasetError {
public:
    using ds::DatasetError::DatasetError;
    SqlError(const std::string& message, std::string statement, int failedStatement = 0)
        : ds::DatasetError(message), statement_(std::move(statement)), failedStatement_(failedStatement) {}
    // The statement a server's failure concerns, for a details part: the
    // message names the server, database and table, and leaves it out.
    const std::string& statement() const { return statement_; }
    // Which statement of a text of several failed, 1 for the first: each one
    // before it ran and was saved as it ended. 0 for a text of one statement,
    // and for a failure outside the text's statements (a text refused as a
    // whole, a lost connection).
    int failedStatement() const { return failedStatement_; }

private:
    std::string statement_;
    int failedStatement_ = 0;
};

// The statement ran longer than its time-out, or the answer did not come in time.
class TimeoutError : public SqlError {
public:
    using SqlError::SqlError;
};

// The server could not be reached, refused the connection, or the connection broke.
class ConnectionError : public SqlError {
public:
    using SqlError::SqlError;
};

// The server refused the request: wrong secret, unknown service or database.
class AccessError : public SqlError {
public:
    using SqlError::SqlError;
};

// Not a failure of the change: a change to several tables that is saved (its
// decision on disk) but not yet written to every one of them, what stops it
// named in the message. The next statement, open or change of the database
// writes the rest; making the change again would apply it twice. A server
// answers it as done, its message beside (a client that does not know it takes
// it for done), and the client throws it again.
class CompletionPending : public SqlError {
public:
    using SqlError::SqlError;
};

// The first characters of a statement on one line, for messages.
std::string statementStart(std::string_view text, size_t max = 60);

// A value as a message quotes it: its text, or its first `max` bytes and
// "..." (a value may be of any size, a message is read by a person).
std::string valueQuote(const core::Value& v, size_t max = 60);

// The statement an error concerns, for a details part: an SqlError's, else empty.
std::string statementOf(const std::exception& e);

// A server's answer carries one text: a refusal names its statement there as
// ` in statement "<start>"` for clients that show the text as it comes; the
// failed statement of a text of several as ` in statement 2 "<its start>"`.
std::string statementQuote(std::string_view statement, int failedStatement = 0);
// `message` without a trailing statementQuote(statement, n) of either form:
// the client keeps the statement apart, as an SqlError's statement(), and
// the failed statement's number in `failedStatement` (0 when none).
std::string withoutStatementQuote(std::string message, std::string_view statement, int* failedStatement = nullptr);

}  // namespace sql
