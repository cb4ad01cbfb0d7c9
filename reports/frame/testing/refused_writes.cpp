/*
 * Plants and removes an SQLite trigger that aborts one event on one table, so a test can make an
 * SQL hotel's writes fail. Both go through execOnTable, which finds the table's file and runs a
 * single statement on it.
 */
#include "reports/frame/testing/refused_writes.h"

#include <sqlite3.h>

#include <stdexcept>

#include "platform/core/files.h"
#include "platform/core/text.h"

namespace reports::testing {

namespace {

void execOnTable(const std::filesystem::path& database, const std::string& table, const std::string& statement) {
    // Each table is its own file, the table name plus ".va1", found ignoring case.
    const auto file = core::findNoCase(database, table + ".va1");
    if (!file) throw std::runtime_error("No table " + table + " in " + database.string());
    sqlite3* db = nullptr;
    int rc = sqlite3_open(file->c_str(), &db);
    char* error = nullptr;
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error);
    // SQLite's own error text is preferred; the result code's text is the fallback, as when the
    // open itself failed and no statement ran.
    const std::string message = error ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    // The handle is closed before any throw, so a failure leaves nothing open.
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error(statement + ": " + message);
}

// There is one name per event, e.g. "UPDATE" gives "refuse_updates". allowWrites drops exactly
// what refuseWrites made, and a second refuseWrites for the same event throws because the trigger
// already exists.
std::string triggerName(const std::string& event) { return "refuse_" + core::toLower(event) + "s"; }

}  // namespace

void refuseWrites(const std::filesystem::path& database, const std::string& table, const std::string& event) {
    execOnTable(database, table,
                "CREATE TRIGGER " + triggerName(event) + " BEFORE " + event + " ON \"" + table +
                    "\" BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
}

void allowWrites(const std::filesystem::path& database, const std::string& table, const std::string& event) {
    execOnTable(database, table, "DROP TRIGGER " + triggerName(event));
}

}  // namespace reports::testing
