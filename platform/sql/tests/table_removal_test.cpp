// A table whose file the folder keeps a user from removing (a sticky folder,
// where only a file's owner and the folder's may remove it; a folder its group
// may only read) is refused that user's DROP TABLE in words naming who may,
// and stays as it was: read on, and not made again by CREATE TABLE.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/core/file_in_the_way.h"
#include "platform/sql/database.h"
#include "platform/sql/tests/post_fixture.h"
#include "platform/sql/tests/temp_folder.h"

namespace sql {
namespace {

namespace fs = std::filesystem;
using testing::has;
using testing::kNobodysGroup;

constexpr uid_t kMember = 1;      // a member of nobody's group
constexpr uid_t kTableOwner = 2;  // another member, who owns T2 in the sticky folder

TEST(TableRemoval, ADropTheFolderRefusesIsToldNamingWhoMayAndTheTableStays) {
    struct Case {
        const char* name;
        mode_t folder;
        uid_t tableOwner;
        std::string who;  // named in the refusal
    };
    const Case cases[] = {
        {"sticky", 03770, kTableOwner,
         "is sticky, so only " + core::userName(kTableOwner) + ", who owns it, or " + core::userName(::geteuid()) +
             ", who owns the folder, may remove its file T2.va1"},
        {"read-only to its group", 02750, ::geteuid(),
         "this user may not remove files in the folder of database '"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempFolder dir;
        testing::makeTables(dir.path(), 2);
        Database(dir.path()).execute("insert into T2 (V) select V || ID from T1");
        const std::string before = testing::contents(dir.path(), 2);
        if (!testing::shareWithNobodysGroup(dir.path())) GTEST_SKIP() << "files cannot be given to another group here";
        ASSERT_EQ(::chown((dir / "T2.va1").c_str(), c.tableOwner, kNobodysGroup), 0);
        ASSERT_EQ(::chmod(dir.path().c_str(), c.folder), 0);

        const std::string said = testing::triedInChild(testing::asMemberOfNobodysGroup(kMember), [&] {
            Database(dir.path()).execute("drop table T2");
        });
        if (said == "not set up") GTEST_SKIP() << "no second user here";
        EXPECT_TRUE(has(said, "Table T2 not dropped: ")) << said;
        EXPECT_TRUE(has(said, c.who)) << said;
        EXPECT_TRUE(has(said, "It is kept as it was.")) << said;
        EXPECT_EQ(testing::contents(dir.path(), 2), before);
        EXPECT_TRUE(has(testing::triedInChild(testing::asMemberOfNobodysGroup(kMember),
                                              [&] { Database(dir.path()).execute("create table T2 (ID integer)"); }),
                        "already exists"));
        EXPECT_EQ(testing::triedInChild(testing::asMemberOfNobodysGroup(kMember),
                                        [&] {
                                            Database db(dir.path());
                                            db.execute("create table if not exists T2 (ID integer)");
                                            if (testing::contents(dir.path(), 2) != before)
                                                throw std::runtime_error("T2 changed");
                                        }),
                  "done");
    }
}

// Whoever the sticky folder lets remove the file drops the table, and may make it again.
TEST(TableRemoval, TheOwnerOfATableInAStickyFolderDropsIt) {
    testing::TempFolder dir;
    testing::makeTables(dir.path(), 2);
    if (!testing::shareWithNobodysGroup(dir.path())) GTEST_SKIP() << "files cannot be given to another group here";
    ASSERT_EQ(::chown((dir / "T2.va1").c_str(), kTableOwner, kNobodysGroup), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 03770), 0);
    const std::string said = testing::triedInChild(testing::asMemberOfNobodysGroup(kTableOwner), [&] {
        Database db(dir.path());
        db.execute("drop table T2");
        db.execute("create table T2 (ID integer)");
    });
    if (said == "not set up") GTEST_SKIP() << "no second user here";
    EXPECT_EQ(said, "done");
    EXPECT_EQ(Database(dir.path()).query("select count(*) from T2").rows.value(0, 0).toInt(), 0);
}

}  // namespace
}  // namespace sql
