// A post over tables of two groups, cut once it is decided: a folder 2770 of
// the group G, T1..T11 of G and T12 of a smaller group X, all 0660. Its files
// take X within a folder only G reaches, so the members of both groups, whom
// every table lets in, read them, and another such member finishes the post;
// a member of G alone, whom T12 shuts out, reads none of them and cannot
// finish it, but reads T1 as it was before the post while none of its tables
// was written (never half of it), and changes nothing until it is finished.

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sql/database.h"
#include "platform/sql/posts_folder.h"
#include "platform/sql/tests/post_fixture.h"
#include "platform/sql/tests/temp_folder.h"

namespace sql {
namespace {

namespace fs = std::filesystem;
using testing::has;
using testing::kNobodysGroup;

constexpr gid_t kSmallGroup = 4242;  // X; nobody's group is G
constexpr uid_t kPoster = 1, kOtherOfBoth = 2, kGroupOnly = 3;

std::function<bool()> asUserOf(uid_t uid, std::vector<gid_t> groups) {
    return [uid, groups] {
        return ::setgroups(groups.size(), groups.data()) == 0 && ::setgid(groups.front()) == 0 && ::setuid(uid) == 0;
    };
}
const std::vector<gid_t> kBoth = {kNobodysGroup, kSmallGroup};
const std::vector<gid_t> kGOnly = {kNobodysGroup};

// T1's rows as the user `uid` of `groups` reads them: "before,;", or what refused the read.
std::string readT1(const fs::path& folder, uid_t uid, const std::vector<gid_t>& groups) {
    std::string rows;
    const std::string said = testing::triedInChild(asUserOf(uid, groups), [&] {
        RecordSet rs = Database(folder).query("select V from T1 order by ID");
        std::string out;
        for (size_t r = 0; r < rs.rows.size(); ++r) out += rs.rows.value(r, 0).toString() + ",";
        throw std::runtime_error(out + ";");  // the rows, carried back as the child's text
    });
    return said;
}

TEST(PostGroups, ACutPostOverTablesOfTwoGroupsIsFinishedByAMemberOfBoth) {
    struct Case {
        const char* stage;
        bool readBefore;  // a member of G alone reads T1 as it was before the post
    };
    for (const Case c : {Case{"decided", true}, Case{"committed 1", false}}) {
        SCOPED_TRACE(c.stage);
        testing::TempFolder dir;
        testing::makeTables(dir.path(), 12);
        if (!testing::shareWithNobodysGroup(dir.path())) GTEST_SKIP() << "files cannot be given to another group here";
        ASSERT_EQ(::chown((dir / "T12.va1").c_str(), ::geteuid(), kSmallGroup), 0);
        ASSERT_EQ(::chmod((dir / "T12.va1").c_str(), 0660), 0);

        const std::string stage = c.stage;
        const std::string cut = testing::triedInChild(asUserOf(kPoster, kBoth), [&] {
            Database::setCommitStageHook([stage](const std::string& s) {
                if (s == stage) ::raise(SIGKILL);
            });
            Database(dir.path()).applyPosts(testing::changeEveryTable(12));
        });
        if (cut == "not set up") GTEST_SKIP() << "no second user here";
        ASSERT_EQ(cut, "") << "the poster was killed once its post was decided";
        int lockFiles = 0;
        for (const auto& e : fs::directory_iterator(dir / kPostsFolder)) {
            const std::string name = e.path().filename().string();
            if (!name.ends_with(".lock") && !name.ends_with(".decided")) continue;
            ++lockFiles;
            struct stat st {};
            ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
            EXPECT_EQ(st.st_gid, kSmallGroup) << name;
            // Only its poster writes its record.
            EXPECT_EQ(st.st_mode & 0777, name.ends_with(".decided") ? 0640u : 0660u) << name;
        }
        EXPECT_EQ(lockFiles, 2) << "its lock and its record";

        // A member of G alone: T12 and the post's files shut them out.
        const std::string t1 = readT1(dir.path(), kGroupOnly, kGOnly);
        if (c.readBefore)
            EXPECT_EQ(t1, "before,;");
        else
            EXPECT_TRUE(has(t1, "which this user cannot finish")) << t1;
        EXPECT_NE(testing::triedInChild(asUserOf(kGroupOnly, kGOnly),
                                        [&] { Database(dir.path()).query("select V from T12"); }),
                  "done");
        for (const auto& write : std::vector<std::function<void()>>{
                 [&] { Database(dir.path()).execute("update T1 set V = 'x'"); },
                 [&] { Database(dir.path()).applyChanges("T1", {"ID"}, testing::changeEveryTable(1)[0].changes); }}) {
            const std::string said = testing::triedInChild(asUserOf(kGroupOnly, kGOnly), write);
            EXPECT_TRUE(has(said, "which this user cannot finish: its lock file cannot be opened for writing")) << said;
        }

        // Another member of both groups finishes it with a read.
        EXPECT_EQ(readT1(dir.path(), kOtherOfBoth, kBoth), "after,new,;");
        EXPECT_EQ(testing::contents(dir.path(), 12), testing::expected(12, true));
        EXPECT_EQ(readT1(dir.path(), kGroupOnly, kGOnly), "after,new,;");
    }
}

}  // namespace
}  // namespace sql
