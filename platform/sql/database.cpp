#include "platform/sql/database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <limits>
#include <memory>
#include <thread>

#include "platform/core/files.h"
#include "platform/core/heartbeat.h"
#include "platform/core/text.h"
#include "platform/sql/database_lock.h"
#include "platform/sql/engine.h"
#include "platform/sql/engine_files.h"
#include "platform/sql/engine_room.h"
#include "platform/sql/engine_values.h"
#include "platform/sql/errors.h"
#include "platform/sql/field_types.h"
#include "platform/sql/file_trouble.h"
#include "platform/sql/post_protocol.h"
#include "platform/sql/posts_folder.h"
#include "platform/sql/removal_refusal.h"
#include "platform/sql/statement_text.h"
#include "platform/sql/table_changer.h"
#include "platform/sql/table_gates.h"
#include "platform/sql/table_making.h"

namespace sql {
namespace fs = std::filesystem;
namespace {

// The failure again with the text it concerns and the failed statement's
// place: a wait for another user, a time-out or a refused access stays one.
[[noreturn]] void throwWithStatement(const SqlError& e, const std::string& statement, int at) {
    if (dynamic_cast<const TableHeld*>(&e)) throw TableHeld(e.what(), statement, at);
    if (dynamic_cast<const TimeoutError*>(&e)) throw TimeoutError(e.what(), statement, at);
    if (dynamic_cast<const AccessError*>(&e)) throw AccessError(e.what(), statement, at);
    throw SqlError(e.what(), statement, at);
}

constexpr size_t kMaxAttached = 10;  // the engine's own limit
constexpr const char* kExtension = ".va1";
constexpr int kPostCacheKb = 2048;  // a post's page cache per table file before it spills

// A text opened as a query whose last statement gives no rows, or of which
// the engine could not say so before a statement that changes a table file
// (`why`: what it said of it then), refused with nothing saved (queryRows()).
struct NoRows {
    std::string why;
};

// A statement of a text opened as a query, about to change a table file
// before the engine has said that the text's last statement gives rows.
struct ChangeBeforeJudged {};

// A text that has only read gave way to a poster holding `table`, one of the
// `tables` of its statement: it may run again once the table is let go,
// before `until` (its own time-out, if any).
class GaveWay : public SqlError {
public:
    GaveWay(const std::string& message, const std::string& statement, std::string table,
            std::vector<std::string> tables, std::optional<std::chrono::steady_clock::time_point> until)
        : SqlError(message, statement), table(std::move(table)), tables(std::move(tables)), until(until) {}
    std::string table;
    std::vector<std::string> tables;
    std::optional<std::chrono::steady_clock::time_point> until;
};

// The file as a URI, so that attaching never creates a file by accident.
std::string fileUri(const fs::path& file, bool create) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file:";
    for (unsigned char c : file.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out + (create ? "?mode=rwc" : "?mode=rw");
}

// Removes a table's file, then the engine's files beside it: 0, or why the
// table's own file could not go (nothing is removed then). What is left of the
// rest holds no change (the table's write lock is held): an empty journal of
// another member's in a sticky folder, say.
int removeTableFiles(const fs::path& file) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) return errno;
    std::error_code ec;
    for (const char* suffix : {"-journal", "-wal", "-shm"}) fs::remove(fs::path(file.string() + suffix), ec);
    return 0;
}

// Runs a block with the layer's own statements allowed (PRAGMA, ATTACH).
class Internal {
public:
    explicit Internal(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~Internal() { flag_ = was_; }

private:
    bool& flag_;
    bool was_;
};

// Each connection is used by one thread at a time, so the engine's global
// memory statistics (one process-wide mutex on every allocation) only cost
// concurrency: the query server and the generator run many connections at once.
// A table's page cache takes its pages one by one instead of in a first bulk
// of about 90 KB: freed as the connection closes, that bulk made the heap
// shrink and grow again around each request's own Database, more than half
// the time of a short request in a small process.
void configureEngineOnce() {
    static const bool done = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
        sqlite3_initialize();
        shareEngineFiles();
        return true;
    }();
    (void)done;
}

// The engine commits a change of one table file by removing its journal;
// at its EXTRA level it has the folder flushed after that removal, so that a
// change told saved outlasts a power cut (at FULL the journal may come back
// and the next open roll the change back). A commit over several files is
// made by removing their list (a super-journal), whose folder is flushed at
// any level. The layer over its files flushes them (engine_files.h): a flush
// that fails leaves the change saved, and told so (SavedUnflushed). Set
// outside a transaction.
void keepCommitsOnDisk(sqlite3* db, const std::string& schema) {
    execSimple(db, ("PRAGMA " + schema + ".synchronous = EXTRA").c_str());
}

// Runs `work` in the transaction begun, then commits it; rolls it back when
// `work` throws. 0, or the error number of the commit's flush that failed (commitFlushed()).
int commitOrRollBack(sqlite3* db, const std::function<void()>& work) {
    try {
        work();
        return commitFlushed(db);
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

}  // namespace

void Database::noteUnflushed(std::string words) { unflushed_.push_back(std::move(words)); }

void Database::noteStatementUnflushed(int error, std::string words) {
    if (statementUnflushed_ == 0) statementUnflushed_ = error;
    if (words.empty()) return;
    statementToldItself_ = true;
    noteUnflushed(std::move(words));
}

void Database::tellUnflushed() {
    if (calls_ != 1 || unflushed_.empty()) return;
    std::string words;
    for (const auto& said : unflushed_) words += (words.empty() ? "" : " ") + said;
    unflushed_.clear();
    if (options_.savedUnflushed) return options_.savedUnflushed(words);
    throw SavedUnflushed(words);
}

Database::Database(fs::path folder, DatabaseOptions options)
    : Database(std::move(folder), std::move(options), fs::path()) {
    passedMark_ = recoverPosts(folder_, options_);
}

Database::Database(fs::path folder, DatabaseOptions options, const fs::path& mainFile)
    : folder_(std::move(folder)),
      options_(std::move(options)),
      cutMark_(post::cutMark(folder_).string()),
      maxTables_(kMaxAttached) {
    configureEngineOnce();
    // An unreadable folder would show every table as missing.
    if (auto why = core::folderReadError(folder_); !why.empty())
        throw SqlError("Database folder " + shownFolder(folder_, options_) + " cannot be read: " + why);
    std::error_code ec;
    if (!fs::is_directory(folder_, ec))
        throw SqlError("Database folder " + shownFolder(folder_, options_) + " not found");
    checkConfined(folder_);
    openEngine(mainFile.empty() ? std::string(":memory:") : fileUri(mainFile, true));
}

std::string Database::shownFolder(const fs::path& folder, const DatabaseOptions& options) {
    if (options.confineTo.empty()) return "'" + folder.string() + "'";
    const fs::path named = folder.has_filename() ? folder : folder.parent_path();
    return "'" + named.filename().string() + "'";
}

std::string Database::fullDisk(const fs::path& folder, const DatabaseOptions& options) {
    return "the disk that holds database " + shownFolder(folder, options) + " is full";
}

std::string Database::tableInUse(std::string_view table) const {
    return (table.empty() ? std::string("a table") : "table " + std::string(table)) + " of database " +
           shownFolder(folder_, options_) +
           " is being read or changed by another user for longer than this change may wait";
}

void Database::openEngine(const std::string& main) {
    int rc = sqlite3_open_v2(main.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX |
                                                      SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        throw SqlError("Cannot open the SQL engine: " + msg);
    }
    // Double-quoted text is always a name, never a string.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_limit(db_, SQLITE_LIMIT_ATTACHED, static_cast<int>(kMaxAttached));
    if (options_.maxValueBytes > 0)
        sqlite3_limit(db_, SQLITE_LIMIT_LENGTH,
                      static_cast<int>(std::min<uint64_t>(options_.maxValueBytes, std::numeric_limits<int>::max())));
    execSimple(db_, "PRAGMA case_sensitive_like = ON");
    busyWait_ = options_.busyTimeout;
    sqlite3_busy_handler(db_, &Database::busy, this);
    // A transaction's end ends its once-only wait (busy()).
    sqlite3_commit_hook(db_, [](void* self) { return static_cast<Database*>(self)->waitedOut_ = false, 0; }, this);
    sqlite3_rollback_hook(db_, [](void* self) { static_cast<Database*>(self)->waitedOut_ = false; }, this);
    sqlite3_set_authorizer(db_, &Database::authorize, this);
    sqlite3_progress_handler(db_, 1000, &Database::progress, this);
}

void Database::attachMarker(const fs::path& file) {
    Internal in(internal_);
    (void)fileSystemSeam("attach " + file.filename().string());
    Stmt st(db_, "ATTACH ?1 AS post_marker");
    std::string uri = fileUri(file, true);
    sqlite3_bind_text(st.get(), 1, uri.c_str(), -1, SQLITE_TRANSIENT);
    st.step();
    execSimple(db_, "CREATE TABLE IF NOT EXISTS post_marker.done (x)");
    maxTables_ = kMaxAttached - 1;
    commitsWithMarker_ = true;
}

bool Database::markerSet() {
    Stmt st(db_, "SELECT count(*) FROM post_marker.done");
    return st.step() && sqlite3_column_int64(st.get(), 0) > 0;
}

void Database::setMarker() { execSimple(db_, "INSERT INTO post_marker.done VALUES (1)"); }

// A post's mark is a row of a table of its own in each table file
// (post::kMarkTable), written in the commit that saves the post there: the
// two numbers the file's header keeps for its user's program are another
// program's to keep. Builds before kept the mark in those numbers, its high
// half in one and its low in the other, which still reads as the mark.
void Database::setPostMark(uint64_t mark) {
    Internal in(internal_);
    for (const auto& table : attachedTables()) {
        const std::string marks = schemaNameFor(table) + "." + quoteIdentifier(post::kMarkTable);
        execSimple(db_, ("CREATE TABLE IF NOT EXISTS " + marks + " (mark INTEGER NOT NULL)").c_str());
        Stmt st(db_, "INSERT OR REPLACE INTO " + marks + " (rowid, mark) VALUES (1, ?1)");
        sqlite3_bind_int64(st.get(), 1, static_cast<int64_t>(mark));
        st.step();
    }
}

bool Database::carriesPostMark(uint64_t mark) {
    Internal in(internal_);
    const auto marked = [&](const std::string& schema) {
        Stmt there(db_, "SELECT 1 FROM " + schema + ".sqlite_master WHERE type = 'table' AND name = ?1");
        sqlite3_bind_text(there.get(), 1, post::kMarkTable, -1, SQLITE_STATIC);
        if (there.step()) {
            Stmt st(db_, "SELECT mark FROM " + schema + "." + quoteIdentifier(post::kMarkTable) + " WHERE rowid = 1");
            if (st.step() && static_cast<uint64_t>(sqlite3_column_int64(st.get(), 0)) == mark) return true;
        }
        const auto number = [&](const char* pragma) {
            Stmt st(db_, "PRAGMA " + schema + "." + pragma);
            return st.step() ? static_cast<uint32_t>(sqlite3_column_int64(st.get(), 0)) : uint32_t{0};
        };
        return (uint64_t{number("user_version")} << 32 | number("application_id")) == mark;
    };
    const std::vector<std::string> tables = attachedTables();
    return !tables.empty() &&
           std::all_of(tables.begin(), tables.end(), [&](const std::string& t) { return marked(schemaNameFor(t)); });
}

Database::~Database() { sqlite3_close_v2(db_); }

int Database::authorize(void* self, int action, const char* table, const char* arg2, const char* schema,
                        const char*) {
    auto* d = static_cast<Database*>(self);
    // The text's end drops what it made in the connection's own databases
    // (runText), where it reads no table file; only then.
    const bool inMain = schema && std::string_view(schema) == "main";
    if (action == SQLITE_CREATE_TEMP_TABLE || action == SQLITE_CREATE_TEMP_INDEX ||
        action == SQLITE_CREATE_TEMP_TRIGGER || action == SQLITE_CREATE_TEMP_VIEW ||
        (inMain && (action == SQLITE_CREATE_VIEW || action == SQLITE_CREATE_TABLE || action == SQLITE_CREATE_VTABLE)))
        d->madeOwn_ = true;
    if (d->internal_) return SQLITE_OK;
    // A table file the statement writes (temporary tables are no one else's):
    // its rows, or its shape, which the engine keeps in the file's schema table.
    const auto writes = [&](const char* inSchema, const char* name) {
        if (!inSchema || std::string_view(inSchema).substr(0, 2) != "t_") return;
        std::string written = name && !core::equalsNoCase(std::string_view(name).substr(0, 7), "sqlite_")
                                  ? std::string(name)
                                  : std::string(inSchema + 2);
        if (std::none_of(d->writes_.begin(), d->writes_.end(),
                         [&](const std::string& w) { return core::equalsNoCase(w, written); }))
            d->writes_.push_back(std::move(written));
    };
    switch (action) {
        case SQLITE_ATTACH:
        case SQLITE_DETACH:
        case SQLITE_PRAGMA: return SQLITE_DENY;
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE: writes(schema, table); return SQLITE_OK;
        case SQLITE_CREATE_INDEX:
        case SQLITE_DROP_INDEX: writes(schema, arg2); return SQLITE_OK;
        case SQLITE_ALTER_TABLE: writes(table, arg2); return SQLITE_OK;  // its schema, then its table
        case SQLITE_CREATE_VIEW:
        case SQLITE_DROP_VIEW: writes(schema, nullptr); return SQLITE_OK;  // kept in the file's schema table
        // Rewrites an index of the file (asked per index, named), or its statistics table.
        case SQLITE_REINDEX: writes(schema, nullptr); return SQLITE_OK;
        case SQLITE_ANALYZE: writes(schema, table); return SQLITE_OK;
        default: return SQLITE_OK;
    }
}

int Database::progress(void* self) {
    core::heartbeat();
    auto* d = static_cast<Database*>(self);
    if (d->options_.cancel && d->options_.cancel->load()) return 1;
    // Asking whether the client is still there costs a system call: not at every call.
    if (d->options_.abandoned && (++d->progressCalls_ & 63) == 0 && d->options_.abandoned()) return 1;
    if (d->deadline_ && std::chrono::steady_clock::now() > *d->deadline_) {
        d->timedOut_ = true;
        return 1;
    }
    return 0;
}

// Waits for another connection's lock on a table as the engine's own time-out
// does, with two exceptions. A text holding the database's lock that waits to
// read a table another holds from its readers would keep every poster, which
// needs that lock (and may hold the table until it has it), and the readers
// queued behind a poster, waiting: the text gives way (post_protocol.h). And a write whose changed pages pass its cache asks for the
// table's exclusive lock at every page it adds, to spill them; where readers
// keep it longer than a wait, the engine keeps the pages in memory instead,
// and this waits once per transaction, not at every page.
int Database::busy(void* self, int count) {
    using namespace std::chrono;
    auto* d = static_cast<Database*>(self);
    if (d->waitedOut_) return 0;
    const auto now = steady_clock::now();
    if (count == 0) d->busySince_ = d->givingWayAsked_ = now;
    const auto waited = now - d->busySince_;
    if (waited >= d->busyWait_) {
        d->waitedOut_ = sqlite3_txn_state(d->db_, nullptr) == SQLITE_TXN_WRITE;
        return 0;
    }
    // Asked now and then: it opens the tables it reads.
    if (d->holdingText_ && !d->reads_.empty() && now - d->givingWayAsked_ >= milliseconds(20)) {
        d->givingWayAsked_ = now;
        d->gaveWay_ = d->givingWay();
        if (d->gaveWay_) return 0;
    }
    // A writer waiting for its tables keeps those who come later behind it.
    if (d->takingTables_ && waited >= milliseconds(10)) {
        if (!d->gates_) d->gates_ = std::make_unique<TableGates>(d->folder_, d->attachedTables());
        d->gates_->close();
    }
    core::heartbeatNow();
    const auto pause = std::min<steady_clock::duration>(milliseconds(count < 4 ? 1 << count : 20), d->busyWait_ - waited);
    std::this_thread::sleep_for(pause);
    return 1;
}

void Database::setDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) {
    deadline_ = deadline;
    timedOut_ = false;
    auto wait = options_.busyTimeout;
    if (deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
        wait = std::clamp(left, std::chrono::milliseconds(1), wait);
    }
    busyWait_ = wait;
}

// A poster's write lock holds a table the statement writes; a table it only
// reads is held only by the poster's pages spilled to it.
std::optional<Database::GivingWay> Database::givingWay() {
    for (const auto& table : reads_)
        if (beingWritten(table, true))
            return GivingWay{table, post::posterHolding(folder_, table).value_or(""), reads_};
    return std::nullopt;
}

std::string Database::gaveWayMessage() const {
    return "Database " + shownFolder(folder_, options_) + ": this statement waited for table " + gaveWay_->table +
           ", which " +
           (gaveWay_->poster.empty() ? std::string("another user is changing")
                                     : "another user's change to several tables (" + gaveWay_->poster + ") holds") +
           "; the statement changed nothing and gave way to it. Try again shortly.";
}

std::chrono::steady_clock::time_point Database::lockDeadline() const {
    const auto until = std::chrono::steady_clock::now() + options_.busyTimeout;
    return deadline_ ? std::min(until, *deadline_) : until;
}

void Database::checkConfined(const fs::path& file) const {
    if (options_.confineTo.empty()) return;
    std::error_code ec;
    fs::path root = fs::canonical(options_.confineTo, ec);
    fs::path real = fs::canonical(file, ec);
    if (!ec && !root.empty()) {
        auto r = root.begin();
        auto p = real.begin();
        for (; r != root.end() && p != real.end(); ++r, ++p)
            if (*r != *p) break;
        if (r == root.end()) return;
    }
    throw AccessError("'" + file.filename().string() + "' lies outside the served folder");
}

std::optional<fs::path> Database::tableFile(std::string_view table) const {
    if (!isValidTableName(table)) return std::nullopt;
    return core::findNoCase(folder_, std::string(table) + kExtension);
}

bool Database::tableExists(std::string_view table) const { return tableFile(table).has_value(); }

std::vector<std::string> Database::tableNames() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder_, ec)) {
        std::string name = e.path().filename().string();
        if (name.size() <= 4 || !core::equalsNoCase(std::string_view(name).substr(name.size() - 4), kExtension))
            continue;
        std::string stem = name.substr(0, name.size() - 4);
        if (!isValidTableName(stem)) continue;
        bool dup = std::any_of(names.begin(), names.end(), [&](const auto& n) { return core::equalsNoCase(n, stem); });
        if (!dup) names.push_back(stem);
    }
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return core::lessNoCase(a, b); });
    return names;
}

std::string Database::attach(std::string_view table, const std::vector<std::string>& keep) {
    std::string lower = core::toLower(table);
    for (auto it = attached_.begin(); it != attached_.end(); ++it) {
        if (it->first != lower) continue;
        // A table dropped (and maybe made again) since it was attached is
        // found afresh, between transactions (one stat).
        if (sqlite3_get_autocommit(db_) && fileMoved(lower)) {
            detach(lower);
            break;
        }
        auto entry = *it;  // most recently used goes last
        attached_.erase(it);
        attached_.push_back(entry);
        return entry.second;
    }
    const auto file = tableFile(table);
    if (!file) return {};
    checkConfined(*file);
    return attachFile(table, *file, keep);
}

std::string Database::attachFile(std::string_view table, const fs::path& file, const std::vector<std::string>& keep) {
    std::string lower = core::toLower(table);
    while (attached_.size() >= maxTables_) {
        auto victim = std::find_if(attached_.begin(), attached_.end(), [&](const auto& a) {
            return std::none_of(keep.begin(), keep.end(), [&](const auto& k) { return core::equalsNoCase(k, a.first); });
        });
        if (victim == attached_.end()) throw SqlError("Too many tables in one statement");
        detach(victim->first);
    }
    std::string schema = schemaFor(table);
    Internal in(internal_);
    Stmt st(db_, "ATTACH ?1 AS " + schema);
    std::string uri = fileUri(file, false);
    sqlite3_bind_text(st.get(), 1, uri.c_str(), -1, SQLITE_TRANSIENT);
    forgetFailedEngineReads();
    try {
        st.step();
    } catch (const ReadFailed&) {
        throw;  // it names the file
    } catch (const SqlError& e) {
        const int code = sqlite3_errcode(db_) & 0xff;
        // A journal left behind that this user may not roll back.
        if (code == SQLITE_READONLY)
            if (const std::string why = notWritable({file}); !why.empty()) throw SqlError(why);
        // The engine's words alone: its message for an attach holds the file's whole path.
        if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB || dynamic_cast<const FileDamaged*>(&e))
            throw FileDamaged(damagedFileWords(sqlite3_errstr(code == SQLITE_NOTADB ? code : SQLITE_CORRUPT),
                                               file.filename().string()),
                              file.filename().string());
        throw;
    }
    attached_.emplace_back(lower, schema);
    try {
        if (!commitsWithMarker_) keepCommitsOnDisk(db_, schema);
    } catch (...) {
        detach(lower);
        throw;
    }
    return schema;
}

bool Database::fileMoved(const std::string& lowerName) const {
    int moved = 0;
    return sqlite3_file_control(db_, schemaNameFor(lowerName).c_str(), SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
           moved != 0;
}

void Database::detach(const std::string& lowerName) {
    auto it = std::find_if(attached_.begin(), attached_.end(), [&](const auto& a) { return a.first == lowerName; });
    if (it == attached_.end()) return;
    Internal in(internal_);
    execSimple(db_, ("DETACH " + it->second).c_str());
    attached_.erase(it);
}

std::string Database::qualifiedTable(std::string_view table) {
    std::string schema = attach(table);
    if (schema.empty()) throw SqlError("Table '" + std::string(table) + "' not found");
    return schema + "." + quoteIdentifier(table);
}

std::vector<ds::FieldDef> Database::readFields(const std::string& schema, std::string_view table) {
    Internal in(internal_);
    Stmt st(db_, "PRAGMA " + schema + ".table_info(" + quoteIdentifier(table) + ")");
    std::vector<ds::FieldDef> defs;
    std::string plainSchema = schemaNameFor(table);
    while (st.step()) {
        auto text = [&](int c) {
            auto* p = sqlite3_column_text(st.get(), c);
            return std::string(p ? reinterpret_cast<const char*>(p) : "");
        };
        ds::FieldDef def = fieldFromDeclaredType(text(1), text(2));
        def.required = sqlite3_column_int(st.get(), 3) != 0;
        if (def.type == ds::FieldType::Integer && sqlite3_column_int(st.get(), 5) == 1) {
            int notNull = 0, primary = 0, autoinc = 0;
            if (sqlite3_table_column_metadata(db_, plainSchema.c_str(), std::string(table).c_str(), def.name.c_str(),
                                              nullptr, nullptr, &notNull, &primary, &autoinc) == SQLITE_OK &&
                autoinc)
                def.type = ds::FieldType::AutoInc;
        }
        defs.push_back(std::move(def));
    }
    return defs;
}

std::vector<ds::FieldDef> Database::fieldDefs(std::string_view table) {
    std::string schema = attach(table);
    if (schema.empty()) throw SqlError("Table '" + std::string(table) + "' not found");
    return readFields(schema, table);
}

std::vector<IndexDef> Database::readIndexes(const std::string& schema, std::string_view table, bool all) {
    Internal in(internal_);
    std::vector<IndexDef> out;
    {
        Stmt list(db_, "PRAGMA " + schema + ".index_list(" + quoteIdentifier(table) + ")");
        while (list.step()) {
            std::string origin = reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 3));
            if (origin != "c" && !all) continue;
            IndexDef def;
            def.name = reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 1));
            def.unique = sqlite3_column_int(list.get(), 2) != 0;
            out.push_back(std::move(def));
        }
    }
    for (auto& def : out) {
        Stmt info(db_, "PRAGMA " + schema + ".index_info(" + quoteIdentifier(def.name) + ")");
        while (info.step()) {
            auto* p = sqlite3_column_text(info.get(), 2);
            def.fields.emplace_back(p ? reinterpret_cast<const char*>(p) : "");
        }
    }
    std::reverse(out.begin(), out.end());  // creation order
    return out;
}

std::vector<IndexDef> Database::indexDefs(std::string_view table) {
    std::string schema = attach(table);
    if (schema.empty()) throw SqlError("Table '" + std::string(table) + "' not found");
    return readIndexes(schema, table);
}

void Database::createTable(std::string_view table, const std::vector<ds::FieldDef>& fields) {
    if (!isValidTableName(table)) throw SqlError("Invalid table name '" + std::string(table) + "'");
    if (const auto file = tableFile(table)) {
        if (auto refused = engineFileRefusalAt(*file)) throw SqlError(*refused);
        // An empty file holds no table: the making says what becomes of it.
        std::error_code ec;
        if (fs::file_size(*file, ec) != 0 || ec) throw SqlError("Table '" + std::string(table) + "' already exists");
    }
    if (fields.empty()) throw SqlError("Table '" + std::string(table) + "' needs at least one field");
    const Call call(*this);
    std::string text = "CREATE TABLE " + quoteIdentifier(table) + " (";
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) text += ", ";
        text += quoteIdentifier(fields[i].name) + " " + columnDeclaration(fields[i]);
        if (fields[i].required && fields[i].type != ds::FieldType::AutoInc) text += " NOT NULL";
    }
    text += ")";
    runText(text, nullptr);
    tellUnflushed();
}

void Database::makeTable(const StatementText& st) {
    if (readsBeforeCut_) throw SqlError(*readsBeforeCut_);
    const std::string lower = core::toLower(st.target);
    // The tables it reads (CREATE TABLE … AS SELECT … FROM T1).
    for (const auto& t : st.tables)
        if (!core::equalsNoCase(t, st.target)) attach(t, st.tables);
    const std::string notMade = "Table " + st.target + " not made: ";
    // Where a file has the name, the engine says whether it holds the table
    // (false: the file went meanwhile). One that holds none is not made into
    // it: it may be another user's, who rewrites it or opens it to anyone.
    // This user's own, empty, goes.
    const auto holdsTable = [&] {
        const std::string schema = attach(st.target, st.tables);
        if (schema.empty()) return false;
        {
            Internal in(internal_);
            Stmt table(db_, "SELECT 1 FROM " + schema + ".sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
            sqlite3_bind_text(table.get(), 1, st.target.c_str(), -1, SQLITE_TRANSIENT);
            if (table.step()) return true;
        }
        detach(lower);
        if (const auto file = tableFile(st.target))
            if (const auto why = clearFileHoldingNoTable(*file)) throw SqlError(notMade + *why);
        return false;
    };
    const auto inPlace = [&] {
        if (!holdsTable()) return false;
        wholeStatement(db_, st.sql).step();
        return true;
    };
    if (inPlace()) return;
    const SharedModes modes = sharedModes(folder_);
    int err = makePostsFolder(folder_, modes);
    const OwnedFd posts{err == 0 ? openPostsFolder(folder_) : -1};
    if (err == 0 && posts.fd < 0) err = errno;
    if (err != 0)
        throw SqlError(notMade + "cannot create the folder " + kPostsFolder + " in database " +
                       shownFolder(folder_, options_) + ": " + postsFileReason(err, "the database's folder"));
    TableMaking making(folder_, posts.fd, st.target);
    if (!making.takeTurn()) {
        // Another maker of the table is at work: waited for holding nothing,
        // as a writer waits for its tables (takeTablesForText()).
        auto& reading = *textLock_;
        reading.reset();
        holdingText_ = false;
        const auto until = lockDeadline();
        while (!making.takeTurn()) {
            if (std::chrono::steady_clock::now() >= until)
                throw SqlError("Database " + shownFolder(folder_, options_) + ": its table " + st.target +
                               " is being made by another user for longer than this statement may wait; the "
                               "statement changed nothing. Try again shortly.");
            core::heartbeatNow();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (bool first = true; !lockForText(reading, until, first, [] {}); first = false) {
        }
        holdingText_ = true;
    }
    if (making.nameTaken() && inPlace()) return;  // made by the maker before this one
    if (const int made = making.begin(); made != 0) {
        if (made == ENOSPC || made == EDQUOT) throw DiskFull(fullDisk(folder_, options_));  // said by runText()
        throw SqlError(notMade + "its file cannot be made in the folder " + kPostsFolder + " of database " +
                       shownFolder(folder_, options_) + ": " + postsFileReasonInLowerCase(made));
    }
    detach(lower);  // a file of the name that is gone
    attachFile(st.target, making.file(), st.tables);
    try {
        wholeStatement(db_, st.sql).step();
    } catch (...) {
        detach(lower);
        throw;
    }
    detach(lower);
    for (bool first = true;; first = false) {
        const int placed = making.place(st.target + kExtension);
        if (placed == 0) return;
        // In place, the table may be written by others already: made, and said so.
        if (making.placed())
            return noteStatementUnflushed(placed, "Table " + st.target + " was made in database " +
                                                      shownFolder(folder_, options_) +
                                                      core::notFlushed("its making", placed, "the table may be gone") +
                                                      ".");
        if (placed != EEXIST)
            throw SqlError(notMade + "its file cannot be put in place in database " + shownFolder(folder_, options_) +
                           " (" + core::systemReason(placed) + ")");
        // A file took the name meanwhile: another's making of the table, or a file that holds none.
        if (first && !holdsTable()) continue;
        if (!st.ifNotExists) throw SqlError("Table '" + st.target + "' already exists");
        return;
    }
}

void Database::createIndex(std::string_view table, std::string_view index, const std::vector<std::string>& fields,
                           bool unique) {
    if (fields.empty()) throw SqlError("Index '" + std::string(index) + "' needs at least one field");
    std::string text = std::string(unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + quoteIdentifier(index) +
                       " ON " + quoteIdentifier(table) + " (";
    for (size_t i = 0; i < fields.size(); ++i) text += (i ? ", " : "") + quoteIdentifier(fields[i]);
    const Call call(*this);
    runText(text + ")", nullptr);
    tellUnflushed();
}

// A table's file goes, or its shape changes, as any writer of it writes:
// behind its writers (a poster's too), never from under one. Its file goes
// while this holds the table's write lock, so a writer waiting for the table
// meanwhile finds it gone once it has the lock (beginImmediate()).
int Database::changeTableItself(std::string_view table, const std::function<void()>& change) {
    auto file = tableFile(table);
    if (!file) throw SqlError("Table '" + std::string(table) + "' not found");
    checkConfined(*file);
    if (!holdingText_) return writeTableFlushed(table, change);
    attach(table);
    takeTablesForText({core::toLower(table)});
    return commitOrRollBack(db_, change);
}

void Database::dropTable(std::string_view table) {
    const Call call(*this);
    // The folder's flush below holds the removal, whatever its commit's did.
    (void)changeTableItself(table, [&] {
        if (const auto file = tableFile(table))
            if (const int err = removeTableFiles(*file); err != 0)
                throw SqlError("Table " + std::string(table) + " not dropped: " +
                               tableRemovalRefusal(*file, "database " + shownFolder(folder_, options_), err) +
                               ". It is kept as it was.");
    });
    detach(core::toLower(table));
    // Told dropped, the table is gone from the disk too: unflushed, its removal may be undone by a power cut.
    if (const int err = core::flushToDisk(folder_))
        noteStatementUnflushed(err, "Table " + std::string(table) + " was removed from database " +
                                        shownFolder(folder_, options_) +
                                        core::notFlushed("its removal", err, "the table may be back") + ".");
    tellUnflushed();
}

void Database::dropIndex(std::string_view table, std::string_view index) {
    const Call call(*this);
    const int err = changeTableItself(table, [&] {
        execSimple(db_, ("DROP INDEX " + schemaFor(table) + "." + quoteIdentifier(index)).c_str());
    });
    if (err != 0 && holdingText_) noteStatementUnflushed(err);
    else if (err != 0)
        noteUnflushed("Index " + std::string(index) + " of table " + std::string(table) + " was removed from database " +
                      shownFolder(folder_, options_) + core::notFlushed("its removal", err, "the index may be back") + ".");
    tellUnflushed();
}

void Database::makeFieldCatalogue() {
    execSimple(db_,
               "CREATE TEMP TABLE IF NOT EXISTS \"#fields\" (TABLE_NAME VARCHAR(128), FIELD_NAME VARCHAR(128), "
               "FIELD_INDEX INTEGER, FIELD_UNITS INTEGER, FIELD_TYPE_NEXUS VARCHAR(20))");
}

void Database::fillFieldCatalogue() {
    makeFieldCatalogue();
    execSimple(db_, "DELETE FROM temp.\"#fields\"");
    Stmt ins(db_, "INSERT INTO temp.\"#fields\" VALUES (?1, ?2, ?3, ?4, ?5)");
    for (const auto& table : tableNames()) {
        reads_ = {table};  // a table held from its readers is given way to (busy())
        std::string lower = core::toLower(table);
        bool was = std::any_of(attached_.begin(), attached_.end(), [&](const auto& a) { return a.first == lower; });
        std::string schema = attach(table);
        if (schema.empty()) continue;
        auto defs = readFields(schema, table);
        if (!was) detach(lower);
        for (size_t i = 0; i < defs.size(); ++i) {
            ins.reset();
            sqlite3_bind_text(ins.get(), 1, table.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(ins.get(), 2, defs[i].name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(ins.get(), 3, static_cast<int64_t>(i));
            sqlite3_bind_int(ins.get(), 4, defs[i].size);
            std::string type = catalogueTypeName(defs[i]);
            sqlite3_bind_text(ins.get(), 5, type.c_str(), -1, SQLITE_TRANSIENT);
            ins.step();
        }
    }
}

void Database::dropOwnObjects() {
    std::vector<std::string> drops;
    for (const char* schema : {"temp", "main"}) {
        // Views first: they may read the tables.
        Stmt list(db_, std::string("SELECT type, name FROM ") + schema +
                           ".sqlite_master WHERE type IN ('view', 'table') AND substr(name, 1, 7) <> 'sqlite_' "
                           "ORDER BY type = 'table'");
        while (list.step()) {
            const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 0));
            const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 1));
            drops.push_back((type == "view" ? "DROP VIEW " : "DROP TABLE ") + std::string(schema) + "." +
                            quoteIdentifier(name));
        }
    }
    for (const auto& drop : drops) execSimple(db_, drop.c_str());
}

namespace {

// The columns of a result with their field types. Columns that are
// expressions have no declared type: they are read as stored and typed by
// what they held.
struct ResultColumns {
    std::vector<ds::FieldDef> defs;
    std::vector<bool> inferred;

    ResultColumns(sqlite3* db, sqlite3_stmt* st) {
        int n = sqlite3_column_count(st);
        for (int c = 0; c < n; ++c) {
            const char* decl = sqlite3_column_decltype(st, c);
            const char* name = sqlite3_column_name(st, c);
            ds::FieldDef def = fieldFromDeclaredType(name ? name : "", decl ? decl : "", ds::FieldType::Blob);
            inferred.push_back(!decl);
            const char* dbName = sqlite3_column_database_name(st, c);
            const char* table = sqlite3_column_table_name(st, c);
            const char* origin = sqlite3_column_origin_name(st, c);
            if (decl && dbName && table && origin) {
                int notNull = 0, primary = 0, autoinc = 0;
                if (sqlite3_table_column_metadata(db, dbName, table, origin, nullptr, nullptr, &notNull, &primary,
                                                  &autoinc) == SQLITE_OK) {
                    def.required = notNull != 0;
                    if (autoinc && def.type == ds::FieldType::Integer) def.type = ds::FieldType::AutoInc;
                }
            }
            defs.push_back(std::move(def));
        }
    }
};

// Whether a result column is a stored text or bytes of no declared size
// (a memo, a blob, a text field without one) that the engine reads as it is:
// not a number, a date, a text of a few characters, nor a value the
// statement works out.
bool carriesStoredValues(const ResultColumns& cols) {
    for (size_t c = 0; c < cols.defs.size(); ++c) {
        if (cols.inferred[c]) continue;
        const ds::FieldDef& def = cols.defs[c];
        if (def.type == ds::FieldType::Memo || def.type == ds::FieldType::Blob ||
            (def.type == ds::FieldType::String && def.size == 0))
            return true;
    }
    return false;
}

}  // namespace

void Database::runStatement(const StatementText& st, RecordSet& result, bool& haveResult, int64_t& changes,
                            bool last) {
    using Kind = StatementText::Kind;
    // Its tables are attached and read from here on (busy).
    reads_ = st.tables;
    writes_.clear();
    statementWrote_ = st.kind != Kind::Other;  // a table or an index made or dropped
    if (last && rowsWanted_ && st.kind != Kind::Other) throw NoRows{};
    if (!last && lastUnjudged_ && statementWrote_) throw ChangeBeforeJudged{};
    switch (st.kind) {
        case Kind::DropTable:
            if (!tableExists(st.target) && st.ifExists) return;
            dropTable(st.target);
            return;
        case Kind::DropIndex: {
            std::string table = st.target;
            if (table.empty()) {
                for (const auto& t : tableNames()) {
                    reads_ = {t};  // a table held from its readers is given way to (busy())
                    for (const auto& idx : indexDefs(t))
                        if (core::equalsNoCase(idx.name, st.indexName)) table = t;
                    if (!table.empty()) break;
                }
            }
            if (table.empty()) {
                if (st.ifExists) return;
                throw SqlError("Index '" + st.indexName + "' not found");
            }
            dropIndex(table, st.indexName);
            return;
        }
        case Kind::CreateTable: makeTable(st); return;
        default: break;
    }
    for (const auto& t : st.tables) attach(t, st.tables);
    if (st.usesFieldCatalogue) {
        fillFieldCatalogue();
        reads_ = st.tables;
    }
    Stmt stmt = wholeStatement(db_, st.sql);
    if (last && rowsWanted_ && (stmt.empty() || sqlite3_column_count(stmt.get()) == 0)) throw NoRows{};
    if (stmt.empty()) return;
    if (!last && lastUnjudged_ && !writes_.empty()) throw ChangeBeforeJudged{};
    // The tables it writes (its rows or its shape) are held before it runs.
    struct Writing {
        sqlite3* db = nullptr;
        int& unflushed;
        ~Writing() {
            if (db && !sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        void commit() {
            if (const int err = db ? commitFlushed(db) : 0; err != 0 && unflushed == 0) unflushed = err;
            db = nullptr;
        }
    } writing{nullptr, statementUnflushed_};  // the first commit's, as noteStatementUnflushed()
    if (!writes_.empty()) {
        statementWrote_ = true;
        // Those the engine says it writes too: a REINDEX names no table.
        std::vector<std::string> taken = st.tables;
        for (const auto& written : writes_)
            if (std::none_of(taken.begin(), taken.end(),
                             [&](const std::string& t) { return core::equalsNoCase(t, written); }))
                taken.push_back(written);
        takeTablesForText(taken);
        writing.db = db_;
    }
    // The engine's count of a statement's changes stays that of the last
    // INSERT, UPDATE or DELETE until another ends: a statement that changed
    // no row (SELECT … INTO ##temp, CREATE VIEW) adds nothing, one with
    // RETURNING its own once its rows are read.
    const int64_t changedBefore = sqlite3_total_changes64(db_);
    const auto countChanges = [&] {
        if (sqlite3_total_changes64(db_) != changedBefore) changes += sqlite3_changes64(db_);
    };
    if (sqlite3_column_count(stmt.get()) == 0) {
        for (bool more = firstStep(stmt); more; more = stmt.step()) {
        }
        countChanges();
        writing.commit();
        return;
    }
    ResultColumns cols(db_, stmt.get());
    RecordSet rs;
    rs.rows = RowStore(static_cast<int>(cols.defs.size()));
    std::vector<int> seen(cols.defs.size(), 0);  // storage classes met in inferred columns
    const int n = static_cast<int>(cols.defs.size());
    const uint64_t maxBytes = options_.maxResultBytes;
    const bool inPieces = last && options_.rowPieces;
    uint64_t handedOn = 0;     // bytes of the rows already handed on in pieces
    uint64_t resultBytes = 0;  // those and the rows held
    // A row of large values is asked for as it is read: the engine's copy and the result's.
    RowTally tally{options_.rowRoom, kRowRoomFrom, kRowCopies};
    RowTally* const counted = options_.rowRoom ? &tally : nullptr;
    // Where the rows carry stored texts or bytes of any length, the engine's
    // blocks for them are asked for as it asks for them, before it reads a
    // value into them: one whose room is not free gets no block, and the
    // engine holds none of it. Where they carry none (a count, the length of
    // a memo, names and numbers), what the engine reads on the way is the
    // statement's own work, never refused for the room.
    static_assert(EngineRoom::kCountedFrom == kRowRoomFrom);
    std::exception_ptr refused;
    std::optional<EngineRoom> engineRoom;
    if (options_.rowRoom && carriesStoredValues(cols))
        engineRoom.emplace([&](uint64_t live) {
            try {
                options_.rowRoom(kRowCopies * live);
                return true;
            } catch (...) {
                refused = std::current_exception();
                return false;
            }
        });
    const auto step = [&](bool first) {
        refused = nullptr;
        std::optional<EngineRoom::Stepping> stepping;
        if (engineRoom) stepping.emplace(*engineRoom);
        try {
            return first ? firstStep(stmt) : stmt.step();
        } catch (const SqlError&) {
            // The engine failed for want of a block the room refused: why, in its words.
            if (refused) std::rethrow_exception(refused);
            throw;
        }
    };
    for (bool more = step(true); more; more = step(false)) {
        if (inPieces && resultBytes - handedOn >= options_.rowPieceBytes) {
            options_.rowPieces(rs.rows);
            handedOn = resultBytes;
            rs.rows = RowStore(n);
        }
        rs.rows.beginRow();
        tally.bytes = 0;
        for (int c = 0; c < n; ++c) {
            readColumn(stmt.get(), c, cols.defs[static_cast<size_t>(c)].type, rs.rows, counted);
            if (cols.inferred[static_cast<size_t>(c)]) seen[static_cast<size_t>(c)] |= 1 << sqlite3_column_type(stmt.get(), c);
        }
        // After each row, so a result of one large row is held to it as one of many.
        resultBytes += rs.rows.lastRowBytes();
        if (maxBytes && resultBytes > maxBytes)
            throw SqlError("The result is larger than " + std::to_string(maxBytes >> 20) +
                           " MB; narrow the statement with a condition or fewer columns");
    }
    for (size_t c = 0; c < seen.size(); ++c) {
        if (!cols.inferred[c]) continue;
        int s = seen[c] & ~(1 << SQLITE_NULL);
        if (s == (1 << SQLITE_INTEGER)) cols.defs[c].type = ds::FieldType::Integer;
        else if (s && !(s & ~((1 << SQLITE_INTEGER) | (1 << SQLITE_FLOAT)))) cols.defs[c].type = ds::FieldType::Float;
        else if (s == (1 << SQLITE_BLOB)) cols.defs[c].type = ds::FieldType::Blob;
        else cols.defs[c].type = ds::FieldType::String;
    }
    countChanges();
    writing.commit();
    rs.fields = std::move(cols.defs);
    result = std::move(rs);
    haveResult = true;
}

int64_t Database::runText(std::string_view text, RecordSet* result,
                          std::optional<std::chrono::steady_clock::time_point> started) {
    RequestText req = parseRequestText(text);
    // A text of several that fails before its first statement failed at that one: nothing of it was saved.
    const int beforeFirst = req.statements.size() > 1 ? 1 : 0;
    auto previous = deadline_;
    // The database's own limit caps the statement's "#T" and stands in for a missing one.
    int64_t limitMs = options_.statementTimeout.count();
    if (limitMs > 0 && (req.timeoutMs <= 0 || req.timeoutMs > limitMs)) req.timeoutMs = static_cast<int>(limitMs);
    if (req.timeoutMs > 0) {
        // A text run again keeps the time-out of its first start.
        const auto now = std::chrono::steady_clock::now();
        const auto until = started.value_or(now) + std::chrono::milliseconds(req.timeoutMs);
        if (until <= now)
            throw TimeoutError("Statement time-out after " + std::to_string(req.timeoutMs) + " ms", std::string(text),
                               beforeFirst);
        setDeadline(until);
    }
    struct Restore {
        Database* self;
        std::optional<std::chrono::steady_clock::time_point> previous;
        ~Restore() {
            self->setDeadline(previous);
            // Asking the engine for its temporary tables opens its temporary
            // database, which costs a short statement a third of its time.
            if (!self->madeOwn_) return;
            try {
                self->dropOwnObjects();
                self->madeOwn_ = false;
            } catch (...) {
            }
        }
    } restore{this, previous};
    // A post over several tables is read before or after its commits, never
    // between; one that was cut is finished first (post_protocol.h).
    std::optional<DatabaseLock> reading;
    readsBeforeCut_.reset();
    try {
        const auto until = lockDeadline();
        for (bool first = true; !lockForText(reading, until, first, [] {}, true); first = false) {
        }
    } catch (const SqlError& e) {
        throwWithStatement(e, std::string(text), beforeFirst);
    }
    // Gates closed for a statement that gave way stay closed only for its next run.
    struct KeepGates {
        Database& db;
        bool keep = false;
        ~KeepGates() {
            if (!keep) db.readerGates_.reset();
        }
    } keepGates{*this};
    RecordSet rs;
    bool have = false;
    int64_t changes = 0;
    // Whether a statement so far wrote a table file, as the engine said while
    // preparing it (authorize()), never judged by the statement's words.
    bool changedTables = false;
    holdingText_ = true;
    textLock_ = &reading;
    gaveWay_.reset();
    struct Holding {
        Database& db;
        ~Holding() {
            db.holdingText_ = false;
            db.textLock_ = nullptr;
        }
    } holding{*this};
    // A text of several opened as a query changes no table file before the
    // engine has said that its last statement gives rows: it says so before
    // any of the text runs, with the text's own give-way on (busy()), or,
    // where it cannot prepare that statement yet (it reads what the text
    // makes), again before the first statement that would change a table
    // file; it then refuses the text where it still cannot say.
    enum class Judging { Done, BeforeAll, BeforeChange };
    Judging judging = rowsWanted_ && req.statements.size() > 1 ? Judging::BeforeAll : Judging::Done;
    struct Judged {
        Database& db;
        ~Judged() { db.lastUnjudged_ = false; }
    } judged{*this};
    // Its statements saved whose flush failed, said once the text ends, however
    // it ends, so that none of them is run again; a text of one statement that
    // said so in its own words (a table made or removed) is not named again.
    struct Unflushed {
        Database& db;
        std::string_view text;
        const RequestText& req;
        std::vector<size_t> at;
        int error = 0;
        bool toldItself = false;
        ~Unflushed() {
            if (at.empty() || (req.statements.size() == 1 && toldItself)) return;
            const bool one = at.size() == 1;
            std::string which;
            if (req.statements.size() == 1) {
                which = "The statement";
            } else if (one) {
                const StatementText& st = req.statements[at.front()];
                which = "Statement " + std::to_string(at.front() + 1) + " of the text (\"" +
                        statementStart(text.substr(st.writtenFrom, st.writtenTo - st.writtenFrom)) + "\")";
            } else {
                for (size_t k = 0; k < at.size(); ++k)
                    which += (k == 0 ? "" : k + 1 == at.size() ? " and " : ", ") + std::to_string(at[k] + 1);
                which = "Statements " + which + " of the text";
            }
            db.noteUnflushed(which + (one ? " was" : " were") + " saved in database " +
                             shownFolder(db.folder_, db.options_) +
                             core::notFlushed(one ? "it" : "they", error, one ? "it may be lost" : "they may be lost") +
                             (one ? ". Do not run it again." : ". Do not run them again."));
        }
    } unflushed{*this, text, req, {}};
    // What keeps a text of several from being opened as a query is its last
    // statement, named as the failed one: none before it changed anything.
    const int lastStatement = static_cast<int>(req.statements.size());
    const auto refusedAsAQuery = [&](const NoRows& refused, size_t at) {
        if (req.statements.size() == 1) return SqlError("The statement returns no result set", std::string(text));
        const StatementText& last = req.statements.back();
        const std::string named = "statement " + std::to_string(req.statements.size()) + ", \"" +
                                  statementStart(text.substr(last.writtenFrom, last.writtenTo - last.writtenFrom)) +
                                  "\"";
        if (refused.why.empty())
            return SqlError("The statement returns no result set: the text's last statement (" + named +
                                ") gives no rows, so the text cannot be opened as a query; nothing of it was changed",
                            std::string(text), lastStatement, false);
        return SqlError("The text cannot be opened as a query: whether its last statement (" + named +
                            ") gives rows cannot be told before statement " + std::to_string(at + 1) +
                            " changes the database (" + refused.why + "); nothing of it was changed",
                        std::string(text), lastStatement, false);
    };
    for (size_t i = 0; i < req.statements.size();) {
        const StatementText& st = req.statements[i];
        bool judgingNow = false;
        try {
            forgetFailedEngineReads();
            if (judging != Judging::Done) {
                judgingNow = true;
                std::string why;
                const LastRows said = lastGivesRows(req.statements.back(), why);
                judgingNow = false;
                if (said == LastRows::GivesNone) throw NoRows{};
                if (said == LastRows::Unknown && judging == Judging::BeforeChange) throw NoRows{why};
                lastUnjudged_ = said == LastRows::Unknown;
                judging = Judging::Done;
            }
            statementUnflushed_ = 0;
            statementToldItself_ = false;
            runStatement(st, rs, have, changes, i + 1 == req.statements.size());
            changedTables = changedTables || statementWrote_;
            if (statementUnflushed_ != 0) {
                unflushed.at.push_back(i);
                if (unflushed.error == 0) unflushed.error = statementUnflushed_;
                unflushed.toldItself = statementToldItself_;
            }
            ++i;
        } catch (const ChangeBeforeJudged&) {
            judging = Judging::BeforeChange;  // statement i, which has not begun, runs once it is judged
        } catch (const NoRows& refused) {
            throw refusedAsAQuery(refused, i);
        } catch (const SqlError& e) {
            // The statement goes with the error, apart from its message.
            const std::string statement(text);
            // Of several statements, which one failed: those before it are saved,
            // and the failure says whether any of them changed a table. Judging
            // the last one comes before any change: the last one failed.
            const int at = req.statements.size() > 1 ? (judgingNow ? lastStatement : static_cast<int>(i) + 1) : 0;
            if (gaveWay_) {
                // Before its first row (the engine locks a statement's tables as
                // it starts): a text that has changed no table so far runs again
                // (what it made in its temporary database goes with this run).
                if (!changedTables) {
                    keepGates.keep = true;
                    throw GaveWay(gaveWayMessage(), statement, gaveWay_->table, gaveWay_->tables, deadline_);
                }
                // One that has changed tables keeps its changes: this statement,
                // which read nothing yet, runs again once the table is let go,
                // the text holding nothing meanwhile.
                const GivingWay gaveWay = *gaveWay_;
                gaveWay_.reset();
                reading.reset();
                holdingText_ = false;
                const auto until = lockDeadline();
                if (const auto held = waitToReadAgain(gaveWay, until))
                    throw TableHeld(heldTooLong(*held), statement, at);
                try {
                    for (bool first = true; !lockForText(reading, until, first, [] {}, true); first = false) {
                    }
                } catch (const SqlError& again) {
                    throwWithStatement(again, statement, at);
                }
                holdingText_ = true;
                continue;
            }
            if (timedOut_)
                throw TimeoutError("Statement time-out after " + std::to_string(req.timeoutMs) + " ms", statement, at,
                                   changedTables);
            if (dynamic_cast<const AccessError*>(&e)) throw AccessError(e.what(), statement, at, changedTables);
            const int code = sqlite3_errcode(db_) & 0xff;
            if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB || code == SQLITE_IOERR)
                if (const std::string failed = failedEngineReads(); !failed.empty()) {
                    const std::string said = e.what();  // an attach says it already
                    throw SqlError(said.find(failed) != std::string::npos ? said : said + " (" + failed + ")",
                                   statement, at, changedTables);
                }
            if (const auto* damaged = dynamic_cast<const FileDamaged*>(&e);
                damaged || code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
                throw SqlError(damaged && !damaged->file().empty() ? e.what() : damagedFileWords(e.what(), damagedFiles()),
                               statement, at, changedTables);
            if (dynamic_cast<const DiskFull*>(&e))
                throw SqlError("Database " + shownFolder(folder_, options_) +
                                   ": the disk that holds it is full, so the statement changed nothing. " + kFreeSpace,
                               statement, at, changedTables);
            if (dynamic_cast<const TableBusy*>(&e)) throw TableHeld(tableBusyText(), statement, at, changedTables);
            if (code == SQLITE_READONLY)
                if (const std::string why = notWritable(attachedFiles()); !why.empty())
                    throw SqlError(why, statement, at, changedTables);
            throw SqlError(e.what(), statement, at, changedTables);
        }
    }
    if (result) *result = have ? std::move(rs) : RecordSet{};
    return changes;
}

bool Database::lockForText(std::optional<DatabaseLock>& reading, std::chrono::steady_clock::time_point until,
                           bool first, const std::function<void()>& letGo, bool mayReadBeforeCut) {
    {
        reading.emplace(folder_, DatabaseLock::Mode::Shared, until);
        if (reading->failure() == DatabaseLock::Failure::Busy) {
            const bool behind = reading->waitedBehindAWaiter();
            reading.reset();
            letGo();
            throw TableHeld("Database " + shownFolder(folder_, options_) + " cannot be read now: " +
                           (behind ? "another user's change to several of its tables is waiting for statements "
                                     "that were reading the database before it, and this statement waited behind "
                                     "it for as long as it may."
                                   : "another user's change to several of its tables is being saved and was not "
                                     "done in time.") +
                           " Try again shortly.");
        }
        // Read without the lock, it could be read half saved.
        if (reading->failure() == DatabaseLock::Failure::NoDescriptors) {
            const int error = reading->error();
            reading.reset();
            letGo();
            throw SqlError("Database " + shownFolder(folder_, options_) + " cannot be read now: " +
                           core::systemReason(error) +
                           " (this program has as many files open as its open-file limit allows). Close other "
                           "work, or raise the limit (ulimit -n), and try again.");
        }
        if (!cutMarkStands()) return true;
        // Seen again under the lock: still none of its tables written.
        if (mayReadBeforeCut && readsBeforeCut_ && cutPostsUnbegun(folder_, options_)) return true;
        readsBeforeCut_.reset();
        // The cut post's finisher takes its tables: this lets go of them first.
        reading.reset();
        letGo();
        // Found again once its time is up: another cut post came meanwhile.
        if (!first && std::chrono::steady_clock::now() >= until)
            throw TableHeld("Database " + shownFolder(folder_, options_) +
                           " cannot be read now: another user's change to several of its tables was cut short "
                           "and is being finished. Try again shortly.");
        try {
            if (const auto passed = finishCutPosts(folder_, options_, until)) passedMark_ = passed;
        } catch (const CannotFinish& e) {
            // Shut to this user, a post that wrote none of its tables yet keeps
            // no one from reading the database as it was before it.
            if (!mayReadBeforeCut || !e.unbegun) throw;
            readsBeforeCut_ = e.what();
        }
        return false;
    }
}

// A statement that writes table files holds their write locks before it runs,
// as every writer does; the text holds the database's lock, which a poster
// holding one of them needs before it lets go. So they are taken at once,
// where none waits at their gates; otherwise the text lets go of the
// database's lock, waits for them as any writer does (passing their gates,
// closing them once it has waited a moment), holding nothing else, and takes
// the database's lock again once it has them (post_protocol.h). Its
// statements after that read the database as it is then.
void Database::takeTablesForText(const std::vector<std::string>& tables) {
    if (readsBeforeCut_) throw SqlError(*readsBeforeCut_);
    // Only these attached, in the one order every writer takes tables in.
    std::vector<std::string> wanted;
    for (const auto& t : tables) {
        std::string lower = core::toLower(t);
        if (std::any_of(attached_.begin(), attached_.end(), [&](const auto& a) { return a.first == lower; }) &&
            std::find(wanted.begin(), wanted.end(), lower) == wanted.end())
            wanted.push_back(std::move(lower));
    }
    std::sort(wanted.begin(), wanted.end());
    for (size_t i = attached_.size(); i-- > 0;)
        if (std::find(wanted.begin(), wanted.end(), attached_[i].first) == wanted.end()) detach(attached_[i].first);
    if (attachedTables() != wanted) {
        for (const auto& t : wanted) detach(t);
        for (const auto& t : wanted) attach(t);
    }
    const OwnedFd postsFolder{openPostsFolder(folder_)};
    const int posts = postsFolder.fd;
    const auto held = [&](const std::string& table) { return beingWritten(table); };
    if (!passTableGates(posts, wanted, std::chrono::steady_clock::now(), held)) {
        const auto wait = busyWait_;
        busyWait_ = std::chrono::milliseconds(0);
        try {
            beginImmediate();
            busyWait_ = wait;
            reads_.clear();  // it holds them all: nothing to give way for (busy())
            return;
        } catch (const TableBusy&) {
            busyWait_ = wait;
            waitedOut_ = false;  // that was no wait
        } catch (...) {
            busyWait_ = wait;
            throw;
        }
    }
    auto& reading = *textLock_;
    reading.reset();
    holdingText_ = false;
    const auto until = lockDeadline();
    for (bool first = true;; first = false) {
        if (const auto closed = passTableGates(posts, wanted, until, held)) throw TableBusy(tableInUse(*closed));
        beginImmediate();
        if (lockForText(reading, until, first, [&] { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }))
            break;
    }
    holdingText_ = true;
    reads_.clear();
}

// Why the running statement waited for a table until it gave up: the table
// another holds from it, or the one it writes that others read.
std::string Database::tableBusyText() const {
    std::string named, how = "is being changed by another user";
    for (const auto& table : reads_) {
        const bool writes = std::any_of(writes_.begin(), writes_.end(),
                                        [&](const std::string& w) { return core::equalsNoCase(w, table); });
        if (beingWritten(table, !writes)) {
            named = table;
            break;
        }
    }
    if (named.empty() && !writes_.empty()) {
        named = writes_.front();
        how = "is being read by other users";
    }
    return "Database " + shownFolder(folder_, options_) + ": " +
           (named.empty() ? std::string("one of its tables") : "its table " + named) + " " + how +
           " for longer than this statement may wait; the statement changed nothing. Try again shortly.";
}

// Which of the attached table files the engine finds damaged, for a message:
// a damaged file fails its own check (a scan of it, only after a failure).
std::string Database::damagedFiles() {
    setDeadline(std::nullopt);
    std::string names;
    for (const auto& [lower, schema] : attached_) {
        bool damaged = true;
        try {
            Internal in(internal_);
            Stmt check(db_, "PRAGMA " + schema + ".quick_check(1)");
            damaged = !check.step() || std::string_view(reinterpret_cast<const char*>(
                                           sqlite3_column_text(check.get(), 0))) != "ok";
        } catch (const SqlError&) {
        }
        if (!damaged) continue;
        const auto file = tableFile(lower);
        names += (names.empty() ? "" : ", ") + (file ? file->filename().string() : lower);
    }
    return names;
}

std::vector<std::string> Database::attachedTables() const {
    std::vector<std::string> tables;
    for (const auto& attached : attached_) tables.push_back(attached.first);
    return tables;
}

std::vector<fs::path> Database::attachedFiles() const {
    std::vector<fs::path> files;
    for (const auto& attached : attached_)
        if (const auto file = tableFile(attached.first)) files.push_back(*file);
    return files;
}

// A poster's change spilled to a table holds that table until the post
// commits: a text that has only read and gave way to it has let go of every
// lock (the database's, so the post can commit, and its other tables', which
// the poster may need next), waits holding none until the table is let go,
// and runs again, for as long as a statement waits for a post.
int64_t Database::runTextWaiting(std::string_view text, RecordSet* result) {
    using Clock = std::chrono::steady_clock;
    const Call call(*this);
    const auto started = Clock::now();
    const auto until = lockDeadline();
    struct OpenGates {
        Database& db;
        ~OpenGates() { db.readerGates_.reset(); }
    } openGates{*this};
    for (;;) {
        try {
            const int64_t changes = runText(text, result, started);
            tellUnflushed();
            return changes;
        } catch (const GaveWay& e) {
            // Past the text's own time-out, its next run says so.
            const auto held = waitToReadAgain({e.table, "", e.tables}, e.until ? std::min(until, *e.until) : until);
            if (held && Clock::now() >= until) throw TableHeld(heldTooLong(*held), e.statement());
        } catch (const SavedWithNote&) {
            throw;
        } catch (const SqlError& e) {
            if (unflushed_.empty() || calls_ != 1) throw;
            // A statement before the failed one was saved, but not flushed: said too.
            std::string said = e.what();
            for (const auto& note : unflushed_) said += " " + note;
            if (dynamic_cast<const TableHeld*>(&e))
                throw TableHeld(said, e.statement(), e.failedStatement(), e.changedBefore());
            if (dynamic_cast<const TimeoutError*>(&e))
                throw TimeoutError(said, e.statement(), e.failedStatement(), e.changedBefore());
            if (dynamic_cast<const AccessError*>(&e))
                throw AccessError(said, e.statement(), e.failedStatement(), e.changedBefore());
            throw SqlError(said, e.statement(), e.failedStatement(), e.changedBefore());
        }
    }
}

std::optional<std::string> Database::waitToReadAgain(const GivingWay& gaveWay,
                                                     std::chrono::steady_clock::time_point until) {
    if (!readerGates_ || gatedReads_ != gaveWay.tables) {
        readerGates_ = std::make_unique<TableGates>(folder_, std::vector<std::string>{});
        gatedReads_ = gaveWay.tables;
    }
    // While it waits for a table, only that table's gate: writers of its other
    // tables go on meanwhile. Once the table is let go, all of them, so that
    // it finds them free when it runs again (waiting only for the commits
    // under way), until the statement holds its tables.
    for (std::string waitingFor = gaveWay.table;;) {
        readerGates_->add(waitingFor);
        // Those another waiting writer holds are tried again each time round.
        readerGates_->close();
        if (!waitWhileHeld(waitingFor, until)) return waitingFor;
        for (const auto& table : gaveWay.tables) readerGates_->add(table);
        readerGates_->close();
        const auto other = std::find_if(gaveWay.tables.begin(), gaveWay.tables.end(),
                                        [&](const std::string& t) { return beingWritten(t, true); });
        if (other == gaveWay.tables.end()) return std::nullopt;
        waitingFor = *other;
    }
}

bool Database::firstStep(Stmt& stmt) {
    const bool row = stmt.step();
    if (readerGates_ && reads_ == gatedReads_) readerGates_.reset();
    return row;
}

bool Database::waitWhileHeld(const std::string& table, std::chrono::steady_clock::time_point until) const {
    using Clock = std::chrono::steady_clock;
    auto pause = std::chrono::microseconds(1000);
    for (;;) {
        if (!beingWritten(table, true)) return true;
        if (Clock::now() >= until) return false;
        core::heartbeatNow();
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, until - Clock::now()));
        pause = std::min(pause * 2, std::chrono::microseconds(20'000));
    }
}

std::string Database::heldTooLong(const std::string& table) const {
    if (!post::posterHolding(folder_, table))
        return "Database " + shownFolder(folder_, options_) + ": its table " + table +
               " is being changed by another user for longer than this statement may wait; the statement changed "
               "nothing. Try again shortly.";
    return "Database " + shownFolder(folder_, options_) + " cannot be read now: its table " + table +
           " is held by another user's change to several of its tables until it is saved, which was not done in "
           "time. Try again shortly.";
}

RecordSet Database::query(std::string_view text) {
    RecordSet rs;
    runTextWaiting(text, &rs);
    return rs;
}

int64_t Database::execute(std::string_view text) { return runTextWaiting(text, nullptr); }

RecordSet Database::queryRows(std::string_view text) {
    struct Wanting {
        bool& wanted;
        ~Wanting() { wanted = false; }
    } wanting{rowsWanted_};
    rowsWanted_ = true;
    return query(text);
}

Database::LastRows Database::lastGivesRows(const StatementText& last, std::string& why) {
    if (last.kind != StatementText::Kind::Other) return LastRows::GivesNone;
    // Its tables are read from here on: one held from its readers is given way to (busy()).
    reads_ = last.tables;
    struct Asked {
        std::vector<std::string>& writes;
        ~Asked() { writes.clear(); }  // what preparing it would write, not what the text wrote
    } asked{writes_};
    try {
        for (const auto& t : last.tables) attach(t, last.tables);
        if (last.usesFieldCatalogue) makeFieldCatalogue();
        const Stmt stmt(db_, last.sql);
        return stmt.empty() || sqlite3_column_count(stmt.get()) == 0 ? LastRows::GivesNone : LastRows::Gives;
    } catch (const TableRefusal& e) {
        // A table or column the text makes first, or a fault the statement
        // meets again when it runs; anything else (a wait, a damaged file) fails the text.
        why = e.what();
        return LastRows::Unknown;
    }
}

// --- posted changes

// Keeps only these tables attached, so a transaction locks no other table.
void Database::attachOnly(const std::vector<std::string>& tables) {
    auto wanted = [&](const std::string& lower) {
        return std::any_of(tables.begin(), tables.end(), [&](const auto& t) { return core::equalsNoCase(t, lower); });
    };
    for (size_t i = attached_.size(); i-- > 0;)
        if (!wanted(attached_[i].first)) detach(attached_[i].first);
    for (const auto& t : tables) qualifiedTable(t);
}

void Database::notSaved(const SqlError& e, std::string_view table) const {
    if (const std::string trouble = fileTrouble(e, table); !trouble.empty())
        throw SqlError("Changes not saved: " + trouble);
    if (dynamic_cast<const DiskFull*>(&e))
        throw SqlError("Changes not saved: " + fullDisk(folder_, options_) + ". Nothing was changed. " + kFreeSpace);
    if (dynamic_cast<const TableBusy*>(&e))
        throw TableHeld("Changes not saved: " + tableInUse(table) + ". Nothing was changed; try again shortly.");
    // Said in words already, naming what was held.
    if (dynamic_cast<const TableHeld*>(&e)) throw TableHeld(std::string("Changes not saved: ") + e.what());
    if (table.empty()) throw SqlError(std::string("Changes not saved: ") + e.what());
    if (const auto file = tableFile(table)) {
        const std::string unwritable = notWritable({*file});
        if (!unwritable.empty()) throw SqlError("Changes not saved: " + unwritable);
    }
    throw SqlError(std::string("Changes not saved: ") + e.what() + " (table " + std::string(table) + ")");
}

std::string Database::fileTrouble(const SqlError& e, std::string_view table) const {
    if (table.empty()) return tableFileTrouble(e, "");
    const auto file = tableFile(table);
    return tableFileTrouble(e, file ? file->filename().string() : std::string(table) + kExtension);
}

// Which of `files` this user may not write, with their owners and what to do;
// empty when it may write them all.
std::string Database::notWritable(const std::vector<fs::path>& files) const {
    std::string said;
    for (const auto& file : files) {
        struct stat st {};
        if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0) continue;
        const std::string table = file.stem().string();
        if (errno == EROFS)
            return "the drive that holds database " + shownFolder(folder_, options_) +
                   " is mounted read-only, so its table " + table +
                   " cannot be changed there. Nothing was changed. Make the change where the drive is mounted for "
                   "writing.";
        if (errno != EACCES || ::lstat(file.c_str(), &st) != 0) continue;  // the file at the name, named by its owner
        const std::string owner = userName(st.st_uid);
        // A change cut short left the table's journal: reading it undoes that change first, which needs a writer.
        struct stat journal {};
        const std::string journalName = file.filename().string() + "-journal";
        if (::lstat((file.string() + "-journal").c_str(), &journal) == 0 && S_ISREG(journal.st_mode) &&
            journal.st_size > 0)
            return "Table " + table + " of database " + shownFolder(folder_, options_) +
                   " holds a change that was cut short (its journal " + journalName +
                   " is still there), which must be undone before the table is read, and this user may not write " +
                   file.filename().string() + " to undo it. It is undone by the next read or change of the table by " +
                   owner + ", who owns the table's file, or by another user who may write it: ask one of them to "
                   "open the database. Nothing was read or changed.";
        said += (said.empty() ? "" : " ") + std::string("The table file ") + file.filename().string() +
                " of database " + shownFolder(folder_, options_) + " belongs to " + owner +
                ", and this user may not write it. Ask " + owner +
                " or whoever keeps the database to let the database's group write it (or to make the change).";
    }
    return said;
}

// The check comes once the table's write lock is held: a writer that waited
// for the table behind a poster killed meanwhile finds the mark that poster
// left. A mark seen without the database's lock may be a live poster's over
// other tables; finishing then only waits for its commits.
void Database::beginWriting() {
    const auto until = lockDeadline();
    for (bool first = true;; first = false) {
        {
            const int posts = openPostsFolder(folder_);
            const auto closed = passTableGates(posts, attachedTables(), until,
                                               [&](const std::string& table) { return beingWritten(table); });
            if (posts >= 0) ::close(posts);
            if (closed) throw TableBusy(tableInUse(*closed) + ". Try again shortly.");
        }
        beginImmediate();
        if (!cutMarkStands()) return;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        // Found again once its time is up: another cut post came meanwhile.
        if (!first && std::chrono::steady_clock::now() >= until)
            throw TableHeld("database " + shownFolder(folder_, options_) +
                           " holds another user's change to several tables that was cut short and is being "
                           "finished. Nothing was changed; try again shortly.");
        if (const auto passed = finishCutPosts(folder_, options_, until)) passedMark_ = passed;
    }
}

void Database::writeTable(std::string_view table, const std::function<void()>& write) {
    const Call call(*this);
    if (const int err = writeTableFlushed(table, write))
        noteUnflushed("The change to table " + std::string(table) + " of database " + shownFolder(folder_, options_) +
                      " was saved" + core::notFlushed("it", err, "it may be lost") + ". Do not make it again.");
    tellUnflushed();
}

int Database::writeTableFlushed(std::string_view table, const std::function<void()>& write) {
    forgetFailedEngineReads();
    attachOnly({std::string(table)});
    try {
        beginWriting();
        return commitOrRollBack(db_, write);
    } catch (const DiskFull&) {
        // In words, for callers that show the message as it is (sql::Table's edits).
        throw DiskFull(fullDisk(folder_, options_) + ". " + kFreeSpace);
    } catch (const TableBusy&) {
        throw TableBusy(tableInUse(table) + ". Try again shortly.");
    }
}

std::vector<std::vector<Value>> Database::applyChanges(std::string_view table, const std::vector<std::string>& keyFields,
                                                       const std::vector<Change>& changes) {
    const Call call(*this);
    std::vector<std::vector<Value>> inserted(changes.size());
    changeOneTable(table, keyFields, [&](TableChanger& changer) {
        for (size_t i = 0; i < changes.size(); ++i) changer.apply(changes[i], &inserted[i]);
    });
    tellUnflushed();
    return inserted;
}

void Database::changeOneTable(std::string_view table, const std::vector<std::string>& keyFields,
                              const std::function<void(TableChanger&)>& apply) {
    try {
        writeTable(table, [&] {
            TableChanger changer(*this, table, keyFields, options_.rowRoom);
            apply(changer);
        });
    } catch (const AccessError&) {
        throw;
    } catch (const SavedWithNote&) {
        throw;
    } catch (const SqlError& e) {
        notSaved(e, table);
    }
}

// The group's write locks, taken before the lock that keeps statements out:
// waiting here for another writer keeps no reader waiting.
void Database::beginPost(const std::vector<std::string>& tables) {
    {
        // A post's changed pages beyond a small cache per table go to the
        // table's file, its journal keeping the old ones, so a post's memory
        // does not grow with its tables. That table's readers then wait for
        // the commit (query, execute); the others read it as it was.
        Internal in(internal_);
        execSimple(db_, "PRAGMA cache_spill = ON");
        for (const auto& [table, schema] : attached_)
            execSimple(db_, ("PRAGMA " + schema + ".cache_size = -" + std::to_string(kPostCacheKb)).c_str());
    }
    try {
        beginImmediate();
    } catch (const TableBusy&) {
        for (const auto& table : tables)
            if (beingWritten(table)) throw TableHeld(writerHolds(table));
        throw TableHeld("database " + shownFolder(folder_, options_) +
                       " is being changed by another user, whose change was not done in time. Nothing was changed; "
                       "try again shortly.");
    }
}

std::string Database::writerHolds(std::string_view table) const {
    return "table " + std::string(table) + " of database " + shownFolder(folder_, options_) +
           " is being changed by another user, whose change was not done in time. Nothing was changed; try again "
           "shortly.";
}

void Database::beginImmediate() {
    struct Taking {
        Database& db;
        ~Taking() {
            db.takingTables_ = false;
            db.gates_.reset();  // opened again: this writer holds its tables, or gave up
        }
    } taking{*this};
    takingTables_ = true;
    execSimple(db_, "BEGIN IMMEDIATE");
    // A table dropped while this waited for it (dropTable() holds it while
    // its file goes): writing it now would write a removed file.
    for (const auto& [lower, schema] : attached_) {
        if (!fileMoved(lower)) continue;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        const std::string gone = lower;
        detach(gone);
        throw SqlError("table " + gone + " of database " + shownFolder(folder_, options_) +
                       " was removed by another user while this change waited for it. Nothing was changed.");
    }
}

// Whether another connection holds the table's write lock now; `readersToo`:
// holds its readers out as well (it commits, or its post spilled to the file).
bool Database::beingWritten(std::string_view table, bool readersToo) const {
    const auto file = tableFile(table);
    if (!file) return false;
    sqlite3* probe = nullptr;
    bool busy = false;
    std::string uri = fileUri(*file, false);
    if (readersToo) uri.replace(uri.size() - 2, 2, "ro");  // "?mode=rw": a reader may not write
    if (sqlite3_open_v2(uri.c_str(), &probe, (readersToo ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_URI,
                        nullptr) == SQLITE_OK)
        busy = (sqlite3_exec(probe, readersToo ? "SELECT count(*) FROM sqlite_schema" : "BEGIN IMMEDIATE", nullptr,
                             nullptr, nullptr) &
                0xff) == SQLITE_BUSY;
    sqlite3_close_v2(probe);
    return busy;
}

// --- bulk inserts

Database::Inserter Database::inserter(std::string_view table, std::vector<std::string> fields) {
    return Inserter(this, table, std::move(fields));
}

Database::Inserter::Inserter(Database* db, std::string_view table, std::vector<std::string> fields)
    : db_(db), table_(table) {
    forgetFailedEngineReads();
    std::string lower = core::toLower(table);
    while (!db->attached_.empty() && db->attached_.front().first != lower) db->detach(db->attached_.front().first);
    while (db->attached_.size() > 1) db->detach(db->attached_.back().first);
    std::string qualified, cols, params;
    try {
        // Its schema is read too: another's exclusive lock keeps that out.
        qualified = db->qualifiedTable(table);
        auto all = db->fieldDefs(table);
        if (fields.empty())
            for (const auto& d : all) fields.push_back(d.name);
        for (size_t i = 0; i < fields.size(); ++i) {
            auto it = std::find_if(all.begin(), all.end(),
                                   [&](const auto& d) { return core::equalsNoCase(d.name, fields[i]); });
            if (it == all.end()) throw SqlError("Field '" + fields[i] + "' not found (table " + std::string(table) + ")");
            defs_.push_back(*it);
            cols += (i ? ", " : "") + quoteIdentifier(it->name);
            params += (i ? ", ?" : "?") + std::to_string(i + 1);
        }
        db->beginWriting();
    } catch (const TableBusy&) {
        throw TableHeld("Rows not inserted: " + db->tableInUse(table) + ". Try again shortly.");
    } catch (const SqlError& e) {
        if (const std::string trouble = db->fileTrouble(e, table); !trouble.empty())
            throw SqlError("Rows not inserted: " + trouble);
        throw;
    }
    open_ = true;
    std::string text = "INSERT INTO " + qualified + " (" + cols + ") VALUES (" + params + ")";
    int rc = sqlite3_prepare_v2(db->db_, text.c_str(), -1, &st_, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = sqlite3_errmsg(db->db_);
        sqlite3_exec(db->db_, "ROLLBACK", nullptr, nullptr, nullptr);
        open_ = false;
        throw SqlError(msg);
    }
}

Database::Inserter::Inserter(Inserter&& o) noexcept
    : db_(o.db_), table_(std::move(o.table_)), st_(o.st_), defs_(std::move(o.defs_)), count_(o.count_), open_(o.open_) {
    o.st_ = nullptr;
    o.open_ = false;
}

Database::Inserter::~Inserter() {
    sqlite3_finalize(st_);
    if (open_) sqlite3_exec(db_->db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Database::Inserter::add(const std::vector<Value>& row) {
    if (!open_) throw SqlError("The insert has ended");
    if (row.size() != defs_.size())
        throw SqlError("Row has " + std::to_string(row.size()) + " values, expected " + std::to_string(defs_.size()));
    sqlite3_reset(st_);
    for (size_t i = 0; i < row.size(); ++i) bindFieldValue(st_, static_cast<int>(i + 1), row[i], defs_[i]);
    int rc = sqlite3_step(st_);
    if ((rc & 0xff) == SQLITE_READONLY)
        if (const std::string why = db_->notWritable(db_->attachedFiles()); !why.empty())
            throw SqlError("Row not inserted: " + why);
    if ((rc & 0xff) == SQLITE_FULL)
        throw SqlError("Row not inserted: " + fullDisk(db_->folder_, db_->options_) + ". " + kFreeSpace);
    if ((rc & 0xff) == SQLITE_BUSY)
        throw TableHeld("Row not inserted: " + db_->tableInUse(table_) + ". Try again shortly.");
    if (rc == SQLITE_DONE) {
        ++count_;
        return;
    }
    try {
        throwEngineError(db_->db_, rc);
    } catch (const SqlError& e) {
        const std::string trouble = db_->fileTrouble(e, table_);
        if (trouble.empty()) throw SqlError(std::string("Row not inserted: ") + e.what());
        // Ended whole, so what it says holds whoever goes on with it.
        sqlite3_exec(db_->db_, "ROLLBACK", nullptr, nullptr, nullptr);
        open_ = false;
        throw SqlError("Rows not inserted: " + trouble);
    }
}

void Database::Inserter::commit() {
    if (!open_) throw SqlError("The insert has ended");
    const Call call(*db_);
    sqlite3_finalize(st_);
    st_ = nullptr;
    int unflushed = 0;
    try {
        unflushed = commitFlushed(db_->db_);
    } catch (const DiskFull&) {
        throw SqlError("Rows not inserted: " + fullDisk(db_->folder_, db_->options_) + ". " + kFreeSpace);
    } catch (const TableBusy&) {
        throw TableHeld("Rows not inserted: " + db_->tableInUse(table_) + ". Try again shortly.");
    } catch (const SqlError& e) {
        const std::string trouble = db_->fileTrouble(e, table_);
        if (trouble.empty()) throw;
        sqlite3_exec(db_->db_, "ROLLBACK", nullptr, nullptr, nullptr);
        open_ = false;
        throw SqlError("Rows not inserted: " + trouble);
    }
    open_ = false;
    if (unflushed != 0)
        db_->noteUnflushed("The rows inserted into table " + table_ + " of database " +
                           shownFolder(db_->folder_, db_->options_) + " were saved" +
                           core::notFlushed("they", unflushed, "they may be lost") + ". Do not insert them again.");
    db_->tellUnflushed();
}

}  // namespace sql
