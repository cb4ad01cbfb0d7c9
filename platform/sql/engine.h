#pragma once
// Thin RAII over the engine's statement handle; failures become SqlError.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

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
class TableBusy : public TableHeld {
public:
    using TableHeld::TableHeld;
};

// A change the table's rows or shape refuse, and go on refusing until someone
// changes the table: the engine's constraint, type or schema failure, read from
// the call that failed, or a key that names no row or several. Never what
// passes (another holder, a full disk, a cancel, a time-out, an I/O error).
class TableRefusal : public SqlError {
public:
    using SqlError::SqlError;
};

// A read of a table file failed (the drive's EIO, which the layer under the
// engine notes, engine_files.h), whatever the engine then said of it ("disk
// I/O error", "malformed"): it may pass, and the file is not damaged for it.
// Its message names the file and what failed (file_trouble.h words it).
class ReadFailed : public SqlError {
public:
    using SqlError::SqlError;
};

// A table file the engine finds damaged (its SQLITE_CORRUPT or SQLITE_NOTADB)
// where no read of it failed: it lasts until the file is repaired or put back.
// The message is the engine's words; where the thrower knows the damaged
// file, they name it (file_trouble.h) and `file` is its name.
class FileDamaged : public SqlError {
public:
    explicit FileDamaged(const std::string& message, std::string file = {}) : SqlError(message), file_(std::move(file)) {}
    const std::string& file() const { return file_; }

private:
    std::string file_;
};

// The connection's own limit on how long a value or row may be
// (SQLITE_LIMIT_LENGTH), lowered for a while so that the engine refuses a
// longer one before it holds any of it, and given back at the end.
class LengthLimit {
public:
    explicit LengthLimit(sqlite3* db) : db_(db), own_(sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1)), now_(own_) {}
    ~LengthLimit() {
        if (now_ != own_) sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, own_);
    }
    LengthLimit(const LengthLimit&) = delete;
    LengthLimit& operator=(const LengthLimit&) = delete;
    // At most `bytes`, never past the connection's own.
    void lowerTo(uint64_t bytes) {
        now_ = bytes < static_cast<uint64_t>(own_) ? static_cast<int>(bytes) : own_;
        sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, now_);
    }
    int own() const { return own_; }
    int now() const { return now_; }

private:
    sqlite3* db_;
    int own_;
    int now_;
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
// SqlError (DiskFull, TableBusy, TableRefusal, ReadFailed, FileDamaged).
[[noreturn]] void throwEngineError(sqlite3* db, int rc);
void execSimple(sqlite3* db, const char* text);
// Commits the transaction under way: 0, or the system's error number of the
// flush that failed once the commit was made (engine_files.h): the change is
// saved all the same. Throws as execSimple where the commit fails.
int commitFlushed(sqlite3* db);

}  // namespace sql
