#pragma once
// Ends the process at a point inside the engine's commit of one group of a
// post over several files, where no stage hook of ours reaches.

#include <cstddef>

namespace sql::testing {

enum class CommitPoint {
    SuperJournalWritten,  // the super-journal is on disk, no file's journal names it yet
    OneTableWritten,      // the first table file's journal names it and its new pages are on disk
};

// From now on every file of the engine in this process goes through a layer
// that calls _exit(9) once the commit of group `group` reaches `point`.
void dieInsideGroupCommit(size_t group, CommitPoint point);

}  // namespace sql::testing
