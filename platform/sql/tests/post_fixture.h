#pragma once
// Folders of numbered tables T1, T2, ... each holding the one row "before", a
// post that changes every one of them (row 1 becomes "after", a row "new" is
// added), and a child process stopped at a stage of a commit.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/sql/database.h"
#include "platform/sql/query_server.h"
#include "platform/sql/tcp_transport.h"

struct sqlite3;

namespace sql::testing {

std::string tableName(int i);
void makeTables(const std::filesystem::path& folder, int count);
// Each table's rows as "V,V;", all tables in a row.
std::string contents(const std::filesystem::path& folder, int count);
// What contents() gives before or after the post.
std::string expected(int count, bool after);
std::vector<TablePost> changeEveryTable(int count);
// Tables T1 .. T`count` of `rows` rows each, every value `width` characters
// long: a post that rewrites every row of one passes its page cache.
void makeWideTables(const std::filesystem::path& folder, int count, int rows, int width = 300);
// Every row of those tables set to `fill` repeated `width` times.
std::vector<TablePost> rewriteEveryRow(int count, int rows, char fill, int width = 300);
// Runs the statements `text` in the file of each of `tables`, through no
// Database: as another program, or a member who may write those tables,
// does. Throws where they fail in one.
void runInTableFiles(const std::filesystem::path& folder, const std::vector<std::string>& tables,
                     const std::string& text);
// Writes the post's mark `mark` into each of `tables` in the form the layer
// writes it (post::kMarkTable), by hand.
void writePostMark(const std::filesystem::path& folder, const std::vector<std::string>& tables, uint64_t mark);
// The two numbers a table file's header keeps for its user's program,
// "user_version/application_id".
std::string headerNumbersOf(const std::filesystem::path& table);
// Every file of the folder (not its subfolders) with its bytes.
std::map<std::string, std::string> tableBytes(const std::filesystem::path& folder);
// A query server in this process serving `root` on a port of its own, until
// the object goes; a statement's answer from it over TCP.
class ServedRoot {
public:
    explicit ServedRoot(const std::filesystem::path& root);
    ~ServedRoot() { server_.stop(); }
    TcpSettings settings() const;
    QueryResponse ask(const std::string& database, const std::string& statement) const;

private:
    QueryServer server_;
};

// Options for a query server of `root` on a port of its own, holding the
// requests it serves to `bound` bytes at once.
QueryServerOptions servingWithin(const std::filesystem::path& root, uint64_t bound);

// Whether `said` holds `part`.
inline bool has(const std::string& said, const std::string& part) { return said.find(part) != std::string::npos; }
// The gate files in the folder's ".posts" (table_gates.h), and how many of
// them a waiting writer holds closed.
struct Gates {
    int files = 0;
    int closed = 0;
};
Gates gatesOf(const std::filesystem::path& folder);
// Waits until writers waiting for their tables hold `count` of the folder's
// gates, 10 s at most (on a loaded machine a post may take that long to make
// its files before it asks for its tables); false when they never did.
bool waitForClosedGates(const std::filesystem::path& folder, int count = 1);

// Leaves `room` bytes free on the file system that holds `folder`: a filler
// file "filler" beside it takes the rest. False when it cannot.
bool leaveRoom(const std::filesystem::path& folder, off_t room);
// "done", or what `work` threw.
std::string tried(const std::function<void()>& work);
// "done", "saved: " with the words of a change saved with a note
// (SavedWithNote: a post not yet written to every table, a change whose
// flush failed), or "failed: " with any other failure's.
std::string outcome(const std::function<void()>& change);
// In a child process: runs `work` and ends the child, with 0 when it ended
// without an error, 1 when it threw.
[[noreturn]] void runAndExit(const std::function<void()>& work);
// Runs `work` in a child process once `setup` (its user, umask, mounts) has
// returned true; "done", what `work` threw, or "not set up".
std::string triedInChild(const std::function<bool()>& setup, const std::function<void()>& work);

// The group of the user "nobody", whom core::testing::whereModesHold becomes.
inline constexpr gid_t kNobodysGroup = 65534;
// The folder and its files shared with the group of "nobody" as a group's
// database is: group-writable, the folder set-group-id when `setGroupId`.
// False where this user cannot give files away.
bool shareWithNobodysGroup(const std::filesystem::path& folder, bool setGroupId = true);
// A child's setup for triedInChild(): becomes the user `uid`, of nobody's group alone.
std::function<bool()> asMemberOfNobodysGroup(uid_t uid);
// Two users the system itself lists as members of nobody's group, "nobody"
// and "sync" (whose own group it is), as the trust rule asks it
// (core::ownerMayWrite); false where this system has no such two.
inline constexpr uid_t kNobody = 65534, kSync = 4;
bool realMembersOfNobodysGroup();

// Another program holding the table file of `table` with a connection of its
// own, in the transaction `begin` starts ("BEGIN IMMEDIATE": the table's write
// lock; "BEGIN; SELECT count(*) FROM T": a reader's lock, which keeps every
// commit to the table out), until it lets go.
class OtherProgram {
public:
    OtherProgram(const std::filesystem::path& folder, const std::string& table, const std::string& begin);
    ~OtherProgram() { letGo(); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    bool holds() const { return holds_; }
    void letGo();

private:
    sqlite3* db_ = nullptr;
    bool holds_ = false;
};

// Runs the post over `count` tables in a child process that dies at `stage`
// of its commit; the child's exit code (9 when it died there).
int cutPostAt(const std::filesystem::path& folder, int count, const std::string& stage);
// The same for the posts `posts`.
int cutPostAt(const std::filesystem::path& folder, const std::vector<TablePost>& posts, const std::string& stage);

// A child process that runs `work` and stops itself (SIGSTOP) at `stage` of
// a commit over several tables, holding what it holds there. Ended by
// letGo(), or killed with the object.
class StoppedChild {
public:
    StoppedChild(const std::string& stage, const std::function<void()>& work);
    ~StoppedChild();
    StoppedChild(const StoppedChild&) = delete;
    StoppedChild& operator=(const StoppedChild&) = delete;
    bool stopped() const { return pid_ > 0; }
    // Lets it go on; true when `work` then ended without an error.
    bool letGo();

private:
    pid_t pid_ = -1;
};

// The post over `count` tables, stopped at `stage`.
class StoppedPoster : public StoppedChild {
public:
    StoppedPoster(const std::filesystem::path& folder, int count, const std::string& stage = "committed 1")
        : StoppedChild(stage, [&] { Database(folder).applyPosts(changeEveryTable(count)); }) {}
};

}  // namespace sql::testing
