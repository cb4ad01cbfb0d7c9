#pragma once
// Which databases a run over the ticked hotels has changed (the SQL runner's
// text, the document upload's row), by what they are (DatabaseName), and
// where each ticked hotel stands when the run stops: a hotel holds what its
// database took, through whichever of its hotels the run took it. Where a
// hotel's database cannot be told, it may hold it: never told that nothing
// reached it.

#include <string>
#include <vector>

#include "reports/tools/tool_run.h"

namespace reports::tools {

enum class Stand {
    Stopped,  // kept in the database of the hotel the run stopped at
    Took,     // its database took all of it
    Untouched,
    Unknown,  // its database cannot be told apart from one that took some of it
};

class ReachedDatabases {
public:
    // Hotel `code`'s database took all of it (the first hotel of that database) or holds it already.
    void took(const std::string& code, const DatabaseName& database);
    bool holds(const DatabaseName& database) const { return find(database) != nullptr; }
    // The ticked hotels that took all of it or hold it, in ticked order.
    const std::vector<std::string>& hotels() const { return hotels_; }
    // The hotel through which a database holding it took it.
    const std::string& through(const DatabaseName& database) const { return find(database)->code; }

    // Where a hotel of `database` stands when the run stopped at a hotel of
    // `stopped`, whose database took some of it when `stoppedTook`; `stopped`
    // null for the stopped hotel itself.
    Stand standOf(const DatabaseName& database, const DatabaseName* stopped, bool stoppedTook) const;

private:
    struct Reached {
        DatabaseName database;
        std::string code;
    };
    const Reached* find(const DatabaseName& database) const;

    std::vector<Reached> reached_;
    std::vector<std::string> hotels_;
    bool allKnown_ = true;
};

// The ticked hotels from the `from`th on, each with its database as the run
// would reach it (a "Remote" row moves the session to the server for good); a
// code the hotel list lacks is left out.
struct TickedDatabase {
    std::string code;
    DatabaseName database;
};
std::vector<TickedDatabase> databasesFrom(const ToolRun& run, size_t from);

// The `at`th ticked hotel's database, whose row the run could not connect to
// (a default name, told by nothing, for a code the list lacks), and those past it.
struct UnreachedHotel {
    DatabaseName database;
    std::vector<TickedDatabase> past;
};
UnreachedHotel unreachedHotel(const ToolRun& run, size_t at);

// The other ticked hotels whose database the `at`th hotel's, not told by what
// it is, may be: those that took it (`reached`), and those past it in
// `past` but one spelled as it is or whose folder does not exist. A run that
// goes on there would take what one database holds as one more database's.
std::vector<std::string> mayShareItsDatabase(const ReachedDatabases& reached, const std::vector<TickedDatabase>& past,
                                             const DatabaseName& database);

}  // namespace reports::tools
