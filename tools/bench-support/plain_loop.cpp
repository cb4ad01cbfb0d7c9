/*
 * Runs a report's SQL requests directly on SQLite, outside the reports. It counts rows, folds
 * every value into a checksum and adds up the seconds. run takes one request against one hotel
 * database, attaching each named table file to an in-memory connection. runHotels runs the
 * hotel-list query and then each hotel's statements for every hotel of the unit. rows, checksum
 * and seconds grow across calls.
 */
#include "tools/bench-support/plain_loop.h"

#include <sqlite3.h>

#include <chrono>
#include <map>
#include <set>
#include <stdexcept>

#include "platform/core/text.h"
#include "platform/sql/statement_text.h"
#include "reports/frame/hotel_entry.h"

namespace bench {
namespace {

namespace fs = std::filesystem;

struct Connection {
    sqlite3* db = nullptr;
    // sqlite3_close does nothing on a null handle, so this runs even when the open failed.
    ~Connection() { sqlite3_close(db); }
    void check(int rc, const std::string& what) const {
        if (rc != SQLITE_OK) throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in " + what);
    }
};

fs::path tableFile(const fs::path& database, const std::string& table) {
    // Each table is its own file "<table>.va1" in the database folder, found ignoring case, so
    // "Hotels2" finds "HOTELS2.VA1".
    for (const auto& f : fs::directory_iterator(database))
        if (core::equalsNoCase(f.path().filename().string(), table + ".va1")) return f.path();
    throw std::runtime_error("no table " + table + " in " + database.string());
}

}  // namespace

void PlainLoop::run(const fs::path& database, const std::string& request) {
    const auto start = std::chrono::steady_clock::now();
    Connection c;
    // Opened as the query service opens its connections: one thread per connection.
    c.check(sqlite3_open_v2(":memory:", &c.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr), "open");
    std::set<std::string> attached;
    for (const sql::StatementText& st : sql::parseRequestText(request).statements) {
        for (const std::string& table : st.tables) {
            // Temporary tables (a leading '#') and tables already attached in this request are
            // skipped, with names compared in lower case.
            if (table.empty() || table[0] == '#' || !attached.insert(core::toLower(table)).second) continue;
            const std::string attach = "ATTACH '" + tableFile(database, table).string() + "' AS " + sql::schemaFor(table);
            c.check(sqlite3_exec(c.db, attach.c_str(), nullptr, nullptr, nullptr), attach);
        }
        sqlite3_stmt* stmt = nullptr;
        c.check(sqlite3_prepare_v2(c.db, st.sql.c_str(), -1, &stmt, nullptr), st.sql);
        const int columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            ++rows;
            for (int col = 0; col < columns; ++col) {
                switch (sqlite3_column_type(stmt, col)) {
                    // The checksum forces every column to be read. Integers add their value,
                    // floats their truncated value, text its byte count plus one, and blobs their
                    // byte count.
                    case SQLITE_INTEGER: checksum += sqlite3_column_int64(stmt, col); break;
                    case SQLITE_FLOAT: checksum += static_cast<int64_t>(sqlite3_column_double(stmt, col)); break;
                    case SQLITE_TEXT:
                        checksum += sqlite3_column_bytes(stmt, col) + (sqlite3_column_text(stmt, col) ? 1 : 0);
                        break;
                    case SQLITE_BLOB: checksum += sqlite3_column_bytes(stmt, col); break;
                    default: break;
                }
            }
        }
        sqlite3_finalize(stmt);
    }
    // The time includes opening the connection and attaching, not just the queries.
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void PlainLoop::runHotels(const reports::UnitState& unit, const HotelStatements& statementsOf) {
    std::map<std::string, int> hotelsPerDatabase;
    // Hotels are counted first, so each hotel's statements know whether its database is shared;
    // three hotels on one path each get true.
    for (const reports::THotelEntry& e : unit.HotelList) ++hotelsPerDatabase[e[reports::kHotelAliasPath]];
    for (const reports::THotelEntry& e : unit.HotelList) {
        const std::string& db = e[reports::kHotelAliasPath];
        run(db, "Select * From Hotels2 Order by LOCCODE");
        for (const std::string& s : statementsOf(e.code(), hotelsPerDatabase[db] > 1)) run(db, s);
    }
}

}  // namespace bench
