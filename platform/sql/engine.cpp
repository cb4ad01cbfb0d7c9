#include "platform/sql/engine.h"

#include "platform/sql/engine_files.h"

namespace sql {

namespace {

[[noreturn]] void throwFailure(int rc, const std::string& message) {
    // The engine says only that it could not open a file: the layer under it says which, and why.
    if ((rc & 0xff) == SQLITE_CANTOPEN || ((rc & 0xff) == SQLITE_ERROR && message.starts_with("unable to open")))
        if (auto refused = takeEngineFileRefusal()) throw SqlError(*refused);
    if ((rc & 0xff) == SQLITE_FULL) throw DiskFull(message);
    // A file the layer could not remove (another member's, in a sticky folder): it says whose.
    if ((rc & 0xff) == SQLITE_IOERR)
        if (auto refused = takeEngineRemovalRefusal()) throw SqlError(*refused);
    // A failed read comes back as an I/O error or as damage the engine read
    // into what it did not get: which, the layer under it noted.
    if ((rc & 0xff) == SQLITE_IOERR || (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB)
        if (std::string failed = failedEngineReads(); !failed.empty()) throw ReadFailed(failed);
    if ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB) throw FileDamaged(message);
    if ((rc & 0xff) == SQLITE_BUSY) throw TableBusy(message);
    // Judged by the failing call's own code: the connection's last one may be
    // another statement's by the time anyone asks.
    if ((rc & 0xff) == SQLITE_CONSTRAINT || (rc & 0xff) == SQLITE_MISMATCH || (rc & 0xff) == SQLITE_ERROR)
        throw TableRefusal(message);
    throw SqlError(message);
}

}  // namespace

void throwEngineError(sqlite3* db, int rc) {
    // Refused before the engine held it: the connection's length limit says how long a value may be.
    if ((rc & 0xff) == SQLITE_TOOBIG && db)
        throw SqlError("A value or row is longer than the database takes here (" +
                       std::to_string(sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1) >> 20) + " MB at most)");
    const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throwFailure(rc, msg ? msg : sqlite3_errstr(rc));
}

Stmt::Stmt(sqlite3* db, std::string_view text, std::string_view* rest) : db_(db) {
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, text.data(), static_cast<int>(text.size()), &st_, &tail);
    if (rc != SQLITE_OK) throwEngineError(db, rc);
    if (rest) *rest = tail ? text.substr(static_cast<size_t>(tail - text.data())) : std::string_view();
}

Stmt wholeStatement(sqlite3* db, std::string_view text) {
    std::string_view rest;
    Stmt stmt(db, text, &rest);
    const size_t from = rest.find_first_not_of(" \t\n\r\f");  // the engine's blanks
    if (from == std::string_view::npos) return stmt;
    // Comments alone prepare to no statement.
    sqlite3_stmt* next = nullptr;
    const int rc = sqlite3_prepare_v2(db, rest.data(), static_cast<int>(rest.size()), &next, nullptr);
    sqlite3_finalize(next);
    if (rc == SQLITE_OK && !next) return stmt;
    throw SqlError("The statement text was not split where the engine ends its statements: it ends one before \"" +
                   std::string(rest.substr(from, 40)) +
                   "\", so this statement and those after it did not run. Send them one at a time.");
}

bool Stmt::step() {
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throwEngineError(db_, rc);
}

void execSimple(sqlite3* db, const char* text) {
    char* err = nullptr;
    int rc = sqlite3_exec(db, text, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throwFailure(rc, msg);
    }
}

int commitFlushed(sqlite3* db) {
    forgetUnflushedCommits();
    execSimple(db, "COMMIT");
    return unflushedCommit();
}

}  // namespace sql
