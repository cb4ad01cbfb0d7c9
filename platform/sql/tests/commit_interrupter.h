#pragma once
// Ends the process at a point inside the engine's commit of one group of a
// post over several files, or of any change to one file, where no stage hook
// of ours reaches; or makes every commit of that group fail there, as on a
// full disk.

#include <cstddef>

namespace sql::testing {

enum class CommitPoint {
    SuperJournalWritten,  // the super-journal is on disk, no file's journal names it yet
    OneJournalNamesIt,    // the first table file's journal names it, on disk without its header (the file unchanged)
    OneTableWritten,      // the first table file's journal names it and its new pages are on disk
    JournalWritten,       // any table's journal holds its old pages, on disk, before the table changes
};

// From now on every file of the engine in this process goes through a layer
// that calls _exit(9) once the commit of group `group` reaches `point`.
void dieInsideGroupCommit(size_t group, CommitPoint point);
// The same once any change's journal is written (CommitPoint::JournalWritten).
void dieOnceAJournalIsWritten();

// From now on every commit of group `group` in this process (its poster's,
// a finisher's) fails with the engine's `error` (SQLITE_FULL: a full disk) as
// it writes its super-journal, before any file of the group changes.
// Ended by endGroupCommitFailures(), after which the layer only passes calls on.
void failGroupCommits(size_t group, int error);
void endGroupCommitFailures();

}  // namespace sql::testing
