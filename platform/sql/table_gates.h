#pragma once
// Turns among the writers of a database's tables. The engine gives a table's
// write lock to whoever asks for it first once it is free, and a writer that
// waits asks only now and then: one that lets go of a table and takes it
// again at once (a tool posting one change after another) gets it back before
// a writer that waits for it, which may then wait past its time-out however
// short each of the other's changes is.
//
// So each table has a gate, the file ".posts/gate-HASH" (HASH: of its
// lower-case name), made by the first writer that waits for the table and
// never removed. A writer that has waited a moment for its tables' write locks
// holds their gates (an exclusive flock) until it has the locks, and every
// post and single-table write passes the gates of all its tables (a shared
// flock, let go at once) before it asks for any of them: those who come while
// a writer waits queue behind it. A writer waits at a gate holding no table,
// so a gate closes no circle: its holder waits only for writers that passed it
// before, and those never wait at a gate again. A statement text's writing
// statement passes them too, having let go of the database's lock; finishers
// of cut posts pass no gate; where the file system keeps no locks, the gates
// stay open.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/sql/posts_folder.h"

namespace sql {

// Waits until the gates of `tables` in ".posts", opened as
// `postsFolder` (-1: the database has none), are open, until `until` at most:
// nullopt when passed, else the table whose gate stayed closed.
std::optional<std::string> passTableGates(int postsFolder, const std::vector<std::string>& tables,
                                          std::chrono::steady_clock::time_point until);

// The gates of one writer's tables, closed while it waits for their write
// locks and opened again as it is destroyed.
class TableGates {
public:
    TableGates(std::filesystem::path databaseFolder, std::vector<std::string> tables);
    ~TableGates();
    TableGates(const TableGates&) = delete;
    TableGates& operator=(const TableGates&) = delete;

    // Closes the gates not yet closed, making their files where missing; a gate
    // another waiting writer holds, or one that cannot be made, is left to it.
    // Called again while the writer waits, it tries those it could not close.
    void close();

private:
    std::filesystem::path folder_;
    std::vector<std::string> tables_;
    std::vector<int> fds_;    // per table: its gate's file, opened at the first close(); -1 where it cannot be
    std::vector<bool> held_;  // per table: closed by this writer
};

}  // namespace sql
