// A change is committed by removing the file that held it back (a table's
// journal, or the list of a commit over several files) and flushing the
// folder. Where that flush fails once the removal is done (a drive that
// cannot write, EIO; a file system that cannot flush folders, EINVAL), the
// change is saved: it is told so, with what a power cut may still do to it,
// never "not saved", and it is made once.

#include <gtest/gtest.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/testing/file_call_faults.h"
#include "platform/sql/client_query.h"
#include "platform/sql/database.h"
#include "platform/sql/errors.h"
#include "platform/sql/table.h"
#include "platform/sql/tcp_transport.h"
#include "platform/sql/tests/post_fixture.h"
#include "platform/sql/tests/temp_folder.h"

namespace sql {
namespace {

namespace fs = std::filesystem;
using testing::changeEveryTable;
using testing::contents;
using testing::expected;
using testing::has;
using testing::makeTables;
using testing::outcome;

constexpr const char* kDatabase = "HOTEL";

// A record set's post of a new row "new" into T1; posting it again, as a
// user told "not saved" would, stores nothing more once it was saved.
void postNewRowTwice(ds::Dataset& set) {
    set.open();
    set.append();
    set["V"].setValue(Value("new"));
    std::exception_ptr said;
    try {
        set.post();
    } catch (...) {
        said = std::current_exception();
    }
    EXPECT_EQ(set.state(), ds::Dataset::State::Browse);
    set.post();
    if (said) std::rethrow_exception(said);
}

// A way a change ends: in process (no pool) or through a query server.
struct Way {
    const char* name;
    int tables;
    std::function<void(const fs::path& folder, ClientConnectionPool* pool)> change;
    std::string once;  // the tables' rows once it is made (contents())
    bool served = false;
    // Past ten tables a post is decided (its record flushed) before it
    // commits: the flushes fail from then on. Empty: from the start.
    const char* failingFrom = "";
};

const std::string kTextOfTwo = "UPDATE T1 SET V = 'after' WHERE ID = 1; INSERT INTO T1 (V) VALUES ('new')";

const Way kWays[] = {
    {"applyChanges", 1,
     [](const fs::path& folder, ClientConnectionPool*) {
         Database(folder).applyChanges("T1", {"ID"}, changeEveryTable(1)[0].changes);
     },
     expected(1, true)},
    {"an Inserter's rows", 1,
     [](const fs::path& folder, ClientConnectionPool*) {
         Database db(folder);
         auto rows = db.inserter("T1", {"V"});
         rows.add({Value("new")});
         rows.commit();
     },
     "before,new,;"},
    {"a text of two statements", 1, [](const fs::path& folder, ClientConnectionPool*) { Database(folder).execute(kTextOfTwo); },
     expected(1, true)},
    {"a text that drops a table, makes it again and fills it", 1,
     [](const fs::path& folder, ClientConnectionPool*) {
         Database(folder).execute(
             "DROP TABLE T1; CREATE TABLE T1 (ID INTEGER PRIMARY KEY, V VARCHAR(10)); INSERT INTO T1 (V) VALUES ('new')");
     },
     "new,;"},
    {"a table's edit", 1,
     [](const fs::path& folder, ClientConnectionPool*) {
         Table table(folder, "T1");
         postNewRowTwice(table);
     },
     "before,new,;"},
    {"a post over one table", 1,
     [](const fs::path& folder, ClientConnectionPool*) { Database(folder).applyPosts(changeEveryTable(1)); },
     expected(1, true)},
    {"a post over three tables", 3,
     [](const fs::path& folder, ClientConnectionPool*) { Database(folder).applyPosts(changeEveryTable(3)); },
     expected(3, true)},
    {"a post over twelve tables", 12,
     [](const fs::path& folder, ClientConnectionPool*) { Database(folder).applyPosts(changeEveryTable(12)); },
     expected(12, true), false, "decided"},
    {"a post over one table through the server", 1,
     [](const fs::path&, ClientConnectionPool* pool) { postTables(pool, kDatabase, changeEveryTable(1)); },
     expected(1, true), true},
    {"a post over three tables through the server", 3,
     [](const fs::path&, ClientConnectionPool* pool) { postTables(pool, kDatabase, changeEveryTable(3)); },
     expected(3, true), true},
    {"a post over twelve tables through the server", 12,
     [](const fs::path&, ClientConnectionPool* pool) { postTables(pool, kDatabase, changeEveryTable(12)); },
     expected(12, true), true, "decided"},
    {"a text through the server", 1,
     [](const fs::path&, ClientConnectionPool* pool) {
         ClientQuery q(pool);
         q.setRequestDatabase(kDatabase);
         q.setQuery(kTextOfTwo);
         q.execSql();
     },
     expected(1, true), true},
    {"a text opened as a query through the server", 1,
     [](const fs::path&, ClientConnectionPool* pool) {
         ClientQuery q(pool);
         q.setRequestDatabase(kDatabase);
         q.setQuery(kTextOfTwo + "; SELECT V FROM T1 ORDER BY ID");
         std::exception_ptr said;
         try {
             q.open();
         } catch (...) {
             said = std::current_exception();
         }
         // Its rows, read once the text changed the table, are kept with what was said.
         EXPECT_TRUE(q.active());
         EXPECT_EQ(q.recordCount(), 2);
         if (said) std::rethrow_exception(said);
     },
     expected(1, true), true},
    {"a client query's record through the server", 1,
     [](const fs::path&, ClientConnectionPool* pool) {
         ClientQuery q(pool);
         q.setRequestDatabase(kDatabase);
         q.setQuery("SELECT * FROM T1");
         q.setTableName("T1");
         q.setKeyFields("ID");
         q.setAutoResolveOnChange(true);
         postNewRowTwice(q);
     },
     "before,new,;", true},
};

// Every way a change ends, its folder's flushes failing as a drive that cannot
// write them fails them: told saved, with what a power cut may do, and made
// once. Where the file system cannot flush folders at all, it keeps nothing
// to flush: told done.
TEST(UnflushedCommit, AChangeWhoseFolderCannotBeFlushedIsToldSavedAndMadeOnce) {
    if (!core::testing::withFileCallFaults()) return;
    for (const Way& way : kWays) {
        for (const int error : {EIO, EINVAL}) {
            SCOPED_TRACE(std::string(way.name) + (error == EIO ? ", the drive failing" : ", no folder flushes"));
            testing::TempFolder root;
            const fs::path folder = root / kDatabase;
            fs::create_directory(folder);
            makeTables(folder, way.tables);
            std::unique_ptr<testing::ServedRoot> served;
            std::unique_ptr<ClientConnectionPool> pool;
            if (way.served) {
                served = std::make_unique<testing::ServedRoot>(root.path());
                pool = std::make_unique<ClientConnectionPool>(std::make_shared<TcpTransport>(served->settings()));
            }
            const auto failFlushes = [error] { core::testing::failFolderFlushes(std::string("/") + kDatabase, error); };
            if (*way.failingFrom == '\0') failFlushes();
            else
                Database::setCommitStageHook([&](const std::string& stage) {
                    if (stage == way.failingFrom) failFlushes();
                });
            const std::string said = outcome([&] { way.change(folder, pool.get()); });
            Database::setCommitStageHook(nullptr);
            core::testing::disarmFileCalls();
            if (error == EINVAL) {
                EXPECT_EQ(said, "done");
            } else {
                EXPECT_TRUE(said.starts_with("saved: ")) << said;
                EXPECT_TRUE(has(said, " could not be flushed to the disk (input/output error): after a power cut "))
                    << said;
                EXPECT_FALSE(has(said, "not saved")) << said;
            }
            EXPECT_EQ(contents(folder, way.tables), way.once);
        }
    }
}

}  // namespace
}  // namespace sql
