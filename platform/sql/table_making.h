#pragma once
// A new table's file appears under its name only whole. Its maker makes the
// file under a passing name in ".posts" ("making-NAME-RANDOM"), has the engine
// make the table there and commit, then renames the file into place where
// nothing has the name and flushes the database folder. A kill or a power cut
// thus leaves the table whole or absent, never an empty file under its name,
// and two makers of one table never touch each other's file: the second is
// told the table exists.
//
// Makers of one table (its name in any letter case) take turns at its gate
// (table_gates.h), which a maker holds from before its passing file is made
// until the table is in place or its file removed. A passing file whose
// table's gate no one holds is therefore a dead maker's: the next open of the
// database, or the next making of that table, removes it with its journal.
// Where the file system keeps no locks, makers do not take turns and what a
// dead one left stays.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/sql/table_gates.h"

namespace sql {

class TableMaking {
public:
    // The making of `table` in the database in `folder`, whose ".posts" is
    // open as `posts` (kept open by the caller while this lives).
    TableMaking(std::filesystem::path folder, int posts, std::string table);
    // Removes the passing file and its journal unless placed, then opens the gate.
    ~TableMaking();
    TableMaking(const TableMaking&) = delete;
    TableMaking& operator=(const TableMaking&) = delete;

    // Tries to close the table's gate: false while another maker holds it,
    // else true (held, or where no gate can be held: no locks kept there).
    bool takeTurn();
    // Whether a file in the database folder has the table's name (in any
    // letter case), looked for in its turn; what an earlier build's maker
    // killed before its rename left there goes meanwhile.
    bool nameTaken();
    // Removes what dead makers of the table left in ".posts", then makes the
    // passing file, empty, with the folder's group and modes: 0 or why not.
    int begin();
    // The passing file, for the engine to make the table in.
    std::filesystem::path file() const;
    // Puts the passing file in place as `fileName` in the database folder,
    // where nothing has that name, and flushes the folder: 0 or why not
    // (EEXIST: a file has that name; with placed(), why the folder could
    // not be flushed).
    int place(const std::string& fileName);
    // Whether the file took its name (its folder flushed or not).
    bool placed() const { return placed_; }

private:
    std::filesystem::path folder_;
    int posts_;
    std::string table_;
    std::string passing_;
    TableGates gate_;
    bool made_ = false;
    bool placed_ = false;
};

// Where the file `file` has a new table's name but holds no table (as the
// engine says): nullopt once it is gone, this user's own and empty (what an
// earlier build's making cut short left), for the table to be made afresh;
// else why no table is made in it, naming its owner: a table lives only in
// a file its maker made, never in one another user may rewrite or open to
// anyone.
std::optional<std::string> clearFileHoldingNoTable(const std::filesystem::path& file);

// The table whose making left `name` in ".posts" (its passing file or its
// journal); nullopt for any other name.
std::optional<std::string> madeTableOf(const std::string& name);

// Removes the files `names` of ".posts" (opened as `posts`) that makers of
// new tables left (madeTableOf()), where no maker holds the table's gate.
void clearCutMakings(const std::filesystem::path& folder, int posts, const std::vector<std::string>& names);

}  // namespace sql
