#pragma once
// Thin RAII over the engine's statement handle; failures become SqlError.

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "platform/sql/errors.h"

namespace sql {

// The disk (or quota) ran out of room for a write: the engine's "database or
// disk is full", or a system call's ENOSPC or EDQUOT. Said in words by the
// Database, which knows which database's disk it is.
class DiskFull : public SqlError {
public:
    using SqlError::SqlError;
};

// Another connection held a table longer than the engine waited for it: its
// "database is locked", said in words by the Database, which knows the table.
class TableBusy : public SqlError {
public:
    using SqlError::SqlError;
};

// A change the table's rows or shape refuse, and go on refusing until someone
// changes the table: the engine's constraint, type or schema failure, read from
// the call that failed, or a key that names no row or several. Never what
// passes (another holder, a full disk, a cancel, a time-out, an I/O error).
class TableRefusal : public SqlError {
public:
    using SqlError::SqlError;
};

class Stmt {
public:
    // `rest`, when given, is set to the text past the statement the engine prepared.
    Stmt(sqlite3* db, std::string_view text, std::string_view* rest = nullptr);
    Stmt(Stmt&& o) noexcept : db_(o.db_), st_(o.st_) { o.st_ = nullptr; }
    ~Stmt() { sqlite3_finalize(st_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    sqlite3_stmt* get() const { return st_; }
    // True while a row is ready; false when done.
    bool step();
    void reset() { sqlite3_reset(st_); sqlite3_clear_bindings(st_); }
    bool empty() const { return st_ == nullptr; }  // the text held no statement

private:
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

// Prepares `text`, which must hold one statement: throws SqlError where the
// engine ends its statement before more than blanks and comments (at a ';'
// the text's splitter did not see), which would never run.
Stmt wholeStatement(sqlite3* db, std::string_view text);

// Throws the engine's failure `rc`, the result of the call that failed, as an
// SqlError (DiskFull, TableBusy, TableRefusal).
[[noreturn]] void throwEngineError(sqlite3* db, int rc);
void execSimple(sqlite3* db, const char* text);

}  // namespace sql
