#pragma once
// A database is a folder; each table is one file NAME.va1 holding an engine
// database with the one table NAME. Table names are case-insensitive. A
// Database runs statement texts over the folder (each table name resolved to
// its file), creates and drops tables and indexes, applies posted changes and
// bulk-inserts rows. One Database is used by one thread at a time.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sql/key_file.h"
#include "platform/sql/post_protocol.h"
#include "platform/sql/record_set.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sql {

class SqlError;
class DatabaseLock;
class TableGates;
class PostSpool;

struct IndexDef {
    std::string name;
    std::vector<std::string> fields;
    bool unique = false;
};

// What the engine holds beside a post's change or a result's row is asked for
// (DatabaseOptions::rowRoom) from this size on; less is within the slack of
// the query server's count.
inline constexpr uint64_t kRowRoomFrom = uint64_t{1} << 20;
// The engine holds a stored value twice while it rewrites a row that keeps
// it (read, then written anew), and a result's value twice while its row is
// read (its own copy, then the result's).
inline constexpr uint64_t kRowCopies = 2;

struct DatabaseOptions {
    // When set, table files whose real path leaves this folder are refused.
    std::filesystem::path confineTo;
    // How long a write waits for another writer, and a statement or a post
    // over several tables for the database's lock (database_lock.h), before failing.
    std::chrono::milliseconds busyTimeout{10'000};
    // When set and true, running statements stop (a server shutting down).
    const std::atomic<bool>* cancel = nullptr;
    // Asked now and then while a statement runs; true stops it (its client has gone).
    std::function<bool()> abandoned;
    // A time limit on every statement text, also one without its own "#T"; 0: none.
    std::chrono::milliseconds statementTimeout{0};
    // A result holding more bytes fails with a message saying so; 0: no limit.
    uint64_t maxResultBytes = 0;
    // When set, the rows of a text's last statement are handed on in pieces of
    // about rowPieceBytes as they are read; the result keeps only the rows
    // after the last piece (the server sends the pieces while it reads on).
    std::function<void(RowStore& piece)> rowPieces;
    uint64_t rowPieceBytes = uint64_t{1} << 20;
    // When set, a post's change that makes the engine hold 1 MB or more beside
    // the change itself asks for those `bytes` first: the stored values of a
    // row it rewrites that it keeps, twice (read, then written anew, however
    // small the change); those it takes out of indexes (an update's replaced
    // values, a delete's), once and once more per index; and each large value
    // it writes once more per index that holds it. A stored row is measured
    // where it is longer than what was asked so far, less a megabyte: the
    // engine refuses to read it until then (its length limit). A statement's
    // row of results whose texts and bytes pass 1 MB asks for twice them as
    // they are read, before the result copies them; where its result columns
    // are stored texts or bytes, twice what the engine's blocks for them hold
    // as it asks for each (engine_room.h), before it reads a value into one.
    // It throws AccessError to refuse the post (nothing changed) or the
    // statement.
    std::function<void(uint64_t bytes)> rowRoom;
    // When set, the engine takes no value or row longer than this (a stored
    // one it would read, one a statement would make): it refuses the
    // statement or the change in words first.
    uint64_t maxValueBytes = 0;
    // A change saved whose flush to the disk then failed (SavedUnflushed) is
    // told in words once the call that made it is done: given here, where
    // set, and the call returns as done (the query service answers them
    // beside its result); else thrown as a SavedUnflushed.
    std::function<void(const std::string& words)> savedUnflushed;
};

class Database {
public:
    // Throws SqlError when the folder does not exist.
    explicit Database(std::filesystem::path folder, DatabaseOptions options = {});
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::filesystem::path& folder() const { return folder_; }

    // Runs a statement text ("#T nnnnn " time-out prefix, several statements
    // separated by ";"); returns the rows of the last statement that gives
    // rows (columns and types even when there are none; no columns when no
    // statement gives rows). What it makes besides table files (temporary
    // tables, views) lives for this call only.
    RecordSet query(std::string_view text);
    // Same, for a text opened as a query, which must end in a statement that
    // gives rows, as the engine says: otherwise refused (SqlError "The
    // statement returns no result set…") with nothing of it saved. No
    // statement that changes a table file runs before the engine has said so.
    RecordSet queryRows(std::string_view text);
    // Same, for statements without a result: the number of rows changed.
    int64_t execute(std::string_view text);

    // --- structure
    std::vector<std::string> tableNames() const;  // from the files, sorted
    bool tableExists(std::string_view table) const;
    std::vector<ds::FieldDef> fieldDefs(std::string_view table);  // declared order
    std::vector<IndexDef> indexDefs(std::string_view table);
    // Throws when the table exists; fields of type AutoInc assign themselves.
    void createTable(std::string_view table, const std::vector<ds::FieldDef>& fields);
    void createIndex(std::string_view table, std::string_view index, const std::vector<std::string>& fields,
                     bool unique = false);
    // Removes the file holding the table's write lock, once its writers are done.
    void dropTable(std::string_view table);
    void dropIndex(std::string_view table, std::string_view index);

    // Runs `write` (statements over the table through handle()) in one
    // transaction holding the table's write lock, begun once no post over
    // several tables that was cut short lies in the way (post_protocol.h):
    // one is finished first. Commits when `write` returns, rolls back when it
    // throws.
    void writeTable(std::string_view table, const std::function<void()>& write);

    // --- writing
    // Applies changes to `table` in one transaction, finding rows to update or
    // delete by the key fields; refuses the whole post (nothing changed) when a
    // key is empty or matches no row or more than one. Returns, per change, the
    // stored key values of an inserted row (empty for other changes).
    std::vector<std::vector<Value>> applyChanges(std::string_view table, const std::vector<std::string>& keyFields,
                                                 const std::vector<Change>& changes);
    // Applies the posts of several tables all or nothing: any refusal (key,
    // constraint, trigger) leaves every table as it was, and so does a crash
    // before the commit's decision; after it, the next Database opened on the
    // folder completes the post. A post over several tables holds the
    // database's lock exclusively while it commits (after its changes are
    // made), so no statement text reads it half committed. Returns the inserted keys of each
    // post, as applyChanges does.
    std::vector<std::vector<std::vector<Value>>> applyPosts(const std::vector<TablePost>& posts);
    // The same for posts kept in a spool, of any size: their changes are read
    // one at a time and the post's record for a crash is written from the
    // spool, so memory does not grow with them. The inserted keys only when
    // asked for (`insertedKeys`, as the apply makes them), else none; only inserts
    // have one, by their change's place in the spool, so the keys cost nothing per change.
    void applyPosts(const PostSpool& spool, InsertedKeySink* insertedKeys = nullptr);
    // Tests only: called at each stage of a multi-table commit ("tables",
    // "prepared", "recording", "decided", "committed N"), and of a finisher's
    // completion of a cut one ("finishing" once it holds the post's tables,
    // "completed N").
    static void setCommitStageHook(std::function<void(const std::string& stage)> hook);

    // Fast inserts: one transaction, one prepared statement.
    class Inserter {
    public:
        Inserter(Inserter&&) noexcept;
        Inserter& operator=(Inserter&&) = delete;
        ~Inserter();  // rolls back unless committed
        // One value per field, in the order given to inserter().
        void add(const std::vector<Value>& row);
        void commit();
        int64_t count() const { return count_; }

    private:
        friend class Database;
        Inserter(Database* db, std::string_view table, std::vector<std::string> fields);
        Database* db_;
        std::string table_;
        sqlite3_stmt* st_ = nullptr;
        std::vector<ds::FieldDef> defs_;
        int64_t count_ = 0;
        bool open_ = false;
    };
    // All fields of the table when `fields` is empty.
    Inserter inserter(std::string_view table, std::vector<std::string> fields = {});

    // --- for the table record set
    sqlite3* handle() const { return db_; }
    // Attaches the table's file and returns its qualified engine name; throws
    // SqlError "Table 'X' not found" when there is no file.
    std::string qualifiedTable(std::string_view table);
    // Where `e` is a failed read or a damaged file, what stopped a change or
    // a read of `table` in words (file_trouble.h); "" otherwise.
    std::string fileTrouble(const SqlError& e, std::string_view table) const;
    // Stops statements of this connection once `deadline` has passed.
    void setDeadline(std::optional<std::chrono::steady_clock::time_point> deadline);

private:
    struct Attached;
    // A call of this class that may save changes: what it saved whose flush
    // failed is told once the outermost such call is done (tellUnflushed()).
    class Call {
    public:
        explicit Call(Database& db) : db_(db) {
            if (db_.calls_++ == 0) db_.unflushed_.clear();
        }
        ~Call() { --db_.calls_; }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        Database& db_;
    };
    // Notes a change saved whose flush failed, in the words that tell it.
    void noteUnflushed(std::string words);
    // The same for a change of the running statement, with the error number
    // of its flush: in a text, the statement is named with the others so saved
    // (runText()); `words`, where given, say what it was (a table made or removed).
    void noteStatementUnflushed(int error, std::string words = {});
    // Tells the noted changes, at the end of the outermost call (savedUnflushed).
    void tellUnflushed();
    // Writes the table in a transaction of its own (writeTable()): 0, or the
    // error number of its commit's flush.
    int writeTableFlushed(std::string_view table, const std::function<void()>& write);
    // A connection whose main database is `mainFile`, so that a commit over
    // several attached files is atomic; no recovery is run.
    Database(std::filesystem::path folder, DatabaseOptions options, const std::filesystem::path& mainFile);
    void openEngine(const std::string& main);
    // The record of a multi-table post, attached beside the tables (one slot).
    void attachMarker(const std::filesystem::path& file);
    bool markerSet();
    void setMarker();
    // A post's mark (post::postMark()) in every attached table's file, set in
    // the transaction that commits its changes there; whether every one
    // carries it, as committed.
    void setPostMark(uint64_t mark);
    bool carriesPostMark(uint64_t mark);
    // Applies the spool's posts, retrying past cut posts in the way; `keys`,
    // when given, gets the inserted keys of each post.
    void post(const PostSpool& spool, InsertedKeySink* keys);
    // One try of it, the tables taken in `order`: false, nothing changed,
    // when a cut post lay in the way.
    bool postOnce(const PostSpool& spool, const std::vector<size_t>& order,
                  InsertedKeySink* keys);
    // Completes or discards the posts that a crashed process left in the
    // folder, as an opener does (post_protocol.h); the cut mark it passed by.
    static std::optional<post::PassedMark> recoverPosts(const std::filesystem::path& folder,
                                                        const DatabaseOptions& options);
    // Completes every cut post of the folder, waiting until `until` at most
    // for another finisher or for statements (its own work has no time
    // limit); refuses in words when it cannot. Gives the cut mark it passed
    // by, where one marks no post left to finish and this user may not remove it.
    static std::optional<post::PassedMark> finishCutPosts(const std::filesystem::path& folder,
                                                          const DatabaseOptions& options,
                                                          std::chrono::steady_clock::time_point until);
    // False where the post is finished but its record stays: this user may
    // not remove it (another's, in a sticky ".posts"), and it marks nothing
    // left to do.
    static bool finishCutPost(const std::filesystem::path& folder, const DatabaseOptions& options,
                              const std::string& id, std::chrono::steady_clock::time_point until);
    // Refuses in words a post with no record left some of whose groups were
    // written and others not (another removed its record): it is never read
    // half saved without a word. `passed`: the post's record stands but is
    // passed by (ForgedRecord), and the markers of its maker say nothing.
    static void refuseSavedInPartWithoutRecord(const std::filesystem::path& folder, const DatabaseOptions& options,
                                               const std::string& id,
                                               const std::optional<uid_t>& passed = std::nullopt);
    // The database's lock, exclusive, for a finisher of `change`; refuses the
    // change's finishing in words when it is not had by `until`.
    static void lockToFinish(const std::filesystem::path& folder, const DatabaseOptions& options,
                             const std::string& change, std::chrono::steady_clock::time_point until,
                             std::optional<DatabaseLock>& writing);
    // Removes the cut mark once no decided record is left but those of
    // `finished` (posts finished whose records this user may not remove),
    // under the database's lock. Gives the mark where it is passed by
    // instead: it marks nothing left to finish, and this user may not remove
    // it.
    static std::optional<post::PassedMark> clearCutMark(const std::filesystem::path& folder,
                                                        const DatabaseOptions& options,
                                                        const std::filesystem::path& postsFolder,
                                                        const std::vector<std::string>& finished = {});
    // Keeps the record of the cut post `id`, which its tables (in `groups`)
    // no longer let be completed (`why`), aside where no finisher reads it,
    // removes its other files and gives what to say, once.
    static std::string setAside(const std::filesystem::path& folder, const DatabaseOptions& options,
                                const std::string& id, const std::vector<std::vector<std::string>>& groups,
                                const std::string& why);
    // A cut post that this user may not finish (its files are shut to this
    // user): `unbegun` where none of its tables was written yet, so that the
    // database still reads as it was before it.
    class CannotFinish : public SqlError {
    public:
        CannotFinish(const std::string& message, bool unbegun) : SqlError(message), unbegun(unbegun) {}
        bool unbegun;
    };
    // A cut post's record or group file another user left, who could not
    // have written one of the tables it names: nothing of it is applied. A
    // record of such a maker's (`maker`) is passed by, told for what it is,
    // and no open is refused for it; a group file of one refuses the post,
    // whose part saved cannot then be told.
    class ForgedRecord : public SqlError {
    public:
        ForgedRecord(const std::string& message, std::optional<uid_t> maker) : SqlError(message), maker(maker) {}
        std::optional<uid_t> maker;
    };
    // Whether every cut post of the folder (a decided record) has written
    // none of its tables: each of its groups' markers can be read, and none
    // is set.
    static bool cutPostsUnbegun(const std::filesystem::path& folder, const DatabaseOptions& options);
    static bool cutPostUnbegun(const std::filesystem::path& folder, const DatabaseOptions& options,
                               const std::string& id);
    // Refuses the open of a folder whose post, saved in part (`change`: "holds
    // an unfinished change (...)"), cannot be finished (`cannot`: "which ...:
    // why"); `remedy` says who or what can finish it. `held`: another user
    // holds what finishing needs, which passes (TableHeld).
    [[noreturn]] static void unfinishedPost(const std::filesystem::path& folder, const DatabaseOptions& options,
                                            const std::string& change, const std::string& cannot,
                                            const std::string& remedy, bool held = false);
    // The latest time a wait for the database's lock may last.
    std::chrono::steady_clock::time_point lockDeadline() const;
    // Refuses a change that `e` stopped before anything was saved; `table`,
    // when not empty, is the one being changed.
    [[noreturn]] void notSaved(const SqlError& e, std::string_view table) const;
    std::string notWritable(const std::vector<std::filesystem::path>& files) const;
    std::vector<std::string> attachedTables() const;  // lower-case names, oldest first
    std::vector<std::filesystem::path> attachedFiles() const;
    // Which of `tables` (their files' names) the engine finds damaged; all of
    // them where it finds none.
    static std::string damagedAmong(const std::filesystem::path& folder, const DatabaseOptions& options,
                                    const std::vector<std::string>& tables);
    // Whether the post's record was read and the post applied: its groups'
    // tables taken, then the database's lock (left in `writing`). `note`
    // writes the finisher's note into the post's lock file, which it holds.
    // `begun`: its tables carry its mark in some group (savedGroups()), so
    // their marks, not its group markers, tell which groups are saved, and
    // whoever made its record, the tables vouch for it.
    // `read`: its record as the caller read it already (its descriptor, held
    // meanwhile, and its posts), so it is read once.
    struct ReadRecord {
        int fd;
        const PostSpool* posts;
    };
    static bool redoPost(const std::filesystem::path& folder, const DatabaseOptions& options, const std::string& id,
                         const std::string& change, std::chrono::steady_clock::time_point until,
                         std::optional<DatabaseLock>& writing, const std::function<void(const std::string&)>& note,
                         bool begun, const ReadRecord* read);
    // The groups of the cut post `id` by its record, and which of them its
    // tables say are saved: those whose every table carries its mark
    // (post::postMark() of the record's owner). Nullopt where its record
    // cannot be read, or none of its tables carries the mark: it changed
    // nothing, or an older build, which marks no table, made it.
    struct SavedGroups {
        std::vector<std::vector<std::string>> groups;
        std::vector<bool> saved;
    };
    static std::optional<SavedGroups> savedGroups(const std::filesystem::path& folder, const DatabaseOptions& options,
                                                  const std::string& id);
    // The same for the record's posts `record`, whose mark is `mark`.
    static std::optional<SavedGroups> savedGroups(const std::filesystem::path& folder, const DatabaseOptions& options,
                                                  const PostSpool& record, uint64_t mark);
    // Refuses in words the open of a folder whose post `id`, saved in some
    // groups (`saved`), cannot be finished now: its record's maker (`record`:
    // its status, found in ".posts", open as `posts`), or this user, may not
    // write a table of the rest. Naming what is saved where, and who may
    // finish it.
    static void refuseUnwritableRest(const std::filesystem::path& folder, const DatabaseOptions& options,
                                     const std::string& id, const SavedGroups& saved, const struct stat& record,
                                     int posts);
    // The folder as messages name it: its whole path in process, its name alone
    // where the folder is served (a client never learns the server's paths).
    static std::string shownFolder(const std::filesystem::path& folder, const DatabaseOptions& options);
    // "the disk that holds database X is full", for a DiskFull.
    static std::string fullDisk(const std::filesystem::path& folder, const DatabaseOptions& options);
    // What a caller told of a full disk does.
    static constexpr const char* kFreeSpace = "Free some space on it and try again.";
    // "table T (or "a table", when empty) of database X is being read or
    // changed by another user for longer than this change may wait", for a TableBusy.
    std::string tableInUse(std::string_view table) const;
    std::optional<std::filesystem::path> tableFile(std::string_view table) const;
    // Attaches the table's file (empty: it has none), keeping the tables
    // `keep` attached; attachFile attaches `file` as the table.
    std::string attach(std::string_view table, const std::vector<std::string>& keep = {});
    std::string attachFile(std::string_view table, const std::filesystem::path& file,
                           const std::vector<std::string>& keep = {});
    // Runs a CREATE TABLE: where no file has the table's name, on a new file
    // put in place once the table is whole (table_making.h).
    void makeTable(const struct StatementText& st);
    void detach(const std::string& lowerName);
    // Whether the attached table's file was removed or replaced since it was attached.
    bool fileMoved(const std::string& lowerName) const;
    void attachOnly(const std::vector<std::string>& tables);
    // Begins a transaction holding the write locks of the tables attached,
    // once the cut mark is not there: a cut post is finished first, so it
    // finds its tables as its poster left them (post_protocol.h).
    void beginWriting();
    // Runs `change` (a table dropped, an index dropped) holding the table's
    // write lock, as a writer of it, in a text or not, and commits it.
    // 0, or the error number of its commit's flush that failed.
    int changeTableItself(std::string_view table, const std::function<void()>& change);
    // The database's lock, shared, for a statement text, in `reading`, by
    // `until`: false, having let go of it and called `letGo`, once it found a
    // cut post in the way and finished it (`first`: not seen before). Refuses
    // in words, having let go of both, when it cannot be had.
    // `mayReadBeforeCut`: a cut post this user may not finish, which wrote
    // none of its tables yet, lets the text read on (readsBeforeCut_).
    bool lockForText(std::optional<DatabaseLock>& reading, std::chrono::steady_clock::time_point until, bool first,
                     const std::function<void()>& letGo, bool mayReadBeforeCut = false);
    // Begins a transaction over these tables of the running statement, which
    // writes them, holding their write locks, the text then holding the
    // database's lock again (post_protocol.h).
    void takeTablesForText(const std::vector<std::string>& tables);
    // Begins a post's transaction over these tables (attached), holding their
    // write locks; a table another writer holds is named in the failure. The
    // post passed their gates before (table_gates.h).
    void beginPost(const std::vector<std::string>& tables);
    // BEGIN IMMEDIATE, closing the attached tables' gates while it waits for
    // their write locks past a moment (busy()).
    void beginImmediate();
    // "table T of database X is being changed by another user, whose change
    // was not done in time. Nothing was changed; try again shortly."
    std::string writerHolds(std::string_view table) const;
    bool beingWritten(std::string_view table, bool readersToo = false) const;
    // Applies one table's changes inside the open transaction, one at a time.
    class TableChanger;
    // One table's changes in a transaction of their own, as `apply` makes them.
    void changeOneTable(std::string_view table, const std::vector<std::string>& keyFields,
                        const std::function<void(TableChanger&)>& apply);
    void checkConfined(const std::filesystem::path& file) const;
    std::vector<ds::FieldDef> readFields(const std::string& schema, std::string_view table);
    // Those made by CREATE INDEX; `all`: those the engine makes for constraints too.
    std::vector<IndexDef> readIndexes(const std::string& schema, std::string_view table, bool all = false);
    void runStatement(const struct StatementText& st, RecordSet& result, bool& haveResult, int64_t& changes,
                      bool last);
    void fillFieldCatalogue();
    // What the engine says of a text's last statement, opened as a query:
    // whether it gives rows, or, where it cannot prepare it yet (it reads
    // what the text makes), why not. It may give way (busy()).
    enum class LastRows { Gives, GivesNone, Unknown };
    LastRows lastGivesRows(const struct StatementText& last, std::string& why);
    // The field catalogue's temporary table, made empty where it is missing.
    void makeFieldCatalogue();
    // Drops what texts made in the connection's own databases (temporary
    // tables, views), which lives for one text.
    void dropOwnObjects();
    // `started`: when the text first started, should it run again.
    int64_t runText(std::string_view text, RecordSet* result,
                    std::optional<std::chrono::steady_clock::time_point> started = std::nullopt);
    int64_t runTextWaiting(std::string_view text, RecordSet* result);
    // The attached table files the engine's quick check finds damaged, "" where none.
    std::string damagedFiles();
    std::string tableBusyText() const;
    void internal(bool on) { internal_ = on; }
    static int authorize(void* self, int action, const char* table, const char* arg2, const char* schema,
                         const char*);
    static int progress(void* self);
    static int busy(void* self, int count);
    // The table a text waits for and the poster holding it (post_protocol.h).
    struct GivingWay {
        std::string table;
        std::string poster;  // "process N of the user "name"", or empty: another writer
        std::vector<std::string> tables;  // every table the statement reads
    };
    // The table, held from its readers, that a text gives way to, or nullopt.
    std::optional<GivingWay> givingWay();
    std::string gaveWayMessage() const;
    // Waits, holding nothing, until no one holds `table` from its readers, by
    // `until` at most: false when it was still held then.
    bool waitWhileHeld(const std::string& table, std::chrono::steady_clock::time_point until) const;
    // After the text gave way: waits, holding nothing else, until none of the
    // statement's tables is held from its readers, by `until` at most (the
    // table still held then, else nullopt). Writers that come meanwhile wait
    // behind it at the gate of the table it waits for, and, once that is let
    // go, at the gates of all its tables, so it finds them free; writers of its
    // other tables go on while it waits. The gates open again once the
    // statement holds its tables (firstStep()) or the text ends.
    std::optional<std::string> waitToReadAgain(const GivingWay& gaveWay, std::chrono::steady_clock::time_point until);
    // The statement's first step, which takes its tables; its gates, closed
    // while it waited for them, open once it has them.
    bool firstStep(class Stmt& stmt);
    // What a text is told that waited for `table` as long as it may, naming the poster's change that holds it.
    std::string heldTooLong(const std::string& table) const;

    std::filesystem::path folder_;
    DatabaseOptions options_;
    sqlite3* db_ = nullptr;
    std::vector<std::pair<std::string, std::string>> attached_;  // lower-case table -> schema, oldest first
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    bool internal_ = false;  // statements of this layer, not of a request
    bool madeOwn_ = false;  // a temporary table or a view was made, temporary or not (authorize())
    bool timedOut_ = false;
    std::chrono::milliseconds busyWait_{0};  // how long a wait for another connection's lock may last
    std::chrono::steady_clock::time_point busySince_;
    bool waitedOut_ = false;  // a wait of the write transaction under way timed out (busy())
    bool takingTables_ = false;  // in beginImmediate()
    std::unique_ptr<TableGates> gates_;  // closed by busy() while beginImmediate() waits
    bool holdingText_ = false;  // a statement text holds the database's lock
    std::optional<DatabaseLock>* textLock_ = nullptr;  // that lock, while the text runs
    std::optional<GivingWay> gaveWay_;  // why the text stopped waiting for a table
    std::unique_ptr<TableGates> readerGates_;  // closed by waitToReadAgain()
    std::vector<std::string> gatedReads_;      // the tables of the statement they are closed for
    std::vector<std::string> reads_;   // the tables of the text's running statement
    std::vector<std::string> writes_;  // those of them it writes
    bool statementWrote_ = false;      // the last statement run wrote table files
    bool rowsWanted_ = false;          // queryRows(): a last statement that gives no rows is refused
    bool lastUnjudged_ = false;        // queryRows(): the engine has not yet said the last statement gives rows
    std::chrono::steady_clock::time_point givingWayAsked_;
    std::string cutMark_;       // post_protocol.h
    std::optional<post::PassedMark> passedMark_;  // a mark that marks nothing, another's: passed by
    // Whether the cut mark stands, but for one passed by.
    bool cutMarkStands() const { return post::cutSeen(cutMark_, passedMark_); }
    // Why the running text reads the database as it was before a cut post
    // that this user may not finish, none of whose tables was written yet:
    // it may change nothing (takeTablesForText()).
    std::optional<std::string> readsBeforeCut_;
    unsigned progressCalls_ = 0;
    size_t maxTables_;  // tables attached at once
    // Each commit writes a post group's marker beside its tables: it spans
    // several files, and the engine's flushed removal of their list commits it.
    bool commitsWithMarker_ = false;
    int calls_ = 0;                       // Call nesting
    std::vector<std::string> unflushed_;  // noteUnflushed()
    int statementUnflushed_ = 0;          // a commit of the running statement whose flush failed
    bool statementToldItself_ = false;    // and said so in its own words
};

}  // namespace sql
