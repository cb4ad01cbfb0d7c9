// What a writer of the tables is told saved outlasts a power cut right after
// it ends: each writer runs in a process of its own on a real ext4 image, the
// image is copied as the drive holds it once the writer has ended, and the
// next open of the copy reads what the writer was told.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/core/testing/power_cut.h"
#include "platform/sql/client_query.h"
#include "platform/sql/database.h"
#include "platform/sql/tcp_transport.h"
#include "platform/sql/tests/post_fixture.h"

namespace sql {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUpdateAndInsert = "UPDATE T1 SET V = 'after' WHERE ID = 1; INSERT INTO T1 (V) VALUES ('new')";

std::string t1(const fs::path& db) { return testing::contents(db, 1); }

std::string whetherT1IsThere(const fs::path& db) { return Database(db).tableExists("T1") ? "T1 is there" : "T1 gone"; }

// A writer of the database DB (T1 .. T12 each holding the row "before") in
// the folder its process is given, and what a reader of the database finds
// after it.
struct Writer {
    const char* name;
    std::function<void(const fs::path& root)> write;
    std::function<std::string(const fs::path& db)> read;
    std::string told;
};

const Writer kWriters[] = {
    {"applyChanges", [](const fs::path& root) { Database(root / "DB").applyChanges("T1", {"ID"}, testing::changeEveryTable(1)[0].changes); },
     t1, "after,new,;"},
    {"Inserter",
     [](const fs::path& root) {
         Database db(root / "DB");
         auto rows = db.inserter("T1", {"V"});
         rows.add({Value("new")});
         rows.commit();
     },
     t1, "before,new,;"},
    {"Text", [](const fs::path& root) { Database(root / "DB").execute(kUpdateAndInsert); }, t1, "after,new,;"},
    {"TextThroughTheQueryServer",
     [](const fs::path& root) {
         const testing::ServedRoot served(root);
         ClientConnectionPool pool(std::make_shared<TcpTransport>(served.settings()));
         ClientQuery text(&pool);
         text.setRequestDatabase("DB");
         text.setQuery(kUpdateAndInsert);
         text.execSql();
     },
     t1, "after,new,;"},
    // Committed through the list of the group's files, which the engine flushes as it removes it.
    {"PostOverTwelveTables", [](const fs::path& root) { Database(root / "DB").applyPosts(testing::changeEveryTable(12)); },
     [](const fs::path& db) { return testing::contents(db, 12); }, testing::expected(12, true)},
    {"dropTable", [](const fs::path& root) { Database(root / "DB").dropTable("T1"); }, whetherT1IsThere, "T1 gone"},
    {"DropTableText", [](const fs::path& root) { Database(root / "DB").execute("DROP TABLE T1"); }, whetherT1IsThere,
     "T1 gone"},
    {"TableMadeAndARowAdded",
     [](const fs::path& root) {
         Database db(root / "DB");
         db.execute("CREATE TABLE T13 (ID INTEGER)");
         db.execute("INSERT INTO T13 VALUES (7)");
     },
     [](const fs::path& db) {
         Database after(db);
         return after.tableExists("T13") ? after.query("SELECT count(*) FROM T13 WHERE ID = 7").rows.value(0, 0).toString()
                                         : "no T13";
     },
     "1"},
};

void PrintTo(const Writer& writer, std::ostream* out) { *out << writer.name; }

class PowerCutAfter : public ::testing::TestWithParam<Writer> {};

TEST_P(PowerCutAfter, WhatTheWriterWasToldSavedIsRead) {
    const Writer& writer = GetParam();
    core::testing::PowerCut power;
    if (!power.ready()) GTEST_SKIP() << power.whyNot();
    fs::create_directory(power.folder() / "DB");
    testing::makeTables(power.folder() / "DB", 12);
    power.settle();
    EXPECT_EQ(writer.read(power.cutAfter([&] { writer.write(power.folder()); }) / "DB"), writer.told);
}

INSTANTIATE_TEST_SUITE_P(EachWriter, PowerCutAfter, ::testing::ValuesIn(kWriters),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace sql
