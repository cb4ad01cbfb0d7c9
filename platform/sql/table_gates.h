#pragma once
// Turns among the writers of a database's tables. The engine gives a table's
// write lock to whoever asks for it first once it is free, and a writer that
// waits asks only now and then: one that lets go of a table and takes it
// again at once (a tool posting one change after another) gets it back before
// a writer that waits for it, which may then wait past its time-out however
// short each of the other's changes is.
//
// So each table has a gate, the file ".posts/gate-HASH" (HASH: of its
// lower-case name), there only while a writer waits for the table. A writer
// that has waited a moment for its tables' write locks makes their gates and
// holds them (an exclusive flock) until it has the locks, then removes them;
// every post and single-table write passes the gates of all its tables (a
// shared flock, let go at once) before it asks for any of them: those who come
// while a writer waits queue behind it. A writer waits at a gate holding no
// table, so a gate closes no circle: its holder waits only for writers that
// passed it before, and those never wait at a gate again. A gate holds no one
// longer than its table would: one whose holder the system says is stopped
// or gone, or that stays closed while its table stays free (its holder is not
// taking the table), is passed. Gate files go with their wait, so they cost nothing however many
// tables come and go (those a killed waiter left go at the next open).
// A statement text's writing statement passes them too, having let go of the
// database's lock; finishers of cut posts pass no gate; where the file system
// keeps no locks, the gates stay open. The maker of a new table holds its gate
// while it makes it (table_making.h).

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/sql/posts_folder.h"

namespace sql {

// Waits until the gates of `tables` in ".posts", opened as
// `postsFolder` (-1: the database has none), are open, until `until` at most:
// nullopt when passed, else the table whose gate stayed closed. `tableHeld`
// tells whether another writer holds a table now: a gate closed while its
// table stays free is passed.
std::optional<std::string> passTableGates(int postsFolder, const std::vector<std::string>& tables,
                                          std::chrono::steady_clock::time_point until,
                                          const std::function<bool(const std::string& table)>& tableHeld);

// The name in ".posts" of the gate of `table`, in any case.
std::string gateName(const std::string& table);
// Whether `name` in ".posts" is a gate's file.
bool isGateFile(const std::string& name);
// Removes the gate file `name` from ".posts", opened as `postsFolder`, where
// no writer holds it (a killed waiter left it).
void removeIdleGate(int postsFolder, const std::string& name);

// The gates of one writer's tables, closed while it waits for their write
// locks, and opened again and removed as it is destroyed.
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
    // Adds `table` to those whose gates close(), where it is not among them.
    void add(const std::string& table);
    // Whether this writer holds every gate.
    bool holdsAll() const;
    // Whether another waiting writer held a gate this one did not close at
    // its last close(); not where the gate could not be made or opened, nor
    // where the file system keeps no locks (a gate there holds no one).
    bool heldByAnother() const { return heldByAnother_; }

private:
    std::filesystem::path folder_;
    std::vector<std::string> tables_;
    int posts_ = -1;          // ".posts", opened at the first close()
    bool opened_ = false;     // close() was called
    SharedModes modes_{};
    std::vector<int> fds_;    // per table: its gate's file; -1 where it is not open
    std::vector<bool> held_;  // per table: closed by this writer
    bool heldByAnother_ = false;
};

}  // namespace sql
