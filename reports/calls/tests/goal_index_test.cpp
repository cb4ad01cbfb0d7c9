// The goal tag rebuilt inside the hotel's compound index.

#include <gtest/gtest.h>

#include "platform/core/files.h"
#include "platform/core/testing/file_call_faults.h"
#include "platform/xbase/table.h"
#include "reports/calls/read_hotel_calls.h"
#include "reports/calls/tests/call_fixture.h"

namespace reports::calls::testing {
namespace {

// Sets up xBase hotel H1 with four goals, then gives its callgoal index an extra SALE_CODE tag and
// a SALES_ID tag keyed on SALES_ID alone. The remembered cdx path lets tests compare the index
// file's bytes before and after a run.
class GoalIndex : public CallsFixture {
protected:
    void SetUp() override {
        CallsFixture::SetUp();
        HotelTables t;
        t.goals = {goal("CD", "H2", "TEL", 6), goal("AB", "H2", "APP", 3), goal("AB", "H1", "SIT", 9),
                   goal("EF", "H1", "APP", 1)};
        t.calls = {call("AB", "APP", day(2024, 2, 1))};
        addHotel("H1", "Harbor", "1", schema::Dialect::Xbase, t);
        folder = xbaseFolder("H1").string();
        // A second tag beside the goal tag, and the goal tag on an older key.
        xbase::Table goals(folder, "callgoal.dbf");
        // The table is opened exclusively before the two tags are added to its index.
        goals.setExclusive(true);
        goals.open();
        goals.addIndex("SALE_CODE", "SALE_CODE");
        goals.addIndex("SALES_ID", "SALES_ID");
        goals.close();
        // The index file is found without regard to case and then dereferenced, so it must exist
        // after the tags are added.
        cdx = *core::findNoCase(folder, "callgoal.cdx");
    }

    // Opens the table on the given tag and collects one column over every record in that tag's
    // order. A separate Table is used, so it reads the index as it is on disk.
    std::vector<std::string> readInOrder(const std::string& tag, const std::string& column) {
        xbase::Table goals(folder, "callgoal.dbf");
        goals.setIndexName(tag);
        goals.open();
        std::vector<std::string> out;
        for (goals.first(); !goals.eof(); goals.next()) out.push_back(goals[column].asString());
        return out;
    }

    std::string folder;
    fs::path cdx;
};

TEST_F(GoalIndex, RebuiltTagSeeksAndTheOtherTagsStayIntact) {
    gather(kAllCalls, "CallStats5", {"H1"});
    xbase::Table goals(folder, "callgoal.dbf");
    goals.open();
    // Exactly two tags after the run means the SALES_ID tag was rebuilt in place and no duplicate
    // was added. Only its key gains HOT_CODE.
    ASSERT_EQ(goals.indexTags().size(), 2u);
    for (const auto& tag : goals.indexTags()) {
        if (tag.name == "SALES_ID") EXPECT_EQ(tag.keyExpression, "SALES_ID+HOT_CODE");
        else EXPECT_EQ(tag.keyExpression, "SALE_CODE");
    }
    goals.setIndexName("SALES_ID");
    // The two-part key finds AB at H2, which is APP. seek("CD", true) then matches on the SALES_ID
    // part alone and lands on CD's TEL goal.
    ASSERT_TRUE(goals.findKey(std::vector<core::Value>{"AB", "H2"}));
    EXPECT_EQ(goals["SALE_CODE"].asString(), "APP");
    ASSERT_TRUE(goals.seek("CD", true));
    EXPECT_EQ(goals["SALE_CODE"].asString(), "TEL");
    goals.close();
    // Goals (CD,H2), (AB,H2), (AB,H1), (EF,H1) sorted on SALES_ID+HOT_CODE give AB·H1, AB·H2,
    // CD·H2, EF·H1. Read as HOT_CODE, that is H1, H2, H2, H1.
    EXPECT_EQ(readInOrder("SALES_ID", "HOT_CODE"), (std::vector<std::string>{"H1", "H2", "H2", "H1"}));
    // The SALE_CODE tag still orders TEL, APP, SIT, APP as APP, APP, SIT, TEL.
    EXPECT_EQ(readInOrder("SALE_CODE", "SALE_CODE"), (std::vector<std::string>{"APP", "APP", "SIT", "TEL"}));
    EXPECT_TRUE(screen.messages().empty());
}

// A second open Table on callgoal.dbf keeps the rebuild from happening. The index file must stay
// byte for byte the same, and exactly one message must name the hotel and say the table is open
// elsewhere.
TEST_F(GoalIndex, TableOpenElsewhereLeavesTheIndexAndSaysSo) {
    const std::string before = core::readFile(cdx);
    {
        xbase::Table other(folder, "callgoal.dbf");
        other.open();
        const CallStatsResult result = gather(kAllCalls, "CallStats5", {"H1"});
        EXPECT_EQ(result.rows.size(), 3u);  // read by the tag as it was
    }
    EXPECT_EQ(core::readFile(cdx), before);
    ASSERT_EQ(screen.messages().size(), 1u);
    const std::string m = screen.messages()[0];
    EXPECT_NE(m.find("H1"), std::string::npos) << m;
    EXPECT_NE(m.find("open elsewhere"), std::string::npos) << m;
}

// A goal tag rebuilt whose index file took its name in a folder that then
// cannot be flushed is rebuilt: the report reads by it and says so, with what
// a power cut may do, never that it stays as it was.
TEST_F(GoalIndex, ATagRebuiltWhoseFlushFailedIsToldRebuilt) {
    // The test does nothing where file-call fault injection is not available.
    if (!core::testing::withFileCallFaults()) return;
    // Only flushes of the folder whose name matches the hotel folder's last component fail.
    core::testing::failFolderFlushes(fs::path(folder).filename().string());
    std::string thrown;
    try {
        gather(kAllCalls, "CallStats5", {"H1"});
    } catch (const std::exception& e) {
        thrown = e.what();
    }
    // Faults are disarmed before the index is read back, so the checks' own file calls run
    // normally.
    core::testing::disarmFileCalls();
    EXPECT_EQ(thrown, "");
    EXPECT_EQ(readInOrder("SALES_ID", "HOT_CODE"), (std::vector<std::string>{"H1", "H2", "H2", "H1"}));
    ASSERT_EQ(screen.messages().size(), 1u);
    // The data file's name is looked up without regard to case, because the message uses the name
    // as it is on disk.
    EXPECT_EQ(screen.messages()[0],
              "The call goal index of hotel H1 (Harbor) is rebuilt: " +
                  core::findNoCase(folder, "callgoal.dbf")->filename().string() +
                  ": the index tag SALES_ID was added, but the index file's name could not be flushed to the disk "
                  "(input/output error): after a power cut the index may be without it.");
}

TEST_F(GoalIndex, UntickedBoxKeepsAnExistingTagAndMakesAMissingOne) {
    // With the option off, an existing tag is left untouched, so the file keeps its bytes. Once
    // the cdx is removed, the goals-only run must still create the tag.
    options.rebuildGoalIndex = false;
    const std::string before = core::readFile(cdx);
    gather(kAllCalls, "CallStats5", {"H1"});
    EXPECT_EQ(core::readFile(cdx), before);
    fs::remove(cdx);
    gather(kGoalsOnly, "CallStats4", {"H1"});
    EXPECT_TRUE(hasGoalTag(folder));
    // The xBase-only report rebuilds it whatever the box says.
    gather(kXbaseGoalsOnly, "CallStats3", {"H1"});
    // The xBase-only report rebuilds the tag even with the option off, so the file no longer
    // matches the bytes saved before.
    EXPECT_NE(core::readFile(*core::findNoCase(folder, "callgoal.cdx")), before);
}

}  // namespace
}  // namespace reports::calls::testing
