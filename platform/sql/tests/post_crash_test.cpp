// A process killed while committing a post over many tables leaves them all
// before or all after the post, once the folder is opened again.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "platform/sql/database.h"
#include "platform/sql/errors.h"
#include "platform/sql/tests/temp_folder.h"

namespace sql {
namespace {

using ds::FieldType;

std::string tableName(int i) { return "T" + std::to_string(i); }

void makeTables(const std::filesystem::path& folder, int count) {
    Database db(folder);
    for (int i = 1; i <= count; ++i) {
        db.createTable(tableName(i), {{"ID", FieldType::AutoInc}, {"V", FieldType::String, 10}});
        auto ins = db.inserter(tableName(i), {"V"});
        ins.add({"before"});
        ins.commit();
    }
}

// Each table's rows as "V,V;", all tables in a row.
std::string contents(const std::filesystem::path& folder, int count) {
    Database db(folder);
    std::string out;
    for (int i = 1; i <= count; ++i) {
        RecordSet rs = db.query("select V from " + tableName(i) + " order by ID");
        for (size_t r = 0; r < rs.rows.size(); ++r) out += rs.rows.value(r, 0).toString() + ",";
        out += ";";
    }
    return out;
}

std::string expected(int count, bool after) {
    std::string out;
    for (int i = 1; i <= count; ++i) out += after ? "after,new,;" : "before,;";
    return out;
}

// Runs the post in a child process that dies at `stage` (never, when empty).
void postAndDie(const std::filesystem::path& folder, int count, const std::string& stage) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        Database::setCommitStageHook([&](const std::string& s) {
            if (s == stage) ::_exit(9);
        });
        try {
            std::vector<TablePost> posts;
            for (int i = 1; i <= count; ++i)
                posts.push_back({tableName(i),
                                 {"ID"},
                                 {{Change::Kind::Update, {"V"}, {Value("after")}, {Value(int64_t{1})}},
                                  {Change::Kind::Insert, {"V"}, {Value("new")}, {}}}});
            Database(folder).applyPosts(posts);
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), stage.empty() ? 0 : 9) << "the child did not reach " << stage;
}

TEST(PostCrash, AKillAtEachCommitStageLeavesAllTablesBeforeOrAllAfter) {
    struct Case {
        int tables;
        const char* stage;
        bool after;
    };
    const Case cases[] = {
        {12, "prepared", false},    {12, "recording", false}, {12, "decided", true}, {12, "committed 1", true},
        {12, "committed 2", true}, {12, "", true},           {3, "prepared", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tables) + " tables, killed at '" + c.stage + "'");
        testing::TempFolder dir;
        makeTables(dir.path(), c.tables);
        postAndDie(dir.path(), c.tables, c.stage);
        EXPECT_EQ(contents(dir.path(), c.tables), expected(c.tables, c.after));
        // Nothing of the post is left behind but what the engine itself clears.
        for (const auto& e : std::filesystem::directory_iterator(dir.path() / ".posts")) {
            std::string name = e.path().filename().string();
            EXPECT_NE(name.find("-mj"), std::string::npos) << name;
        }
    }
}

// A record cut by a writer that wrote it in place: nothing had committed yet.
TEST(PostCrash, ACutDecisionRecordCountsAsNotDecided) {
    testing::TempFolder dir;
    makeTables(dir.path(), 12);
    postAndDie(dir.path(), 12, "prepared");
    const auto posts = dir.path() / ".posts";
    std::string id;
    for (const auto& e : std::filesystem::directory_iterator(posts))
        if (e.path().extension() == ".lock") id = e.path().stem().string();
    ASSERT_FALSE(id.empty()) << "the killed post left its files";
    {
        std::ofstream cut(posts / (id + ".decided"), std::ios::binary);
        cut << "Q\001";
    }
    EXPECT_EQ(contents(dir.path(), 12), expected(12, false));
    EXPECT_FALSE(std::filesystem::exists(posts / (id + ".decided")));
    // A cut record with nothing else of its post is no obstacle either.
    std::ofstream(posts / "1-1.lock").put('\0');
    std::ofstream(posts / "1-1.decided") << "Q";
    EXPECT_EQ(contents(dir.path(), 12), expected(12, false));
}

}  // namespace
}  // namespace sql
