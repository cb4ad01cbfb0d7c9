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
    SqlError(const std::string& message, std::string statement, int failedStatement = 0, bool changedBefore = true)
        : ds::DatasetError(message),
          statement_(std::move(statement)),
          failedStatement_(failedStatement),
          changedBefore_(changedBefore) {}
    // The statement a server's failure concerns, for a details part: the
    // message names the server, database and table, and leaves it out.
    const std::string& statement() const { return statement_; }
    // Which statement of a text of several failed, 1 for the first: each one
    // before it ran and was saved as it ended. 0 for a text of one statement,
    // and for a failure outside the text's statements (a text refused as a
    // whole, a lost connection).
    int failedStatement() const { return failedStatement_; }
    // Whether a statement before the failed one changed a table, as the
    // engine said while preparing it (a SELECT changes none): true unless the
    // database said otherwise.
    bool changedBefore() const { return changedBefore_; }

private:
    std::string statement_;
    int failedStatement_ = 0;
    bool changedBefore_ = true;
};

// The statement ran longer than its time-out, or the answer did not come in
// time, or it waited for another user longer than it may (TableHeld).
class TimeoutError : public SqlError {
public:
    using SqlError::SqlError;
};

// Another user held a table (or the database's lock) that the statement or
// change needed for longer than it may wait: nothing of that statement or
// change was done, and it passes. Its message names what was held and says to
// try again; a server answers it as a time-out.
class TableHeld : public TimeoutError {
public:
    using TimeoutError::TimeoutError;
};

// The server could not be reached, refused the connection, or the connection broke.
class ConnectionError : public SqlError {
public:
    using SqlError::SqlError;
};

// Nothing of the request reached the server whole: no connection could be
// made (refused, unreachable, an unknown host, none free), or it broke or
// stalled before the request's last byte went. The server carried out none
// of it.
class NotSent : public ConnectionError {
public:
    using ConnectionError::ConnectionError;
};

// The server refused the request: wrong secret, unknown service or database.
class AccessError : public SqlError {
public:
    using SqlError::SqlError;
};

// Not a failure of the change: it is saved, and the message says what stands
// against it; making it again would make it twice. A server answers it as
// done, its message beside its result (a client that does not know it takes
// it for done), and the client throws it again: a post's as a
// CompletionPending, a text's as this. A record set's post, delete or open
// ends as done (ds::ChangeMade).
class SavedWithNote : public SqlError, public ds::ChangeMade {
public:
    using SqlError::SqlError;
};

// A change saved whose flush to the disk failed once its commit was made (a
// drive that cannot write, say): a power cut may still undo it. Its message
// says which change, with core::notFlushed()'s words.
class SavedUnflushed : public SavedWithNote {
public:
    using SavedWithNote::SavedWithNote;
};

// A change to several tables that is saved (its decision on disk) but not
// yet written to every one of them, what stops it named in the message. The
// next statement, open or change of the database writes the rest.
class CompletionPending : public SavedWithNote {
public:
    using SavedWithNote::SavedWithNote;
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
// Said before that quote when the statements before the failed one changed no
// table, for clients that show the text as it comes.
inline constexpr std::string_view kNothingChangedBefore = " (the statements before it changed nothing)";
// The error's text as an answer carries it: its message, kNothingChangedBefore
// where that holds, and its statement's quote; the message alone without a statement.
std::string answerText(const SqlError& e);
// `message` without a trailing statementQuote(statement, n) of either form:
// the client keeps the statement apart, as an SqlError's statement(), and
// the failed statement's number in `failedStatement` (0 when none); nor
// kNothingChangedBefore before it, which sets `changedBefore` false (else true).
std::string withoutStatementQuote(std::string message, std::string_view statement, int* failedStatement = nullptr,
                                  bool* changedBefore = nullptr);

}  // namespace sql
