// A journal or log another member left beside a table is rolled back, read or
// written only where he could have written the table and it is no wider than
// the table. Real users of one group ("nobody" and "sync", both of the group
// of "nobody") in a sticky folder of that group: the planter leaves a journal
// forged from a private copy of the table, a log of such a copy, or a journal
// of one zero byte he holds open; the table's owner, who narrowed it, reads
// and changes it. Her table is never changed from his file nor written into
// it: the read or change is refused in words naming the file and its owner,
// or done with a journal of her own.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/core/file_in_the_way.h"
#include "platform/core/files.h"
#include "platform/core/testing/access_list.h"
#include "platform/sql/database.h"
#include "platform/sql/tests/post_fixture.h"
#include "platform/sql/tests/temp_folder.h"

namespace sql {
namespace {

namespace fs = std::filesystem;
using testing::has;
using testing::kNobodysGroup;

constexpr uid_t kPlanter = testing::kNobody;
constexpr uid_t kOwner = testing::kSync;  // owns T1

// A database folder of nobody's group, sticky (3770), owned by `folderOwner`,
// with T1 (one row "before") of the owner's with the modes `table`.
struct Shared {
    testing::TempFolder dir;
    fs::path table = dir / "T1.va1";
    Shared(uid_t folderOwner, mode_t table) {
        testing::makeTables(dir.path(), 1);
        ::chown(this->table.c_str(), kOwner, kNobodysGroup);
        ::chmod(this->table.c_str(), table);
        ::chown(dir.path().c_str(), folderOwner, kNobodysGroup);
        ::chmod(dir.path().c_str(), 03770);
    }
    // The planter's file `name` there holding `bytes`, with the modes `mode`.
    void plant(const std::string& name, const std::string& bytes, mode_t mode) const {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        ::chown((dir / name).c_str(), kPlanter, kNobodysGroup);
        ::chmod((dir / name).c_str(), mode);
    }
    // T1's rows as root reads them once the planted files are gone.
    std::string rowsWithout(const std::string& planted) const {
        fs::remove(dir / planted);
        return testing::contents(dir.path(), 1);
    }
};

// A private copy of `table` whose row reads "his": the planter's own rows.
struct PrivateCopy {
    testing::TempFolder dir;
    fs::path file = dir / "T1.va1";
    sqlite3* db = nullptr;
    explicit PrivateCopy(const fs::path& table) {
        fs::copy_file(table, file);
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, "unix");
        sqlite3_exec(db, "UPDATE T1 SET V = 'his'", nullptr, nullptr, nullptr);
    }
    ~PrivateCopy() { sqlite3_close(db); }
    // A journal that rolls a table back to this copy: a change to it spilled
    // past its cache, its journal copied while the change is open.
    std::string hotJournal() const {
        sqlite3_exec(db, "PRAGMA cache_size = 1; BEGIN; UPDATE T1 SET V = 'spilled'; CREATE TABLE filler (b BLOB)",
                     nullptr, nullptr, nullptr);
        for (int i = 0; i < 100; ++i)
            sqlite3_exec(db, "INSERT INTO filler VALUES (zeroblob(2000))", nullptr, nullptr, nullptr);
        std::string journal = core::readFile(file.string() + "-journal");
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return journal;
    }
    // A write-ahead log that reads as this copy's newest rows.
    std::string log() const {
        sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; UPDATE T1 SET V = 'his log'",
                     nullptr, nullptr, nullptr);
        return core::readFile(file.string() + "-wal");
    }
};

std::string asOwner(const std::function<void()>& work) {
    return testing::triedInChild(testing::asMemberOfNobodysGroup(kOwner), work);
}
void read(const fs::path& folder) { Database(folder).query("select V from T1"); }
void change(const fs::path& folder) { Database(folder).execute("update T1 set V = 'after'"); }

std::string refusal(const std::string& file, const std::string& why) {
    return "The " + file + " in the database's folder belongs to " + core::userName(kPlanter) + why;
}

TEST(JournalTrust, AForgedJournalIsRolledBackOnlyWhereItsOwnerMayWriteTheTable) {
    if (!testing::realMembersOfNobodysGroup()) GTEST_SKIP() << "no two users of nobody's group here";
    struct Case {
        const char* name;
        uid_t folderOwner;
        mode_t table, journal;
        const char* said;  // "" where the owner's read rolls it back
        const char* list = "";  // T1's access list
        const char* journalList = "";
    };
    const Case cases[] = {
        {"the planter may only read T1, root's folder", 0, 0640, 0640, ", who may not write its table T1.va1"},
        {"T1 shuts the planter out, his own folder", kPlanter, 0600, 0660,
         " and is open to users its table T1.va1 shuts out"},
        {"the planter may write T1: a change of his cut off", 0, 0660, 0660, ""},
        // Its bits show the list's mask (0660), not what its group's members may.
        {"an access list gives another group write, the planter's only read", 0, 0640, 0640,
         ", who may not write its table T1.va1", "u::rw-,g::r--,g:2:rw-,m::rw-,o::---"},
        // His journal as this program makes it: T1's list, its owner named with the owner's bits.
        {"an access list gives the planter write", 0, 0640, 0640, "", "u::rw-,u:65534:rw-,g::r--,m::rw-,o::---",
         "u::rw-,u:4:rw-,g::r--,m::rw-,o::---"},
        // Its bits show T1's, its mask, but the group may only read T1: any member could have written it.
        {"an access list gives the planter write, his journal the group", 0, 0640, 0660,
         " and is open to users its table T1.va1 shuts out", "u::rw-,u:65534:rw-,g::r--,m::rw-,o::---"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Shared shared(c.folderOwner, c.table);
        if (*c.list && !core::testing::giveAccessList(shared.table, c.list))
            GTEST_SKIP() << "no access lists on this file system";
        const std::string journal = PrivateCopy(shared.table).hotJournal();
        ASSERT_GT(journal.size(), 0u);
        shared.plant("T1.va1-journal", journal, c.journal);
        ASSERT_TRUE(!*c.journalList || core::testing::giveAccessList(shared.dir / "T1.va1-journal", c.journalList));
        const std::string said = asOwner([&] { read(shared.dir.path()); });
        if (said == "not set up") GTEST_SKIP() << "no second user here";
        if (!*c.said) {
            EXPECT_EQ(said, "done");
            EXPECT_EQ(shared.rowsWithout("T1.va1-journal"), "his,;");
            continue;
        }
        EXPECT_TRUE(has(said, refusal("journal T1.va1-journal", c.said) +
                                  ", so what it holds is not rolled back into the table: nothing was read or changed"))
            << said;
        EXPECT_TRUE(core::readFile(shared.dir / "T1.va1-journal") == journal) << "nothing written into it";
        EXPECT_EQ(shared.rowsWithout("T1.va1-journal"), "before,;");
    }
}

// A log of the planter's: one holding a private copy's rows is never read as
// the table's, one of its head alone (no change) never takes the owner's; nor
// is the log of a table she keeps in the write-ahead mode (another program
// set it) read through a log index of his.
TEST(JournalTrust, ALogOfAMemberWhoMayNotWriteTheTableIsNeitherReadNorWritten) {
    if (!testing::realMembersOfNobodysGroup()) GTEST_SKIP() << "no two users of nobody's group here";
    constexpr size_t kLogHead = 32, kIndex = 32768;
    enum class Planted { ForgedLog, LogHead, LogIndex };
    for (const Planted planted : {Planted::ForgedLog, Planted::LogHead, Planted::LogIndex}) {
        SCOPED_TRACE(static_cast<int>(planted));
        Shared shared(0, 0600);
        std::string bytes = PrivateCopy(shared.table).log();
        ASSERT_GT(bytes.size(), kLogHead);
        std::string name = "T1.va1-wal", kind = "log T1.va1-wal";
        if (planted == Planted::LogHead) bytes.resize(kLogHead);
        if (planted == Planted::LogIndex) {
            sqlite3* db = nullptr;
            sqlite3_open_v2(shared.table.c_str(), &db, SQLITE_OPEN_READWRITE, "unix");
            sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            ASSERT_FALSE(fs::exists(shared.dir / "T1.va1-wal"));
            bytes.assign(kIndex, '\0');
            name = "T1.va1-shm", kind = "log index T1.va1-shm";
        }
        shared.plant(name, bytes, 0666);
        const std::string said = asOwner([&] {
            planted == Planted::LogHead ? change(shared.dir.path()) : read(shared.dir.path());
        });
        if (said == "not set up") GTEST_SKIP() << "no second user here";
        EXPECT_TRUE(has(said, refusal(kind, " and is open to users its table T1.va1 shuts out")) &&
                    has(said, "nothing was read or changed"))
            << said;
        EXPECT_TRUE(core::readFile(shared.dir / name) == bytes) << "nothing written into it";
        EXPECT_EQ(shared.rowsWithout(name), "before,;");
    }
}

// A journal of one zero byte holds no change, so the engine would write the
// table's old pages into it: the planter holds it open to read them. In a
// folder where the owner may remove it, it is made afresh as hers; else the
// change is refused, naming who may remove it. Her reads go on.
TEST(JournalTrust, AZeroJournalHeldOpenTakesNoneOfTheTablesPages) {
    if (!testing::realMembersOfNobodysGroup()) GTEST_SKIP() << "no two users of nobody's group here";
    for (const uid_t folderOwner : {uid_t{0}, kOwner}) {
        SCOPED_TRACE(core::userName(folderOwner) + "'s folder");
        Shared shared(folderOwner, 0600);
        shared.plant("T1.va1-journal", std::string(1, '\0'), 0666);
        const int held = ::open((shared.dir / "T1.va1-journal").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        EXPECT_EQ(asOwner([&] { read(shared.dir.path()); }), "done");
        const std::string said = asOwner([&] { change(shared.dir.path()); });
        if (folderOwner == kOwner) {
            EXPECT_EQ(said, "done");
        } else {
            EXPECT_TRUE(has(said, refusal("journal T1.va1-journal", " and is open to users its table T1.va1 shuts out") +
                                      ", so no change is written into it: nothing was changed. It holds no change now: "
                                      "only " + core::userName(kPlanter) + ", who owns it, or " + core::userName(0) +
                                      ", who owns the folder, may remove it"))
                << said;
        }
        struct stat st {};
        ASSERT_EQ(::fstat(held, &st), 0);
        EXPECT_EQ(st.st_size, 1) << "none of T1's pages written into the planter's file";
        ::close(held);
        EXPECT_EQ(shared.rowsWithout("T1.va1-journal"), folderOwner == kOwner ? "after,;" : "before,;");
    }
}

}  // namespace
}  // namespace sql
