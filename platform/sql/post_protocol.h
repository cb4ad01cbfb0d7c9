#pragma once
// The protocol between posts over several tables, statements and openers of a
// database, in one place: who takes which lock, in which order, for how long,
// and what each says when it gives up. The mechanics live elsewhere (the
// post's groups in database_posts.cpp, the database's lock in
// database_lock.h); they follow this.
//
// The locks, always taken in this order and given back in the other:
//   P  the post's own lock, ".posts/ID.lock" (exclusive): its poster's from
//      before the file can be seen; later a finisher's. Only a mutex between
//      those who act on the post: nobody takes it to learn whether a poster
//      lives.
//   T  each table's write lock (the engine's, BEGIN IMMEDIATE), taken group by
//      group in one order for everyone: by lower-case table name.
//   D  the database's lock (database_lock.h): shared by a statement text,
//      exclusive by a poster over several tables or a finisher while it
//      commits.
// And one record:
//   C  the cut mark ".posts/commit.cut", made and removed only under D
//      exclusive. A live poster keeps D exclusive from making C to removing
//      it, so C seen under D (shared or exclusive) means a post was cut: its
//      poster died between its decision and its last commit. Asking costs a
//      statement one stat().
//
// The poster (Database::applyPosts) keeps a small page cache per table
// (kPostCacheKb, database.cpp); its changed pages past it go to the table's
// file before the commit (the engine's spill), the old ones in the table's
// journal. From then until its commit the poster holds that table from its
// readers too.
//
//   start -P-> locked -T (in order)-> changed -D excl.-> holds D
//                                        |                 | C there?
//      gives up "table X ... is being    |                 +--yes--> rolls back, lets go of
//      changed by another user"          |                 |         D, T, P; finishes the cut
//      (T not had within busyTimeout)    |                 |         post(s), starts again
//                                        |                 no
//      gives up "... is being read or changed by other     |
//      users" (D not had within busyTimeout)               v
//                     (one group: commits) <--one group-- prepared --several groups--> C made
//                                                                                      |
//     done: files, then C removed, D let go <-- committed 1..n <-- decided (record durable)
//                                                    |
//                         a commit fails after the decision (another program holds a
//                         table past busyTimeout, a full disk):
//                           the first group's: it rolls back, its record goes (the folder
//                             flushed) and C, lets go; "Changes not saved: ..."
//                           a later one's: the post is saved. It rolls back the rest, lets
//                             go of D, T, P and finishes its own post as any finisher does
//                             (waiting as one): done, or CompletionPending "The change ...
//                             is saved, but written to N of its M tables so far: ... since
//                             <what stops it>. ... Do not make the change again"
//
//   A kill between "C made" and "done" leaves C: the post is cut. Before its
//   decision it left nothing saved; after, the finisher completes it. "Files"
//   go in an order a power cut keeps: the record first, the folder flushed,
//   then the group markers (a replay reads a missing marker as a group not
//   committed) and the rest; a flush that fails leaves them to the next opener.
//
// A writer of one table (applyChanges, a spool over one table, an Inserter,
// sql::Table's edits: Database::writeTable):
//
//   T of its table -> C there? yes: lets go of T, finishes the cut post(s)
//   (the mark may be a live poster's over other tables, seen without D: the
//   finisher then only waits for its commits), tries again -> writes,
//   commits. So a writer that waited for its table behind a poster killed
//   meanwhile never changes a table before the cut post is replayed there.
//   A table dropped (dropTable) finishes a cut post first the same way.
//
// A statement text (Database::runText):
//
//   D shared (waits up to busyTimeout or its own time-out; gives up "cannot be
//   read now: another user's change to several of its tables is being saved")
//   (a text with its own BEGIN, COMMIT, END, ROLLBACK, SAVEPOINT or RELEASE
//   is refused before it runs: it would take its tables in its own order)
//     -> C there? yes: lets go of D, finishes the cut post(s), tries again
//     -> runs. Waiting for a table, a statement waits as any reader or
//        writer does, up to its time-out, unless a poster that waits for D,
//        which this text holds, holds that table (its write lock, for a table
//        the statement writes; its spilled pages, for one it only reads).
//        Then the text gives way: one that has only read so far lets go of D
//        and runs again from its start, until its time-out, so it reads the
//        post wholly or not at all and never fails for it; one that has
//        changed something fails, the failing statement having changed
//        nothing, with a message naming the table and the poster
//        (posterWaiting()). Behind a writer that is no waiting poster, a
//        statement only waits.
//
// The finisher of a cut post (a statement or poster that saw C, an opener
// that saw a decided record under D), per decided post, in the poster's order:
//   P (waits: another finisher is at it) -> record still there? -> T of the
//   post's groups in order -> D exclusive -> commits the groups whose marker
//   is not set -> removes the post's files, and C when no decided record is
//   left -> lets go. It never waits for a table while holding D. It gives up
//   in words: "which this user cannot finish: ..." (P, .posts or a table not
//   writable; who can finish it is named) or "which cannot be finished now:
//   other users are reading or changing the database" (D not had in time).
//   A post its tables no longer take (a program outside this one changed
//   them since: a row it changes gone, a rule a row would break, a table
//   gone) is never completed: holding D, the finisher renames its record to
//   ".posts/ID-unfinished", removes its other files and C (when no decided
//   record is left) and says once what was saved where and what to do; its
//   caller's own work stops there, and everything after reads and writes
//   the database as usual. What passes (another holder, a full disk, a
//   time-out) leaves the post for the next finisher.
//
// The opener (Database's constructor): a post without a decided record whose
// P it can take has lost its poster, and none of it was saved: its files go.
// A decided record is acted on only when D can be had at once (then it is
// cut); otherwise a poster commits it, and statements see C if it dies.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/sql/posts_folder.h"
#include "platform/sql/record_set.h"

namespace sql::post {

// The cut mark of a database folder.
std::filesystem::path cutMark(const std::filesystem::path& folder);
// Whether anything stands at the mark `file` (cutMark()): one lstat.
bool cutSeen(const std::string& file);
// Makes the mark in ".posts", opened as `dir` (the caller holds D
// exclusively); 0 or why it could not.
int makeCutMark(int dir, const SharedModes& modes);
// Removes the mark from ".posts", opened as `dir` (the caller holds D
// exclusively); 0 or why it could not.
int removeCutMark(int dir);

// The posts' indexes (by their tables' names) in the order their tables'
// write locks are taken: by lower-case table name, the caller's order kept
// among one table's posts.
std::vector<size_t> lockOrder(const std::vector<std::string>& tables);

// What a poster writes into its lock file as it starts waiting for D: its
// process, its user and its tables. Its table locks are held until its files
// are gone, so a note beside a table held names a poster waiting for D, or
// committing, which no statement text sees.
std::string posterNote(const std::vector<std::string>& tables);
// Among the posters waiting for D, the one whose note names `table`:
// "process N of the user "name"", or nullopt when none does.
std::optional<std::string> posterWaiting(const std::filesystem::path& folder, const std::string& table);

}  // namespace sql::post
