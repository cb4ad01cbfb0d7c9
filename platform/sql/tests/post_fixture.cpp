/*
 * Test helpers for commits that span several tables. They build folders of numbered tables through
 * Database and read them back as strings, and they touch table files straight through sqlite3 the
 * way another program would. They also run posts in forked children that exit or stop at a named
 * commit stage, count the gate locks under ".posts", and prepare group-shared folders. The commit
 * stage hook is set only inside each child after fork, so the test process keeps its own Database
 * behaviour. expected() and changeEveryTable() assume the folder was made by makeTables() with the
 * same count.
 */
#include "platform/sql/tests/post_fixture.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>

#include "platform/core/files.h"
#include "platform/core/testing/child_process.h"
#include "platform/sql/database.h"
#include "platform/sql/errors.h"
#include "platform/sql/post_protocol.h"

namespace sql::testing {

// Numbering starts at 1, so tableName(3) gives "T3", and the loops below run from 1 to count.
std::string tableName(int i) { return "T" + std::to_string(i); }

void makeTables(const std::filesystem::path& folder, int count) {
    Database db(folder);
    for (int i = 1; i <= count; ++i) {
        // Each table gets one row, "before", and being the first AutoInc row it has ID 1, which
        // changeEveryTable() updates.
        db.createTable(tableName(i), {{"ID", ds::FieldType::AutoInc}, {"V", ds::FieldType::String, 10}});
        auto ins = db.inserter(tableName(i), {"V"});
        ins.add({"before"});
        ins.commit();
    }
}

namespace {
QueryServerOptions serving(const std::filesystem::path& root) {
    QueryServerOptions options;
    options.root = root;
    // Port 0 leaves the port to the server; settings() reads the real one back from
    // server_.port().
    options.port = 0;
    return options;
}
}  // namespace

// The server is started here, so settings() and ask() work as soon as the object exists.
ServedRoot::ServedRoot(const std::filesystem::path& root) : server_(serving(root)) { server_.start(); }

TcpSettings ServedRoot::settings() const {
    TcpSettings settings;
    settings.host = "127.0.0.1";
    settings.port = server_.port();
    return settings;
}

QueryResponse ServedRoot::ask(const std::string& database, const std::string& statement) const {
    QueryRequest request;
    request.database = database;
    request.statement = statement;
    // Each call opens a fresh connection for its single request.
    return TcpTransport(settings()).connect()->exchange(request);
}

std::string contents(const std::filesystem::path& folder, int count) {
    Database db(folder);
    std::string out;
    for (int i = 1; i <= count; ++i) {
        RecordSet rs = db.query("select V from " + tableName(i) + " order by ID");
        // Each value is followed by "," and each table by ";", so two tables after the post read
        // "after,new,;after,new,;".
        for (size_t r = 0; r < rs.rows.size(); ++r) out += rs.rows.value(r, 0).toString() + ",";
        out += ";";
    }
    return out;
}

void runInTableFiles(const std::filesystem::path& folder, const std::vector<std::string>& tables,
                     const std::string& text) {
    for (const auto& table : tables) {
        sqlite3* db = nullptr;
        // Each table lives in "<name>.va1", and the statements run only when the open succeeded.
        const bool ran =
            sqlite3_open_v2((folder / (table + ".va1")).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        // The handle is closed even after a failed open, because sqlite3_open_v2 may still hand
        // one back; closing null does nothing.
        sqlite3_close(db);
        if (!ran) throw std::runtime_error("\"" + text + "\" failed in " + table);
    }
}

void writePostMark(const std::filesystem::path& folder, const std::vector<std::string>& tables, uint64_t mark) {
    const std::string marks = std::string("\"") + post::kMarkTable + "\"";
    // INSERT OR REPLACE on rowid 1 keeps exactly one mark row, so a second call overwrites the
    // first. The mark goes in as a signed 64-bit value, the form SQLite stores integers in.
    runInTableFiles(folder, tables,
                    "CREATE TABLE IF NOT EXISTS " + marks + " (mark INTEGER NOT NULL); INSERT OR REPLACE INTO " +
                        marks + " (rowid, mark) VALUES (1, " + std::to_string(static_cast<int64_t>(mark)) + ")");
}

std::string headerNumbersOf(const std::filesystem::path& table) {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(table.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        for (const char* pragma : {"PRAGMA user_version", "PRAGMA application_id"}) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, pragma, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
                out += (out.empty() ? "" : "/") + std::to_string(sqlite3_column_int64(st, 0));
            sqlite3_finalize(st);
        }
    sqlite3_close(db);
    return out;
}

std::string expected(int count, bool after) {
    std::string out;
    // expected(2, false) is "before,;before,;", matching contents() on a fresh makeTables(folder,
    // 2).
    for (int i = 1; i <= count; ++i) out += after ? "after,new,;" : "before,;";
    return out;
}

std::vector<TablePost> changeEveryTable(int count) {
    std::vector<TablePost> posts;
    for (int i = 1; i <= count; ++i)
        posts.push_back({tableName(i),
                         {"ID"},
                         {{Change::Kind::Update, {"V"}, {Value("after")}, {Value(int64_t{1})}},
                          {Change::Kind::Insert, {"V"}, {Value("new")}, {}}}});
    return posts;
}

void makeWideTables(const std::filesystem::path& folder, int count, int rows, int width) {
    Database db(folder);
    for (int i = 1; i <= count; ++i) {
        db.createTable(tableName(i), {{"ID", ds::FieldType::AutoInc}, {"V", ds::FieldType::String, width}});
        auto ins = db.inserter(tableName(i), {"V"});
        for (int r = 0; r < rows; ++r) ins.add({std::string(static_cast<size_t>(width), 'a')});
        ins.commit();
    }
}

std::vector<TablePost> rewriteEveryRow(int count, int rows, char fill, int width) {
    std::vector<TablePost> posts;
    const Value value(std::string(static_cast<size_t>(width), fill));
    for (int i = 1; i <= count; ++i) {
        TablePost post{tableName(i), {"ID"}, {}};
        // IDs 1 to rows are those that AutoInc gave the rows makeWideTables() inserted.
        for (int64_t r = 1; r <= rows; ++r) post.changes.push_back({Change::Kind::Update, {"V"}, {value}, {Value(r)}});
        posts.push_back(std::move(post));
    }
    return posts;
}

std::map<std::string, std::string> tableBytes(const std::filesystem::path& folder) {
    std::map<std::string, std::string> bytes;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.is_regular_file()) bytes[e.path().filename().string()] = core::readFile(e.path());
    return bytes;
}

QueryServerOptions servingWithin(const std::filesystem::path& root, uint64_t bound) {
    QueryServerOptions o;
    o.root = root;
    o.port = 0;
    o.maxHeldRequestBytes = bound;
    return o;
}

std::string tried(const std::function<void()>& work) {
    try {
        work();
        return "done";
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::string outcome(const std::function<void()>& change) {
    try {
        change();
        return "done";
    } catch (const SavedWithNote& e) {
        return std::string("saved: ") + e.what();
    } catch (const std::exception& e) {
        return std::string("failed: ") + e.what();
    }
}

OtherProgram::OtherProgram(const std::filesystem::path& folder, const std::string& table, const std::string& begin) {
    // holds_ is true only when both the open and `begin` succeed. db_ can be set even when `begin`
    // failed, and letGo() still closes it.
    holds_ = sqlite3_open((folder / (table + ".va1")).c_str(), &db_) == SQLITE_OK &&
             sqlite3_exec(db_, begin.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

void OtherProgram::letGo() {
    if (!db_) return;
    // ROLLBACK ends whatever `begin` started and releases its lock before the connection closes.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    db_ = nullptr;
}

Gates gatesOf(const std::filesystem::path& folder) {
    Gates gates;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder / ".posts", ec)) {
        // Only names starting with "gate-" count.
        if (e.path().filename().string().rfind("gate-", 0) != 0) continue;
        ++gates.files;
        const int fd = ::open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
        // A non-blocking shared flock fails while another process holds the file exclusively, and
        // that counts as closed. A file that cannot be opened counts in files but not in closed.
        if (fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) != 0) ++gates.closed;
        if (fd >= 0) ::close(fd);
    }
    return gates;
}

bool waitForClosedGates(const std::filesystem::path& folder, int count) {
    // Polls every 2 ms until the deadline.
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(2)))
        if (gatesOf(folder).closed >= count) return true;
    return false;
}

bool leaveRoom(const std::filesystem::path& folder, off_t room) {
    const std::filesystem::path filler = folder.parent_path() / "filler";
    // Any earlier filler is removed first, so the space it took is counted as free again.
    std::filesystem::remove(filler);
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    static const std::string block(65536, 'f');
    off_t size = 0;
    // Writes 64 KiB pieces and halves the piece on each ENOSPC until it reaches 0, filling the
    // disk almost to the last byte. Any other error stops the filling early.
    for (size_t piece = block.size(); piece > 0;) {
        const ssize_t n = ::write(fd, block.data(), piece);
        if (n > 0) size += n;
        else if (errno == ENOSPC) piece /= 2;
        else break;
    }
    // Cutting `room` bytes off the end frees exactly that much. When less than `room` was written,
    // the file is truncated to 0.
    const bool left = ::ftruncate(fd, std::max<off_t>(0, size - room)) == 0;
    ::close(fd);
    return left;
}

void runAndExit(const std::function<void()>& work) {
    try {
        work();
    } catch (...) {
        ::_exit(1);
    }
    ::_exit(0);
}

int cutPostAt(const std::filesystem::path& folder, int count, const std::string& stage) {
    return cutPostAt(folder, changeEveryTable(count), stage);
}

int cutPostAt(const std::filesystem::path& folder, const std::vector<TablePost>& posts, const std::string& stage) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // The hook is installed only in the child, so the parent's commits are untouched.
        Database::setCommitStageHook([stage](const std::string& s) {
            // Code 9 stands apart from runAndExit's 0 and 1.
            if (s == stage) ::_exit(9);
        });
        runAndExit([&] { Database(folder).applyPosts(posts); });
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // -1 when fork failed or the child ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string triedInChild(const std::function<bool()>& setup, const std::function<void()>& work) {
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    core::testing::ChildProcess child([&] {
        ::close(out[0]);
        // setup runs only in the child, so changes of user, umask or mounts never reach the test
        // process.
        const std::string said = setup() ? tried(work) : "not set up";
        (void)!::write(out[1], said.data(), said.size());
    });
    ::close(out[1]);
    // The parent closes its write end first; otherwise reading would never see end of file once
    // the child ends.
    const std::string said = child.readToEnd(out[0]);
    ::close(out[0]);
    child.wait();
    return said;
}

bool shareWithNobodysGroup(const std::filesystem::path& folder, bool setGroupId) {
    // Setting 02770 makes new files in the folder inherit its group.
    if (::chown(folder.c_str(), ::geteuid(), kNobodysGroup) != 0 ||
        ::chmod(folder.c_str(), setGroupId ? 02770 : 0770) != 0)
        return false;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (::chown(e.path().c_str(), ::geteuid(), kNobodysGroup) != 0 ||
            ::chmod(e.path().c_str(), e.is_directory() ? (setGroupId ? 02770 : 0770) : 0660) != 0)
            return false;
    return true;
}

std::function<bool()> asMemberOfNobodysGroup(uid_t uid) {
    return [uid] {
        const gid_t groups[] = {kNobodysGroup};
        // setgroups and setgid must come before setuid, because once the uid is dropped to `uid`
        // those calls would be refused.
        return ::setgroups(1, groups) == 0 && ::setgid(kNobodysGroup) == 0 && ::setuid(uid) == 0;
    };
}

bool realMembersOfNobodysGroup() {
    const struct passwd* nobody = ::getpwuid(kNobody);
    // Only each user's primary group from the password database is checked.
    const bool nobodyIs = nobody && nobody->pw_gid == kNobodysGroup;
    const struct passwd* sync = ::getpwuid(kSync);
    return nobodyIs && sync && sync->pw_gid == kNobodysGroup;
}

StoppedChild::StoppedChild(const std::string& stage, const std::function<void()>& work) {
    const pid_t pid = ::fork();
    if (pid < 0) return;
    if (pid == 0) {
        Database::setCommitStageHook([stage](const std::string& s) {
            if (s == stage) ::raise(SIGSTOP);
        });
        runAndExit(work);
    }
    int status = 0;
    // WUNTRACED makes waitpid return when the child stops. If it exits or fails to stop, it is
    // killed and reaped, and pid_ stays -1, so stopped() is false.
    if (::waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status)) {
        pid_ = pid;
        return;
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
}

StoppedChild::~StoppedChild() {
    // Kills and reaps a child that was never let go.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

bool StoppedChild::letGo() {
    if (pid_ <= 0) return false;
    ::kill(pid_, SIGCONT);
    int status = 0;
    const bool ended = ::waitpid(pid_, &status, 0) == pid_;
    // Clearing pid_ keeps the destructor from signalling a process that has already been reaped.
    pid_ = -1;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace sql::testing
