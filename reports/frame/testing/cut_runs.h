#pragma once
// A tool's run that rewrites a table, killed before each of its file steps in
// turn; after each kill a shared open of the table writes a change and a
// report reads the table. The change is kept, or refused in words that say a
// run was cut off: never told done and then put back over.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/xbase/table.h"

namespace reports::testing {

struct CutRunWalk {
    std::filesystem::path folder;                // the table's folder: the steps on paths in it count
    std::string table;                           // the table the run rewrites
    std::vector<std::string> run;                // arguments that make this test binary run the tool there
    std::vector<std::string> settings;           // what that run is given ("NAME=value")
    std::function<void()> prepare;               // the folder as the run finds it, made afresh for each step
    std::function<void(xbase::Table&)> change;   // the writer's change on the table, open shared
    std::function<bool()> changed;               // a report's read of the table: whether it holds the change
};

// Walks every step up to the one the run ends on its own at; returns how
// many steps it was killed at.
int walkCutRun(const CutRunWalk& walk);

// Expects `said` to refuse a put-back that `maker`'s list asks for but the
// files `files` of `table` he may not change now: in words that say the
// table may be half written or the mark no run's, that nothing was changed,
// to ask him, and to restore a backup only where the table is found half
// written.
void expectToldNotCertain(const std::string& said, const std::string& maker, const std::string& files,
                          const std::string& table);

// Expects `said` to refuse `table`, whose record file carries a run's mark
// that no list of copies beside it fits: in words that say a run may have
// been cut off or the mark put there by one able to write the record file,
// that nothing was changed, to ask `markers` (who own and may write it), to
// restore a backup only where the table is found half written, and who may
// take the mark off where it is whole.
void expectToldNoListFits(const std::string& said, const std::string& table, const std::string& markers);

}  // namespace reports::testing
