// Statement texts and table drops that write tables, beside posts over
// several tables and other writers: a drop waits for a poster of its table
// and never takes the table from its post; a change of a table's shape waits
// for a poster as any writer does; a text waiting for a table holds no one
// else up; a change before a read that gives way is made once; a read that
// gave way has its turn before writers that come after it.

#include <sqlite3.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/testing/child_process.h"
#include "platform/sql/database.h"
#include "platform/sql/query_service.h"
#include "platform/sql/tests/post_fixture.h"
#include "platform/sql/tests/temp_folder.h"

namespace sql {
namespace {

namespace fs = std::filesystem;
using testing::makeTables;
using testing::tableName;
using Clock = std::chrono::steady_clock;

// Every table's rows but T8's, as contents() gives them; what a post whole or
// not at all leaves there.
std::string contentsButT8(const fs::path& folder, int count) {
    Database db(folder);
    std::string out;
    for (int i = 1; i <= count; ++i) {
        if (i == 8) continue;
        const RecordSet rs = db.query("select V from " + tableName(i) + " order by ID");
        for (size_t r = 0; r < rs.rows.size(); ++r) out += rs.rows.value(r, 0).toString() + ",";
        out += ";";
    }
    return out;
}

std::string everyTableButT8(int count, bool after) {
    std::string out;
    for (int i = 1; i < count; ++i) out += after ? "after,new,;" : "before,;";
    return out;
}

bool setAsideAny(const fs::path& folder) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder / ".posts", ec))
        if (e.path().filename().string().find("-unfinished") != std::string::npos) return true;
    return false;
}

// Another program holding a table of the folder as `how` begins, until let go.
class OtherProgram {
public:
    OtherProgram(const fs::path& folder, const std::string& table, const char* how) {
        if (sqlite3_open((folder / (table + ".va1")).c_str(), &db_) == SQLITE_OK)
            holds_ = sqlite3_exec(db_, how, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~OtherProgram() { letGo(); }
    bool holds() const { return holds_; }
    // Commits what it changed.
    void letGo() {
        if (db_) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
    bool holds_ = false;
};

// Drops T8 of the folder, by a statement text or by the call.
using Drop = std::function<void(const fs::path&)>;
struct DropKind {
    const char* name;
    Drop drop;
};
const DropKind kDrops[] = {
    {"a statement text", [](const fs::path& f) { Database(f).execute("#T 20000 select count(*) from T1; DROP TABLE T8"); }},
    {"dropTable", [](const fs::path& f) { Database(f).dropTable("T8"); }},
};

// A poster over twelve tables (T8 in its second group) holds them all and is
// about to take the database's lock; a drop of T8 comes; the poster goes on
// and dies once its first group has committed. The drop waits for T8 until
// the poster is gone, finishes its cut post and then drops T8: the post reads
// whole, nothing is set aside.
TEST(TextWriters, ADropWaitsForAPosterOfItsTableAndNeverCutsItsPost) {
    for (const auto& kind : kDrops) {
        SCOPED_TRACE(kind.name);
        testing::TempFolder dir;
        makeTables(dir.path(), 12);
        testing::StoppedChild poster("tables", [&] {
            Database::setCommitStageHook([](const std::string& stage) {
                if (stage == "tables") ::raise(SIGSTOP);
                if (stage == "committed 1") ::_exit(9);
            });
            Database(dir.path()).applyPosts(testing::changeEveryTable(12));
        });
        ASSERT_TRUE(poster.stopped());
        auto dropping = std::async(std::launch::async, [&] { return testing::tried([&] { kind.drop(dir.path()); }); });
        EXPECT_EQ(dropping.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
            << "T8 was dropped while the poster held it";
        EXPECT_FALSE(poster.letGo());  // died at "committed 1"
        EXPECT_EQ(dropping.get(), "done");
        EXPECT_FALSE(Database(dir.path()).tableExists("T8"));
        EXPECT_EQ(contentsButT8(dir.path(), 12), everyTableButT8(12, true));
        EXPECT_FALSE(setAsideAny(dir.path()));
    }
}

// A poster waits for T8, which another program holds, and a drop of T8 comes
// meanwhile: once that program lets go, the post is saved whole before the
// drop, or refused in words with nothing saved; never saved into the removed
// file nor told the engine's "readonly database".
TEST(TextWriters, APosterWaitingForATableBeingDroppedIsWholeOrRefusedInWords) {
    for (const auto& kind : kDrops) {
        SCOPED_TRACE(kind.name);
        testing::TempFolder dir;
        makeTables(dir.path(), 12);
        OtherProgram other(dir.path(), "T8", "BEGIN IMMEDIATE");
        ASSERT_TRUE(other.holds());
        auto posting = std::async(std::launch::async, [&] {
            return testing::tried([&] { Database(dir.path()).applyPosts(testing::changeEveryTable(12)); });
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the poster waits for T8 by then, as a rule
        auto dropping = std::async(std::launch::async, [&] { return testing::tried([&] { kind.drop(dir.path()); }); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        other.letGo();
        const std::string posted = posting.get();
        EXPECT_EQ(dropping.get(), "done");
        EXPECT_FALSE(Database(dir.path()).tableExists("T8"));
        if (posted == "done") {
            EXPECT_EQ(contentsButT8(dir.path(), 12), everyTableButT8(12, true));
        } else {
            EXPECT_NE(posted.find("Changes not saved"), std::string::npos) << posted;
            EXPECT_EQ(posted.find("readonly"), std::string::npos) << posted;
            EXPECT_EQ(contentsButT8(dir.path(), 12), everyTableButT8(12, false));
        }
        EXPECT_FALSE(setAsideAny(dir.path()));
    }
}

// A database kept open reads and writes T8; another drops it, then makes it
// again: the one kept open finds it gone, then reads and writes the new file,
// never the removed one.
TEST(TextWriters, ADatabaseKeptOpenFindsATableDroppedAndMadeAgain) {
    testing::TempFolder dir;
    makeTables(dir.path(), 8);
    Database kept(dir.path());
    const auto rowOne = [&] { return kept.query("select V from T8 where ID = 1").rows.value(0, 0).toString(); };
    ASSERT_EQ(rowOne(), "before");
    for (const auto& kind : kDrops) {
        SCOPED_TRACE(kind.name);
        kind.drop(dir.path());
        EXPECT_NE(testing::tried(rowOne), "done");
        Database(dir.path()).execute("create table T8 (ID integer, V varchar(20)); insert into T8 values (1, 'again')");
        EXPECT_EQ(rowOne(), "again");
        kept.execute("update T8 set V = 'kept' where ID = 1");
        EXPECT_EQ(Database(dir.path()).query("select V from T8").rows.value(0, 0).toString(), "kept");
    }
}

// A text that changes T5's rows or its shape, beside a poster over twelve
// tables that holds T5 and is about to take the database's lock: the text
// waits for T5 holding nothing, the post is saved, then the text runs; neither
// waits for a time-out.
TEST(TextWriters, ATextChangingATableBesideAPosterWaitsOnlyForIt) {
    const char* texts[] = {
        "CREATE INDEX ByV ON T5 (V)",
        "ALTER TABLE T5 ADD COLUMN W INTEGER",
        "DROP INDEX T5.Old",
        "DROP INDEX Old",
        "UPDATE T5 SET V = V || '!' WHERE ID = 1",
        "UPDATE OR REPLACE T5 SET V = V || '!' WHERE ID = 1",
        "ANALYZE T5",  // its statistics go to its file
    };
    DatabaseOptions options;
    options.busyTimeout = std::chrono::milliseconds(4000);
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        testing::TempFolder dir;
        makeTables(dir.path(), 12);
        Database(dir.path()).execute("CREATE INDEX Old ON T5 (V)");
        testing::StoppedPoster poster(dir.path(), 12, "tables");
        ASSERT_TRUE(poster.stopped());
        auto changing = std::async(std::launch::async, [&] { return testing::tried([&] { Database(dir.path(), options).execute(text); }); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto start = Clock::now();
        EXPECT_TRUE(poster.letGo());
        EXPECT_EQ(changing.get(), "done");
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3000)) << "one of them waited for a time-out";
        const RecordSet rs = Database(dir.path()).query("select V from T5 where ID = 1");
        EXPECT_EQ(rs.rows.value(0, 0).toString().substr(0, 5), "after");
    }
}

// T5 and T6 changed together, row 1 set to `value`.
std::vector<TablePost> postT5AndT6(const std::string& value) {
    std::vector<TablePost> posts;
    for (const char* t : {"T5", "T6"})
        posts.push_back({t, {"ID"}, {{Change::Kind::Update, {"V"}, {Value(value)}, {Value(int64_t{1})}}}});
    return posts;
}

// A text that changes T7, which another program holds, or reads it (its rows,
// or its fields in the catalogue) while that program holds it from its readers: while it waits, posts over T5 and
// T6 and reads of T1 are done at once; the text is done once T7 is let go.
TEST(TextWriters, ATextWaitingForABusyTableHoldsNoOneElseUp) {
    const struct {
        const char* text;
        const char* held;  // how the other program holds T7
        const char* t7;    // row 1 of T7 afterwards
    } cases[] = {
        {"#T 8000 update T7 set V = 'text' where ID = 1", "BEGIN IMMEDIATE", "text"},
        {"#T 8000 select V from T7", "BEGIN EXCLUSIVE; UPDATE T7 SET V = 'other'", "other"},
        {"#T 8000 select count(*) from #fields", "BEGIN EXCLUSIVE; UPDATE T7 SET V = 'other'", "other"},
    };
    DatabaseOptions options;
    options.busyTimeout = std::chrono::milliseconds(4000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        testing::TempFolder dir;
        makeTables(dir.path(), 8);
        OtherProgram other(dir.path(), "T7", c.held);
        ASSERT_TRUE(other.holds());
        auto waiting = std::async(std::launch::async,
                                  [&] { return testing::tried([&] { Database(dir.path(), options).execute(c.text); }); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const struct {
            const char* name;
            std::function<void(Database&)> act;
        } others[] = {
            {"a post over T5 and T6", [](Database& db) { db.applyPosts(postT5AndT6("post")); }},
            {"a read of T1", [](Database& db) { db.query("select V from T1 where ID = 1"); }},
        };
        for (const auto& o : others) {
            const auto start = Clock::now();
            EXPECT_EQ(testing::tried([&] {
                          Database db(dir.path(), options);
                          o.act(db);
                      }),
                      "done")
                << o.name;
            EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500)) << o.name << " waited for the text";
        }
        other.letGo();
        EXPECT_EQ(waiting.get(), "done");
        EXPECT_EQ(Database(dir.path()).query("select V from T7 where ID = 1").rows.value(0, 0).toString(), c.t7);
    }
}

// A change written with WITH, then a read that gives way to another
// program's commit of T8: the text goes on from the read once T8 is let go,
// never making the change again; what a statement does is the engine's word.
TEST(TextWriters, AChangeBeforeAReadThatGivesWayIsMadeOnce) {
    const struct {
        const char* text;
        const char* t1;  // T1's values afterwards
    } cases[] = {
        {"WITH k AS (SELECT 1 AS id) UPDATE T1 SET V = V || '+' WHERE ID IN (SELECT id FROM k); "
         "SELECT count(*) FROM T8",
         "before+,"},
        {"WITH k AS (SELECT 'with' AS v) INSERT INTO T1 (V) SELECT v FROM k; SELECT count(*) FROM #fields",
         "before,with,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        testing::TempFolder dir;
        makeTables(dir.path(), 8);
        OtherProgram other(dir.path(), "T8", "BEGIN EXCLUSIVE; UPDATE T8 SET V = 'other'");
        ASSERT_TRUE(other.holds());
        auto running = std::async(std::launch::async,
                                  [&] { return testing::tried([&] { Database(dir.path()).execute(c.text); }); });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.letGo();
        EXPECT_EQ(running.get(), "done");
        const RecordSet t1 = Database(dir.path()).query("select V from T1 order by ID");
        std::string values;
        for (size_t r = 0; r < t1.rows.size(); ++r) values += t1.rows.value(r, 0).toString() + ",";
        EXPECT_EQ(values, c.t1);
    }
}

// The database "DB" of eight tables under a root a query server serves,
// with another program holding one of them from its readers.
class ServedTables {
public:
    explicit ServedTables(const std::string& held) {
        fs::create_directory(dir_);
        makeTables(dir_, 8);
        server_.emplace(root_.path());
        other_.emplace(dir_, held, ("BEGIN EXCLUSIVE; UPDATE " + held + " SET V = 'other'").c_str());
    }
    const fs::path& dir() const { return dir_; }
    bool held() const { return other_->holds(); }
    void letGo() { other_->letGo(); }
    // Runs `text` in process or through the server, executed or opened as a
    // query: the first value of its rows, or "done" for a text executed; what
    // failed otherwise.
    std::string run(bool served, QueryRequest::Kind kind, const std::string& text,
                    const DatabaseOptions& options = {}) const {
        try {
            RecordSet rows;
            if (served) {
                QueryRequest request;
                request.database = "DB";
                request.kind = kind;
                request.statement = text;
                QueryResponse answer = TcpTransport(server_->settings()).connect()->exchange(request);
                if (answer.status != QueryResponse::Status::Ok) return answer.message;
                rows = std::move(answer.result);
            } else if (kind == QueryRequest::Kind::Open) {
                rows = Database(dir_, options).queryRows(text);
            } else {
                Database(dir_, options).execute(text);
            }
            return kind == QueryRequest::Kind::Open ? rows.rows.value(0, 0).toString() : "done";
        } catch (const std::exception& e) {
            return e.what();
        }
    }

private:
    testing::TempFolder root_;
    fs::path dir_ = root_ / "DB";
    std::optional<testing::ServedRoot> server_;
    std::optional<OtherProgram> other_;
};

// A text opened as a query whose last statement reads T7, which another
// program holds from its readers: the engine is asked whether that statement
// gives rows with the text's give-way on, so while the text waits, a post
// over T5 and T6 is done at once, in process and through the query server;
// the text gives its rows once T7 is let go.
TEST(TextWriters, ATextOpenedAsAQueryWaitingForATableHoldsNoPosterUp) {
    const char* texts[] = {
        "#T 8000 select count(*) from T1; select V from T7 where ID = 1",
        "#T 8000 select ID into ##k from T1; select V from T7 where ID in (select ID from ##k)",
    };
    DatabaseOptions options;
    options.busyTimeout = std::chrono::milliseconds(4000);
    for (const bool served : {false, true})
        for (const char* text : texts) {
            SCOPED_TRACE(std::string(served ? "through the server: " : "in process: ") + text);
            ServedTables tables("T7");
            ASSERT_TRUE(tables.held());
            auto reading = std::async(std::launch::async,
                                      [&] { return tables.run(served, QueryRequest::Kind::Open, text, options); });
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const auto start = Clock::now();
            EXPECT_EQ(testing::tried([&] { Database(tables.dir(), options).applyPosts(postT5AndT6("post")); }), "done");
            EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500)) << "the post waited for the text";
            tables.letGo();
            EXPECT_EQ(reading.get(), "other");
        }
}

// What a text makes for itself (a view, temporary or not, a temporary table)
// lives for that text: when a read gives way to another program's commit of
// T8 and the text runs again from its start, it runs as it ran first.
TEST(TextWriters, WhatATextMakesForItselfGoesBeforeItRunsAgain) {
    const char* texts[] = {
        "create view VV as select 2 as A; select sum(A) from VV, T8",
        "create temp view VV as select ID from T1; select count(*) from VV, T8",
        "select ID into ##k from T1; create temp view VV as select ID from ##k; select count(*) from VV, T8",
    };
    for (const bool served : {false, true})
        for (const char* text : texts) {
            SCOPED_TRACE(std::string(served ? "through the server: " : "in process: ") + text);
            ServedTables tables("T8");
            ASSERT_TRUE(tables.held());
            auto running =
                std::async(std::launch::async, [&] { return tables.run(served, QueryRequest::Kind::Execute, text); });
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            tables.letGo();
            EXPECT_EQ(running.get(), "done");
        }
    // Nor does it outlive the text in a database kept open.
    testing::TempFolder dir;
    makeTables(dir.path(), 1);
    Database kept(dir.path());
    for (int run = 1; run <= 2; ++run)
        EXPECT_EQ(kept.query("create view VV as select V from T1 where 0; create temp view VT as select V from T1; "
                             "select count(*) from VT")
                      .rows.value(0, 0)
                      .toInt(),
                  1)
            << "run " << run;
}

// What one actor of actTogether() met.
struct Outcome {
    int done = 0;
    std::vector<std::string> failures;
    Clock::duration worst{};
};

struct Actor {
    const char* name;
    std::function<void(Database&)> act;
    DatabaseOptions options = {};
    bool otherProgram = false;  // acts in a process of its own
};

// Runs `actor` over and over until `end`.
Outcome actUntil(const fs::path& folder, const Actor& actor, Clock::time_point end) {
    Outcome out;
    Database db(folder, actor.options);
    while (Clock::now() < end) {
        const auto start = Clock::now();
        const std::string said = testing::tried([&] { actor.act(db); });
        out.worst = std::max(out.worst, Clock::now() - start);
        if (said == "done") ++out.done; else out.failures.push_back(said);
    }
    return out;
}

// The same in a child process, which sends back what it met.
class ActingChild {
public:
    ActingChild(const fs::path& folder, const Actor& actor, Clock::time_point end) {
        if (::pipe(fds_) != 0) return;
        child_ = std::make_unique<core::testing::ChildProcess>([&] {
            ::close(fds_[0]);
            const Outcome out = actUntil(folder, actor, end);
            const std::string said = std::to_string(out.done) + "\n" + std::to_string(out.failures.size()) + "\n" +
                                     std::to_string(out.worst.count()) + "\n" +
                                     (out.failures.empty() ? std::string() : out.failures.front());
            (void)!::write(fds_[1], said.data(), said.size());
        });
        ::close(fds_[1]);
    }
    ~ActingChild() {
        if (child_) ::close(fds_[0]);
    }
    ActingChild(const ActingChild&) = delete;
    ActingChild& operator=(const ActingChild&) = delete;

    Outcome outcome() {
        if (!child_) return {0, {"no pipe"}, {}};
        std::istringstream in(child_->readToEnd(fds_[0]));
        child_->wait();
        Outcome out;
        size_t failures = 0;
        Clock::rep worst = 0;
        in >> out.done >> failures >> worst;
        out.worst = Clock::duration(worst);
        std::string first;
        std::getline(in >> std::ws, first, '\0');
        if (failures > 0) out.failures.assign(failures, first);
        return out;
    }

private:
    int fds_[2] = {-1, -1};
    std::unique_ptr<core::testing::ChildProcess> child_;
};

// Runs every actor over and over for `length`, each on a thread (or in a
// process) and a Database of its own; what each met, in the actors' order.
// The processes start first, while this one runs no other thread: none takes
// a lock a thread held as it started.
std::vector<Outcome> actTogether(const fs::path& folder, const std::vector<Actor>& actors, Clock::duration length) {
    const auto end = Clock::now() + length;
    std::vector<std::unique_ptr<ActingChild>> children;
    for (const auto& actor : actors)
        children.push_back(actor.otherProgram ? std::make_unique<ActingChild>(folder, actor, end) : nullptr);
    std::vector<std::future<Outcome>> running;
    for (const auto& actor : actors)
        running.push_back(std::async(std::launch::async, [&folder, &actor, end] {
            return actor.otherProgram ? Outcome{} : actUntil(folder, actor, end);
        }));
    std::vector<Outcome> outcomes;
    for (size_t i = 0; i < actors.size(); ++i) {
        Outcome own = running[i].get();
        outcomes.push_back(children[i] ? children[i]->outcome() : std::move(own));
    }
    return outcomes;
}

// Each actor did its work at least once, never failed, and never waited `longest`.
void expectEveryoneServed(const std::vector<Actor>& actors, const std::vector<Outcome>& outcomes,
                          Clock::duration longest) {
    for (size_t i = 0; i < actors.size(); ++i) {
        const Outcome& out = outcomes[i];
        SCOPED_TRACE(actors[i].name);
        EXPECT_GT(out.done, 0);
        EXPECT_TRUE(out.failures.empty()) << out.failures.size() << " failed, the first: " << out.failures.front();
        EXPECT_LT(out.worst, longest);
    }
}

const Change kSetRowOne{Change::Kind::Update, {"V"}, {Value("writer")}, {Value(int64_t{1})}};

// Every kind of actor at once for two seconds: a writer taking T7 back to
// back, a text changing T7, posts over T5 and T6, reads of T1. None fails and
// none waits past a moment: the text passes T7's gate as a writer does.
TEST(TextWriters, ATextBesideAWriterTakingItsTableBackToBackHoldsNoOneUp) {
    testing::TempFolder dir;
    makeTables(dir.path(), 8);
    const std::vector<Actor> actors = {
        {"the writer of T7", [](Database& db) { db.applyChanges("T7", {"ID"}, {kSetRowOne}); }},
        {"the text", [](Database& db) { db.execute("update T7 set V = 'text' where ID = 1"); }},
        {"the poster", [](Database& db) { db.applyPosts(postT5AndT6("post")); }},
        {"the reader", [](Database& db) { db.query("select V from T1 where ID = 1"); }},
    };
    expectEveryoneServed(actors, actTogether(dir.path(), actors, std::chrono::seconds(2)), std::chrono::seconds(3));
}

// A read over ten tables beside other programs rewriting three of them back
// to back: each commit of theirs holds a table from the read, which gives way
// to it and reads again; having given way, it has its turn before writers
// that come after it, so it is done within its wait, and the writers are too.
TEST(TextWriters, AReadOverTenTablesBesideWritersOfSomeOfThemHasItsTurn) {
    testing::TempFolder dir;
    testing::makeWideTables(dir.path(), 10, 2000);
    DatabaseOptions reader;
    reader.busyTimeout = std::chrono::milliseconds(2000);
    std::string read = "select count(*) from T1 where ID = 1";
    for (int i = 2; i <= 10; ++i) read += " union all select count(*) from " + tableName(i) + " where ID = 1";
    const auto rewriting = [](const char* table) {
        return [text = "update " + std::string(table) + " set V = substr(V || 'x', 2)"](Database& db) {
            db.execute(text);
        };
    };
    const std::vector<Actor> actors = {
        {"the writer of T1", rewriting("T1"), {}, true},
        {"the writer of T3", rewriting("T3"), {}, true},
        {"the writer of T7", rewriting("T7"), {}, true},
        {"the read over T1 to T10", [&read](Database& db) { db.query(read); }, reader},
    };
    expectEveryoneServed(actors, actTogether(dir.path(), actors, std::chrono::seconds(5)), std::chrono::seconds(2));
}

// A read over T1, T2 and T3 that gave way to T1, which another holds from its
// readers, waits for T1 alone: it closes T1's gate, not those of T2 and T3,
// whose writers go on meanwhile (a closed gate would hold each of them until
// the reader is done or the gate has idled 250 ms); once T1 is let go, the
// read is done.
TEST(TextWriters, AReadWaitingForOneTableHoldsUpNoWriterOfItsOthers) {
    testing::TempFolder dir;
    makeTables(dir.path(), 3);
    testing::OtherProgram holder(dir.path(), "T1", "BEGIN EXCLUSIVE");
    ASSERT_TRUE(holder.holds());
    auto reading = std::async(std::launch::async, [&] {
        return testing::tried([&] {
            Database(dir.path()).query("select count(*) from T1 union all select count(*) from T2 union all "
                                       "select count(*) from T3");
        });
    });
    ASSERT_TRUE(testing::waitForClosedGates(dir.path()));
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(testing::gatesOf(dir.path()).closed, 1);
    }
    for (const char* table : {"T2", "T3"})
        EXPECT_EQ(testing::tried([&] { Database(dir.path()).applyChanges(table, {"ID"}, {kSetRowOne}); }), "done");
    EXPECT_EQ(reading.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << reading.get();
    holder.letGo();
    EXPECT_EQ(reading.get(), "done");
}

}  // namespace
}  // namespace sql
