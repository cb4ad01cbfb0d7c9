// A table's journal is never wider than the table at the moment a change
// writes its old pages there. In a sticky folder a journal another member
// left stays theirs (emptied, not removed, with the modes the table had
// then); once the table's owner narrows the table, the owner's changes do not
// go into it: an empty journal of the owner's own is narrowed, another's is
// removed where the folder lets the writer, and where it does not the change
// is refused naming who may remove it.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/core/file_in_the_way.h"
#include "platform/sql/database.h"
#include "platform/sql/posts_folder.h"
#include "platform/sql/tests/post_fixture.h"
#include "platform/sql/tests/temp_folder.h"

namespace sql {
namespace {

namespace fs = std::filesystem;
using testing::has;
using testing::kNobodysGroup;

constexpr uid_t kMember = 1;  // left the journal
constexpr uid_t kOwner = 2;   // owns T1, and narrows it

TEST(JournalWidth, AChangeNeverWritesIntoAJournalWiderThanItsNarrowedTable) {
    struct Case {
        const char* name;
        mode_t folder;
        uid_t journalOwner;
        bool changed;  // else refused, naming who may remove the journal
    };
    const Case cases[] = {
        {"another member's, sticky folder", 03770, kMember, false},
        {"the owner's own, sticky folder", 03770, kOwner, true},
        {"another member's, folder not sticky", 02770, kMember, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempFolder dir;
        testing::makeTables(dir.path(), 1);
        if (!testing::shareWithNobodysGroup(dir.path())) GTEST_SKIP() << "files cannot be given to another group here";
        const fs::path table = dir / "T1.va1", journal = dir / "T1.va1-journal";
        std::ofstream{journal};
        ASSERT_EQ(::chown(journal.c_str(), c.journalOwner, kNobodysGroup), 0);
        ASSERT_EQ(::chmod(journal.c_str(), 0660), 0);
        ASSERT_EQ(::chown(table.c_str(), kOwner, kNobodysGroup), 0);
        ASSERT_EQ(::chmod(table.c_str(), 0600), 0);  // narrowed by its owner
        ASSERT_EQ(::chmod(dir.path().c_str(), c.folder), 0);

        // The journal as the engine opens it to write the change's old pages.
        const std::string said = testing::triedInChild(testing::asMemberOfNobodysGroup(kOwner), [&] {
            std::optional<struct stat> opened;
            setFileSystemSeam([&](std::string_view call) -> std::optional<int> {
                struct stat st {};
                if (call == "engine opens T1.va1-journal" && ::lstat(journal.c_str(), &st) == 0) opened = st;
                return std::nullopt;
            });
            Database(dir.path()).execute("update T1 set V = 'after'");
            if (!opened) throw std::runtime_error("no journal opened");
            if (opened->st_uid != kOwner || (opened->st_mode & 0077) != 0)
                throw std::runtime_error("journal of uid " + std::to_string(opened->st_uid) + ", modes " +
                                         std::to_string(opened->st_mode & 0777));
        });
        if (said == "not set up") GTEST_SKIP() << "no second user here";
        if (c.changed) {
            EXPECT_EQ(said, "done");
            EXPECT_EQ(testing::contents(dir.path(), 1), "after,;");
            continue;
        }
        EXPECT_TRUE(has(said, "The journal T1.va1-journal in the database's folder belongs to " +
                                  core::userName(kMember) + " and is open to users its table T1.va1 shuts out"))
            << said;
        EXPECT_TRUE(has(said, "only " + core::userName(kMember) + ", who owns it, or " + core::userName(::geteuid()) +
                                  ", who owns the folder, may remove it"))
            << said;
        EXPECT_EQ(testing::contents(dir.path(), 1), "before,;");
        EXPECT_EQ(fs::file_size(journal), 0u) << "nothing written into it";
    }
}

}  // namespace
}  // namespace sql
