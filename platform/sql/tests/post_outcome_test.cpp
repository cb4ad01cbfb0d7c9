// How a post over several tables ends once it is decided: a commit that fails
// after the decision leaves the post saved and made once, and a power cut
// after a post ends never applies it a second time.

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/core/files.h"
#include "platform/sql/database.h"
#include "platform/sql/errors.h"
#include "platform/sql/posts_folder.h"
#include "platform/sql/tests/commit_interrupter.h"
#include "platform/sql/tests/post_fixture.h"
#include "platform/sql/tests/temp_folder.h"

namespace sql {
namespace {

namespace fs = std::filesystem;
using testing::changeEveryTable;
using testing::contents;
using testing::expected;
using testing::makeTables;
using testing::outcome;
using testing::tableName;

bool has(const std::string& said, const std::string& part) { return said.find(part) != std::string::npos; }

// Another program reading a table: its transaction holds the table's shared
// lock, which keeps every commit to that table out, until it lets go.
struct OtherReader : testing::OtherProgram {
    OtherReader(const fs::path& folder, int table)
        : OtherProgram(folder, tableName(table), "BEGIN; SELECT count(*) FROM " + tableName(table)) {
        if (!holds()) ADD_FAILURE() << "the other program cannot read " << tableName(table);
    }
};

DatabaseOptions shortWaits() {
    DatabaseOptions options;
    options.busyTimeout = std::chrono::milliseconds(500);
    return options;
}

struct Unhook {
    ~Unhook() {
        Database::setCommitStageHook(nullptr);
        setFileSystemSeam(nullptr);
    }
};

// A post over twelve tables whose second group's commit fails after the
// decision, the first group committed: the poster completes the post itself
// when it can (waiting as a finisher does), else says that the change is
// saved, what stops the rest and not to make it again; never that it was not
// saved. The tables then hold the post once.
TEST(PostOutcome, ACommitFailingAfterTheDecisionLeavesThePostSavedAndMadeOnce) {
    struct Case {
        const char* what;
        const char* letGoAt;  // the stage where the other program lets go; empty: after the post
        bool fullDisk;        // instead of the other program, a full disk for the second group's commits
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"another program reads T9 past every wait", "", false,
         {"saved: The change to database '", "' is saved, but written to 9 of its 12 tables so far",
          "the other 3 (T7, T8 and T9) wait for it", "its table T9 is being read by another user",
          "Do not make the change again"}},
        {"another program reads T9 until the poster finishes the post", "finishing", false, {"done"}},
        {"the drive is full for the second group's commits", "", true,
         {"saved: The change to database '", "' is saved, but written to 9 of its 12 tables so far",
          "the drive that holds the database is full", "once there is room on that drive",
          "Do not make the change again"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempFolder dir;
        makeTables(dir.path(), 12);
        const auto post = [&] { Database(dir.path(), shortWaits()).applyPosts(changeEveryTable(12)); };
        std::string said;
        if (c.fullDisk) {
            said = testing::triedInChild(
                [] {
                    testing::failGroupCommits(1, SQLITE_FULL);
                    return true;
                },
                [&] {
                    const std::string ended = outcome(post);
                    if (ended != "done") throw std::runtime_error(ended);
                });
        } else {
            OtherReader reader(dir.path(), 9);
            Unhook unhook;
            Database::setCommitStageHook([&](const std::string& stage) {
                if (stage == c.letGoAt) reader.letGo();
            });
            said = outcome(post);
        }
        for (const auto& part : c.said) EXPECT_TRUE(has(said, part)) << part << "\n" << said;
        EXPECT_FALSE(has(said, "not saved")) << said;
        EXPECT_EQ(contents(dir.path(), 12), expected(12, true));
    }
}

// A post's record as the decision left it, and whether a flush of ".posts"
// came after its removal (then a power cut keeps the removal).
struct Record {
    fs::path file;
    std::string bytes;
    bool removalFlushed = false;

    void keep(const fs::path& posts) {
        for (const auto& e : fs::directory_iterator(posts))
            if (e.path().extension() == ".decided") file = e.path();
        if (!file.empty()) bytes = core::readFile(file);
    }
    // A power cut now: every removal kept but the record's, unless flushed.
    void cutPower() const {
        if (file.empty() || removalFlushed || fs::exists(file)) return;
        std::ofstream(file, std::ios::binary) << bytes;
    }
};

// A power cut after a post ends may lose any change of a folder's names not
// yet flushed to disk; here the worst for a post: the record's removal lost,
// its group markers' kept. Every way a post ends removes the record durably
// before its markers, so none is applied a second time, nor one that was
// said not to be saved.
TEST(PostOutcome, APowerCutAfterAPostEndsNeverAppliesItTwice) {
    struct Case {
        const char* what;
        bool saved;
    };
    const Case cases[] = {
        {"a post over twelve tables", true},
        {"an opener finishing a post cut after its first group", true},
        {"a post whose first group's commit fails after its decision", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempFolder dir;
        makeTables(dir.path(), 12);
        const fs::path posts = dir.path() / kPostsFolder;
        Record record;
        Unhook unhook;
        setFileSystemSeam([&](std::string_view call) -> std::optional<int> {
            if (call == "flush .posts" && !record.file.empty() && !fs::exists(record.file))
                record.removalFlushed = true;
            return std::nullopt;
        });
        Database::setCommitStageHook([&](const std::string& stage) {
            if (stage == "decided") record.keep(posts);
        });
        std::string said;
        if (c.what == cases[1].what) {
            ASSERT_EQ(testing::cutPostAt(dir.path(), 12, "committed 1"), 9);
            record.keep(posts);
            said = testing::tried([&] { Database opened(dir.path()); });
        } else if (c.saved) {
            said = testing::tried([&] { Database(dir.path()).applyPosts(changeEveryTable(12)); });
        } else {
            OtherReader reader(dir.path(), 1);
            said = testing::tried([&] { Database(dir.path(), shortWaits()).applyPosts(changeEveryTable(12)); });
            EXPECT_TRUE(has(said, "Changes not saved")) << said;
        }
        if (c.saved) {
            EXPECT_EQ(said, "done");
        }
        ASSERT_FALSE(record.file.empty()) << "no record was seen";
        record.cutPower();
        Database::setCommitStageHook(nullptr);
        setFileSystemSeam(nullptr);
        EXPECT_EQ(contents(dir.path(), 12), expected(12, c.saved));
    }
}

}  // namespace
}  // namespace sql
