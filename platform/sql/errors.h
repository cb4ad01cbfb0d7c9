#pragma once
// Failures of the SQL layer. All are record-set errors, so callers that catch
// ds::DatasetError see them; the subclasses let a caller tell a time-out or a
// lost connection from a statement the engine rejected.

#include <exception>
#include <string>
#include <string_view>

#include "platform/dataset/dataset.h"

namespace sql {

class SqlError : public ds::DatasetError {
public:
    using ds::DatasetError::DatasetError;
    SqlError(const std::string& message, std::string statement)
        : ds::DatasetError(message), statement_(std::move(statement)) {}
    // The statement a server's failure concerns, for a details part: the
    // message names the server, database and table, and leaves it out.
    const std::string& statement() const { return statement_; }

private:
    std::string statement_;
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

// The statement an error concerns, for a details part: an SqlError's, else empty.
std::string statementOf(const std::exception& e);

// A server's answer carries one text: a refusal names its statement there as
// ` in statement "<start>"` for clients that show the text as it comes.
std::string statementQuote(std::string_view statement);
// `message` without a trailing statementQuote(statement): the client keeps the
// statement apart, as an SqlError's statement().
std::string withoutStatementQuote(std::string message, std::string_view statement);

}  // namespace sql
