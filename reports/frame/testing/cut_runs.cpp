/*
 * Kills a table-rewriting tool's run at step 1, 2, 3 and so on. After each kill it checks that a
 * shared writer's change on the table either lands and is read back, or is refused in words about
 * a cut-off run. The two expect helpers check the wording of such refusals. walkCutRun rebuilds
 * the folder through prepare before every run, so each step starts from the same files.
 */
#include "reports/frame/testing/cut_runs.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "platform/core/testing/killed_at_step.h"

namespace reports::testing {

int walkCutRun(const CutRunWalk& walk) {
    // The loop has no bound of its own. It ends at the first step the run outlives, or at the
    // first failed expectation, and returns step - 1. If the run is killed at steps 1 to 3 and
    // ends on its own at step 4, the result is 3.
    for (int step = 1;; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        walk.prepare();
        const auto run = core::testing::runKilledAtStep(walk.run, walk.folder.string(), step, walk.settings);
        const bool killed = core::testing::killedAtStep(run);
        // Only a run that was not killed is held to a zero exit status.
        if (!killed) {
            EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
        }
        std::string refused;
        // Open, change and close are one attempt: a throw from any of them counts as a refusal,
        // and its text is kept so its words can be checked.
        try {
            xbase::Table t(walk.folder.string(), walk.table);
            t.open();
            walk.change(t);
            t.close();
        } catch (const std::exception& e) {
            refused = e.what();
        }
        if (!refused.empty()) {
            EXPECT_NE(refused.find("a tool's run that rewrote it was cut off"), std::string::npos) << refused;
        }
        std::string unread;
        bool holds = false;
        try {
            // A throw from the report's read is kept apart from its answer, so a failed read shows
            // as an error text rather than as a missing change.
            holds = walk.changed();
        } catch (const std::exception& e) {
            unread = e.what();
        }
        EXPECT_EQ(unread, "") << "the report's read";
        // The read must hold the change exactly when no refusal came. A refused change that shows
        // up fails, and so does an accepted change that is missing.
        EXPECT_EQ(holds, refused.empty()) << (refused.empty() ? "a change told done was lost" : "a refused change was made");
        // Any failure ends the walk early, so one broken step does not repeat its failures on
        // every later step.
        if (!killed || ::testing::Test::HasFailure()) return step - 1;
    }
}

namespace {

// The words `parts` in `said`, a refusal of `table` that finds it not half
// written for certain: nothing changed, a backup only for a table found half
// written, and no run told cut off.
void expectToldWithoutBackup(const std::string& said, const std::string& table, std::vector<std::string> parts) {
    // Every refusal of this kind must say that nothing changed and must carry the half-written
    // clause, whatever the caller's own parts are.
    parts.push_back("Nothing of " + table + " was changed");
    parts.push_back("If it is half written, ");
    for (const std::string& part : parts) EXPECT_NE(said.find(part), std::string::npos) << part << "\n" << said;
    // "from a backup" may appear only after the half-written clause, so the backup advice stays
    // tied to a table found half written.
    EXPECT_EQ(said.substr(0, said.find("If it is half written, ")).find("from a backup"), std::string::npos) << said;
    // This refusal is not certain a run was cut off, so it must not say one was.
    EXPECT_EQ(said.find("rewrite that was cut off"), std::string::npos) << said;
}

}  // namespace

void expectToldNotCertain(const std::string& said, const std::string& maker, const std::string& files,
                          const std::string& table) {
    expectToldWithoutBackup(said, table,
                            {"The list was left by " + maker + ", who may not change " + files + " now",
                             "Either a run of " + maker + " was cut off and left " + table +
                                 " half written, or the mark on " + table + ".DBF and the copies beside it are "
                                 "no run's",
                             "Ask " + maker});
}

void expectToldNoListFits(const std::string& said, const std::string& table, const std::string& markers) {
    expectToldWithoutBackup(
        said, table,
        {table + ".DBF in '", "' carries the mark of a run of this program that did not end, and no list of copies "
                              "beside it fits that mark",
         "Either a run was cut off and its list and copies were removed or replaced since, leaving " + table +
             " half written, or someone able to write " + table + ".DBF put the mark there",
         "Ask " + markers + ", about the mark, and look at the table",
         "If it is whole, the mark is no run's, and this program has no way to clear it: ask whoever keeps the "
         "tables to take it off"});
}

}  // namespace reports::testing
