// Writers of one table beside a post over several tables that was cut short:
// each finishes the cut post before it writes, so the post's replay finds its
// tables as it left them; and a cut post whose tables a program outside this
// one changed since is said once, and the database is read again.

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/sql/database.h"
#include "platform/sql/errors.h"
#include "platform/sql/post_spool.h"
#include "platform/sql/table.h"
#include "platform/sql/tests/post_fixture.h"
#include "platform/sql/tests/temp_folder.h"

namespace sql {
namespace {

namespace fs = std::filesystem;
using testing::changeEveryTable;
using testing::contents;
using testing::expected;
using testing::makeTables;
using testing::tableName;
using testing::tried;

// What contents() gives for twelve tables after the post, T8 holding `t8`.
std::string afterThePostWithT8(const std::string& t8) {
    std::string out;
    for (int i = 1; i <= 12; ++i) out += i == 8 ? t8 + ";" : "after,new,;";
    return out;
}

const Change kDeleteRowOne{Change::Kind::Delete, {}, {}, {Value(int64_t{1})}};

// A writer of T8: `open` readies it on the database `db` (a table record set
// is opened there) and gives its write.
struct Writer {
    const char* name;
    std::function<std::function<void()>(const fs::path& folder, Database& db)> open;
    const char* t8;    // T8 afterwards, the post applied first
    const char* said;  // part of what the writer says; "done" when it succeeds
};

// A table record set over T8, opened, and its `edit` of the first record.
std::function<void()> tableEdit(const fs::path& folder, const std::function<void(Table&)>& edit) {
    auto t = std::make_shared<Table>(folder, "T8");
    t->open();
    return [t, edit] {
        t->first();
        edit(*t);
    };
}

// T8 is in the second group of a post over twelve tables: a poster stopped
// after its first group committed still holds T8's write lock. A writer of T8
// waits for it; the poster is killed; the writer then finds the post cut, has
// it finished, and only then writes: the post reads whole, the write is made
// once (or refused for what the post made), and every statement, open and
// post works afterwards. With the database (or the table record set) kept
// open since before the post, and opened for the write while the poster was
// at work (that open leaves the post to its live poster).
TEST(PostWriters, AOneTableWriterFinishesACutPostBeforeItWrites) {
    const Writer writers[] = {
        {"applyChanges",
         [](const fs::path&, Database& db) {
             return std::function<void()>([&db] { db.applyChanges("T8", {"ID"}, {kDeleteRowOne}); });
         },
         "new,", "done"},
        {"a spool over one table",
         [](const fs::path&, Database& db) {
             return std::function<void()>([&db] {
                 PostSpool spool;
                 spool.beginTable("T8", {"ID"});
                 spool.add(kDeleteRowOne);
                 db.applyPosts(spool);
             });
         },
         "new,", "done"},
        {"an inserter adding what the post adds to a unique column",
         [](const fs::path&, Database& db) {
             return std::function<void()>([&db] {
                 auto add = db.inserter("T8", {"V"});
                 add.add({Value("new")});
                 add.commit();
             });
         },
         "after,new,", "UNIQUE"},
        {"dropping the table and making it anew",
         [](const fs::path&, Database& db) {
             return std::function<void()>([&db] {
                 db.dropTable("T8");
                 db.createTable("T8", {{"ID", ds::FieldType::AutoInc}, {"V", ds::FieldType::String, 10}});
             });
         },
         "", "done"},
        {"a table record set's removal",
         [](const fs::path& folder, Database&) { return tableEdit(folder, [](Table& t) { t.remove(); }); }, "new,",
         "done"},
        // Read before the post finished: the post's value of the field it changes is
        // another user's change, found once the post is finished, and not written over.
        {"a table record set's edit",
         [](const fs::path& folder, Database&) {
             return tableEdit(folder, [](Table& t) {
                 t.edit();
                 t.fieldByName("V").setValue(Value("edited"));
                 t.post();
             });
         },
         "after,new,", "Another user changed this record since it was read: V (was \"before\", now \"after\""},
    };
    for (const auto& w : writers) {
        for (const bool keptOpen : {true, false}) {
            SCOPED_TRACE(std::string(w.name) + (keptOpen ? ", kept open" : ", opened for the write"));
            testing::TempFolder dir;
            makeTables(dir.path(), 12);
            std::optional<Database> kept(std::in_place, dir.path());
            kept->createIndex("T8", "BYV", {"V"}, true);
            std::function<void()> write;
            if (keptOpen)
                write = w.open(dir.path(), *kept);
            else
                kept.reset();
            std::optional<testing::StoppedPoster> poster(std::in_place, dir.path(), 12, "committed 1");
            ASSERT_TRUE(poster->stopped());
            auto writing = std::async(std::launch::async, [&] {
                return tried([&] {
                    if (write) return write();
                    Database perRequest(dir.path());
                    w.open(dir.path(), perRequest)();
                });
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the writer waits for T8
            poster.reset();
            const std::string said = writing.get();
            EXPECT_NE(said.find(w.said), std::string::npos) << said;
            EXPECT_EQ(contents(dir.path(), 12), afterThePostWithT8(w.t8));
            if (kept) {
                EXPECT_EQ(tried([&] { kept->query("select count(*) from T1, T9"); }), "done");
            }
            EXPECT_EQ(tried([&] { Database(dir.path()).applyPosts(changeEveryTable(7)); }), "done");
        }
    }
}

// Row 1 of T8 changed by a program outside this one after a post over twelve
// tables was cut short (its first group committed, T8 in its second).
void changeT8Outside(const fs::path& folder, const std::string& statement) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder / "T8.va1").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Such a post cannot be completed. Whoever meets it first is told so once, in
// words (what was saved where, where its record is kept, what to do); the
// post's first group stays as saved, its second as it is, and every later
// statement, open and change of the database works.
TEST(PostWriters, ACutPostItsTablesNoLongerTakeIsSaidOnceAndTheDatabaseIsReadAgain) {
    struct Case {
        const char* outside;  // what the other program did
        std::function<void(const fs::path& folder)> change;
        const char* firstActor;
        std::function<void(const fs::path& folder, Database& kept)> act;
        const char* t8;
    };
    const Case cases[] = {
        {"deleted row 1", [](const fs::path& f) { changeT8Outside(f, "DELETE FROM T8 WHERE ID = 1"); },
         "a statement of a database kept open", [](const fs::path&, Database& kept) { kept.query("select * from T9"); },
         ""},
        {"added the post's row to a unique column",
         [](const fs::path& f) {
             changeT8Outside(f, "INSERT INTO T8 (V) VALUES ('new'); CREATE UNIQUE INDEX BYV ON T8 (V)");
         },
         "an opener", [](const fs::path& f, Database&) { Database opened(f); }, "before,new,"},
        {"removed T8", [](const fs::path& f) { fs::remove(f / "T8.va1"); }, "a writer of one table",
         [](const fs::path&, Database& kept) { kept.applyChanges("T1", {"ID"}, {kDeleteRowOne}); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("another program ") + c.outside + ", met by " + c.firstActor);
        testing::TempFolder dir;
        makeTables(dir.path(), 12);
        Database kept(dir.path());
        ASSERT_EQ(testing::cutPostAt(dir.path(), 12, "committed 1"), 9);
        c.change(dir.path());
        const std::string said = tried([&] { c.act(dir.path(), kept); });
        for (const char* part : {"cannot be completed", "a program outside this one", "not to T7, T8 and T9",
                                 ".posts/", "-unfinished", "Check the rows of T7, T8 and T9"})
            EXPECT_NE(said.find(part), std::string::npos) << part << "\n" << said;
        EXPECT_EQ(tried([&] { kept.query("select * from T1, T9"); }), "done");
        EXPECT_EQ(tried([&] { Database opened(dir.path()); }), "done");
        EXPECT_EQ(tried([&] { kept.applyPosts(changeEveryTable(2)); }), "done");
        const RecordSet first = kept.query("select V from T1 order by ID");
        EXPECT_EQ(first.rows.size(), 3u) << "the first group keeps the post, and the post after it";
        if (c.t8) {
            std::string t8;
            const RecordSet rows = kept.query("select V from T8 order by ID");
            for (size_t r = 0; r < rows.rows.size(); ++r) t8 += rows.rows.value(r, 0).toString() + ",";
            EXPECT_EQ(t8, c.t8);
        }
        EXPECT_EQ(kept.query("select V from T9 order by ID").rows.size(), 1u) << "T9 as it was";
    }
}

}  // namespace
}  // namespace sql
