#pragma once
// The protocol between posts over several tables, statements and openers of a
// database, in one place: who takes which lock, in which order, for how long,
// and what each says when it gives up. The mechanics live elsewhere (the
// post's groups in database_posts.cpp, the database's lock in
// database_lock.h); they follow this.
//
// The locks, always taken in this order and given back in the other:
//   N  the naming lock ".posts/commit.names" (naming_lock.h): shared by a
//      poster from before it makes its lock file's passing name until it
//      holds P, and by a waiter from before it makes a gate until it holds G;
//      exclusive, never waited for, by an opener while it removes passing
//      names and gates no one holds. A maker waits for it only while that
//      opener sweeps: one stopped or gone is passed (naming_lock.h).
//   P  the post's own lock, ".posts/ID.lock" (exclusive): its poster's from
//      before the file can be seen; later a finisher's. A mutex between those
//      who act on the post: nobody takes it to learn whether a post was cut.
//      Its holder's note in the file (posterNote()) names the tables it holds;
//      a text waiting for a table tries P shared for a moment to learn whether
//      that note's writer is still at work (posterHolding()).
//   G  each table's gate (table_gates.h): passed (shared, let go at once) by a
//      poster for all its tables and by a writer of one table, holding no T;
//      held exclusively by a writer that has waited a moment for T, until it
//      has them (then removed), so that writers coming later queue behind it;
//      passed all the same where the system says its holder is stopped or
//      gone, or once its table has stayed free a while. A text's writing
//      statement passes it too, holding no D.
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
//      statement one stat(). A mark that marks no post left to finish and
//      that this user may not remove (another's, in a sticky ".posts") is
//      passed by (PassedMark); no post with a record is made while it stands.
//
// The poster (Database::applyPosts) keeps a small page cache per table
// (kPostCacheKb, database.cpp); its changed pages past it go to the table's
// file before the commit (the engine's spill), the old ones in the table's
// journal. From then until its commit the poster holds that table from its
// readers too. It notes its tables in P's file as soon as it holds P, before
// it takes them.
//
//   start -P, note, G-> locked -T (in order)-> changed -D excl.-> holds D
//                                        |                 | C there?
//      gives up "table X ... is being    |                 +--yes--> rolls back, lets go of
//      changed by another user"          |                 |         D, T, P; finishes the cut
//      (G or T not had in busyTimeout)   |                 |         post(s), starts again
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
// sql::Table's edits: Database::writeTable; a post of one table, however it
// names it, the same way in Database::postOnce):
//
//   G of its table -> T of its table -> C there? yes: lets go of T, finishes the cut post(s)
//   (the mark may be a live poster's over other tables, seen without D: the
//   finisher then only waits for its commits), tries again -> writes,
//   commits. So a writer that waited for its table behind a poster killed
//   meanwhile never changes a table before the cut post is replayed there.
//   A table dropped (dropTable) or an index dropped is such a writer.
//
// A statement text (Database::runText):
//
//   D shared (waits up to busyTimeout or its own time-out; gives up "cannot be
//   read now: another user's change to several of its tables is being saved",
//   or "... is waiting for statements that were reading the database before
//   it" when that poster holds the gate but not yet D's file)
//   (a text with its own BEGIN, COMMIT, END, ROLLBACK, SAVEPOINT or RELEASE
//   is refused before it runs: it would take its tables in its own order)
//     -> C there? yes: lets go of D, finishes the cut post(s), tries again
//     -> runs its statements. It never waits for a table holding D: a poster
//        holding that table needs D before it lets go, and one waiting for D
//        keeps every reader behind it at D's gate.
//        Whether a statement writes tables is the engine's word, asked as it
//        prepares the statement (the writes its authorizer is asked to allow:
//        rows, indexes, shape, views), never the statement's first word: a
//        WITH ... UPDATE writes, a SELECT INTO a temporary table does not.
//        A statement that writes tables (rows or shape; a DROP TABLE too):
//          G and T of its tables (those it reads too, in the one order) at
//          once, holding D -> runs, commits.
//          Not at once: lets go of D -> G -> T (waiting as a writer does,
//          closing G after a moment) -> D shared again -> C there? yes: lets
//          go of T and D, finishes the cut post(s), tries again -> runs,
//          commits. Its later statements read the database as it is then.
//        A statement that reads a table another holds from its readers (a
//        commit, pages spilled by a post or a large change) gives way after
//        a moment: a text that has written no table so far lets go of D and of its
//        tables, waits holding nothing until the table is let go, and runs
//        again from its start, so it reads a post wholly or not at all and
//        never fails for it; while it waits and until its statement holds its
//        tables again, it holds the gates G of all the statement's tables, so
//        writers that come after it wait behind it (a read over many tables
//        beside writers taking some of them back to back would otherwise keep
//        meeting one of their commits) (only once it has waited as long as a statement
//        waits: "its table X is being changed by another user ...", or "...
//        held by another user's change ..." where a poster's note names it);
//        one that has changed tables keeps its changes and runs that
//        statement again once the table is let go, holding nothing meanwhile.
//   A dropTable outside a text is a writer of one table: G -> T -> C there?
//   -> removes the file holding T. A writer that waited for T meanwhile
//   finds the file gone once it has T, and changes nothing.

// The finisher of a cut post (a statement or poster that saw C, an opener
// that saw a decided record under D), per decided post, in the poster's order:
//   P (waits: another finisher is at it) -> record still there? -> its note
//   -> T of the post's groups in order -> makes again the changes of the
//   groups whose marker is not set, as long as that takes -> D exclusive
//   (waits busyTimeout from then) -> commits those groups -> removes the
//   post's files, and C when no decided record is left -> lets go. It never
//   waits for a table while holding D, and holds D only while it commits; a
//   time-out or a client that has gone does not stop its work (only a server
//   shutting down does). Statements and openers meanwhile find C and wait
//   for P. It gives up in words: "which this user cannot finish: ..." (P,
//   .posts or a table not writable; who can finish it is named), "which
//   cannot be finished now: other users are reading or changing the
//   database" (D not had in time); one that waited for P that long is told
//   "another user (process N ...) is finishing it".
//   A post its tables no longer take (a program outside this one changed
//   them since: a row it changes gone, a rule a row would break, a table
//   gone) is never completed: taking D, the finisher renames its record to
//   ".posts/ID-unfinished", removes its other files and C (when no decided
//   record is left) and says once what was saved where and what to do; its
//   caller's own work stops there, and everything after reads and writes
//   the database as usual. Only a refusal that lasts sets a post aside: read
//   from the call that failed (the engine's code, or the layer's own
//   TableRefusal), and met again, the post made again from its start. What
//   passes (another holder, a full disk, a cancel, a time-out, an I/O error,
//   a failed read of the record) leaves the post for the next finisher, said
//   as it is; a table another program keeps is named, with that program
//   where the system tells.
//
// Descriptors. The engine's table locks (T, and its readers' locks) are the
// system's record locks, which belong to the process: closing any descriptor
// of a table's file drops every one this process holds on it, whichever
// connection took it. So nothing in this process ever closes a descriptor of
// a file the engine may lock while a connection may hold one: the layer under
// the engine (engine_files.h) looks at a name through a descriptor of the
// name alone (O_PATH), whose close drops no lock, and keeps no other; a new
// table is made under a passing name and its descriptor closed before it is
// put in place, so no connection can have locked it meanwhile; the engine
// itself keeps a closed connection's descriptor while another holds a lock.
// Probes (beingWritten, heldHow) are connections of the engine, so they go
// the same way. The locks of P, G and D are on files of their own, held
// through descriptors kept as long as the lock is.

// The opener (Database's constructor): a post without a decided record whose
// P it can take has lost its poster, and none of it was saved: its files go.
// A decided record is acted on only when D can be had at once (then it is
// cut); otherwise a poster commits it, and statements see C if it dies.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sql/posts_folder.h"
#include "platform/sql/record_set.h"

namespace sql::post {

// The cut mark of a database folder.
std::filesystem::path cutMark(const std::filesystem::path& folder);
// A mark passed by: it marks no post left to finish, and this user may not
// remove it (another's, in a sticky ".posts"). While it stands no post over
// several groups is made (none can make its own), so none is cut; one made
// after it went is told apart by its identity.
struct PassedMark {
    dev_t dev = 0;
    ino_t ino = 0;
    uid_t uid = 0;
    struct timespec changed {};
    bool operator==(const PassedMark& o) const {
        return dev == o.dev && ino == o.ino && uid == o.uid && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};
// The mark in ".posts", opened as `dir`, as passed by; nullopt where none stands.
std::optional<PassedMark> markStanding(int dir);
// Whether a mark stands at `file` (cutMark()), other than `passed`: one lstat.
bool cutSeen(const std::string& file, const std::optional<PassedMark>& passed = std::nullopt);
// Makes the mark in ".posts", opened as `dir` (the caller holds D
// exclusively); 0 or why it could not.
int makeCutMark(int dir, const SharedModes& modes);
// Removes the mark from ".posts", opened as `dir` (the caller holds D
// exclusively); 0 or why it could not.
int removeCutMark(int dir);

// The table that holds a post's mark in each table file (one row), beside
// the table the file holds: a name no table of a database can have, so it
// is never taken for one.
inline constexpr const char* kMarkTable = "post-mark";
// The mark a post over several groups leaves in each of its tables' files in
// the commit that saves its changes there (Database::setPostMark()), so
// whether a group of a cut post is saved is told by something only one who
// may write its tables can make, never by a file in ".posts" any member may
// leave. It stands for the post's id and its poster (the owner of its
// record, which no one else can make), so another post, or a record of the
// same id made by another user, never reads as that one saved.
uint64_t postMark(uid_t poster, const std::string& id);

// The tables that posts name (`names`, by their places), each once by the
// engine's rule for names (letter case aside): in the order first named, and
// each post's table among them. Linear in the posts, however many name one table.
// Hashes and compares names as the engine tells them apart (ASCII letters in either case alike).
struct NoCaseHash {
    size_t operator()(std::string_view s) const;
};
struct NoCaseEqual {
    bool operator()(std::string_view a, std::string_view b) const;
};
struct DistinctTables {
    std::vector<std::string> tables;
    std::vector<size_t> of;
};
DistinctTables distinctTables(const std::vector<std::string_view>& names);

// The posts' indexes (by their tables' names) in the order their tables'
// write locks are taken: by lower-case table name, the caller's order kept
// among one table's posts.
std::vector<size_t> lockOrder(const std::vector<std::string_view>& tables);

// What a poster writes into its lock file once it has made it, before it
// takes its tables (a finisher too, once it has read the post's record): its
// process, its user and its tables. It holds them until its files are gone,
// and needs D before then.
std::string posterNote(const std::vector<std::string>& tables);
// Among the posters and finishers at work (each holds its post's lock; a
// dead one's note counts for nothing), the one whose note names `table`:
// "process N of the user "name"", or nullopt when none does.
std::optional<std::string> posterHolding(const std::filesystem::path& folder, const std::string& table);
// Who wrote the note in the lock file `lockName` of ".posts", opened as `dir`
// ("process N of the user "name""), or nullopt when it holds none.
std::optional<std::string> noteWriter(int dir, const std::string& lockName);
// The tables the note in that lock file names, in its writer's order;
// nullopt when it holds none.
std::optional<std::vector<std::string>> noteTables(int dir, const std::string& lockName);
// Whether the open lock file `fd` holds nothing but a note (or nothing), and
// has no other name: only then may a note replace what it holds.
bool holdsANoteAtMost(int fd);

// Another process holding a lock on `file` (the engine's, on a table file):
// "process N ("program") of the user "name"", or nullopt where the system does
// not say (no /proc/locks) or only this process holds one.
std::optional<std::string> otherHolder(const std::filesystem::path& file);
// Whether the process that holds an exclusive lock on the open file `fd`
// cannot let go of it now: stopped (by a debugger or a suspended terminal) or
// gone, as the system says (/proc/locks, /proc/PID); false where it does not
// say, or the holder runs.
bool exclusiveHolderStopped(int fd);

}  // namespace sql::post
