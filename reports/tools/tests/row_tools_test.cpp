// The two tools that rewrite columns of existing rows: call-goal descriptions
// and the lost-business trim.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "platform/core/testing/file_call_faults.h"

#include "reports/tools/call_goal_descriptions.h"
#include "reports/tools/lost_business_check.h"
#include "reports/tools/tests/tool_fixture.h"

namespace reports::tools {
namespace {

using testing::ToolTest;
using Rows = std::vector<std::map<std::string, std::string>>;

// Every column but the named ones is the same in both snapshots, row by row.
void expectOnlyColumnsChanged(const Rows& before, const Rows& after, const std::set<std::string>& columns) {
    // The snapshots are compared by position, so both must list the same table's rows in the same
    // order; a size mismatch stops here before after[i] is indexed.
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i)
        for (const auto& [column, value] : before[i])
            if (!columns.count(column)) {
                // at() throws if the rewritten row lost a column, so a dropped column fails the
                // test rather than being skipped.
                EXPECT_EQ(after[i].at(column), value) << column << " of row " << i;
            }
}

// Adds nothing to ToolTest; the name only groups the tests below.
class RowTools : public ToolTest {};

TEST_F(RowTools, CallGoalsGetTheirTypesDescriptionExactlyAndNothingElseChanges) {
    const auto sql = codes(schema::Dialect::Sql);
    // An xBase hotel is ticked beside the two SQL hotels, but only the SQL hotels' CALLGOAL rows
    // are snapshotted and checked.
    select({codes(schema::Dialect::Xbase).front(), sql[0], sql[1]});
    std::map<std::string, Rows> before;
    for (const auto& c : sql) before[c] = rows(c, "CALLGOAL");

    DescribeCallGoals(run());
    for (const auto& c : sql) {
        std::map<std::string, std::string> described;
        // Maps each call type code to its description; emplace keeps the first description if a
        // code repeats.
        for (const auto& t : rows(c, "SALECODE")) described.emplace(t.at("SALE_CODE"), t.at("SALE_DESC"));
        const Rows after = rows(c, "CALLGOAL");
        expectOnlyColumnsChanged(before[c], after, {"SALE_DESC"});
        int unknown = 0;
        for (const auto& g : after) {
            auto it = described.find(g.at("SALE_CODE"));
            // A goal whose SALE_CODE has no exact key in the map must read kUnknownCallType; every
            // other goal must read its type's description.
            EXPECT_EQ(g.at("SALE_DESC"), it == described.end() ? kUnknownCallType : it->second) << g.at("SALE_CODE");
            // The comparison adds 1 for each unmatched goal and 0 otherwise.
            unknown += it == described.end();
        }
        EXPECT_GE(unknown, 2) << "XYZ and the lower-case 'app' are not call types";
    }
    // A second run must leave the rows exactly as the first run left them.
    const Rows once = rows(sql[0], "CALLGOAL");
    DescribeCallGoals(run());
    EXPECT_EQ(rows(sql[0], "CALLGOAL"), once);
    // With no empty or shared SGUID in these rows, the tool shows no notice.
    EXPECT_TRUE(screen.messages().empty());
}

TEST_F(RowTools, CallGoalsWithAnEmptyOrSharedKeyAreLeftAlone) {
    const std::string code = codes(schema::Dialect::Sql).front();
    auto db = database(code);
    // Row 3 is given the first row's SGUID, so rows 1 and 3 share a key; with row 2 blank, the
    // notice counts 2 + 1 = 3 rows.
    const std::string first = rows(code, "CALLGOAL").front().at("SGUID");
    // The XYZ goal keeps a key of its own, so its stale description must still be replaced.
    db->execute("update CALLGOAL set SALE_DESC = 'stale' where SALE_CODE = 'XYZ'");
    // Two spaces count as an empty key, so row 2 must keep 'stale'.
    db->execute("update CALLGOAL set SGUID = '  ', SALE_DESC = 'stale' where AUTOID = 2");
    db->execute("update CALLGOAL set SGUID = '" + first + "', SALE_DESC = 'stale' where AUTOID = 3");
    // Row 1 keeps its own SGUID, but row 3 now shares it, so row 1 is left alone as well.
    db->execute("update CALLGOAL set SALE_DESC = 'stale' where AUTOID = 1");
    select({code});
    DescribeCallGoals(run());
    for (const auto& g : rows(code, "CALLGOAL")) {
        const std::string id = g.at("AUTOID");
        const bool untouched = id == "1" || id == "2" || id == "3";
        // Rows 1 to 3 must still read 'stale'; every other row must have been rewritten.
        EXPECT_EQ(g.at("SALE_DESC") == "stale", untouched) << id;
    }
    // One notice per hotel, counting rows rather than keys.
    ASSERT_EQ(screen.messages().size(), 1u);
    EXPECT_EQ(screen.messages()[0],
              "3 rows of CALLGOAL in hotel " + code + " have an empty or shared SGUID and were left unchanged.");
}

// The notice of rows left alone speaks of one row as one.
TEST_F(RowTools, TheLeftAloneNoticeTakesTheNumberOfItsCount) {
    const std::string code = codes(schema::Dialect::Sql).front();
    select({code});
    // Each case pairs the row it blanks with the exact notice expected after that run.
    const struct {
        int autoid;
        std::string said;
    } cases[] = {
        {1, "1 row of CALLGOAL in hotel " + code + " has an empty or shared SGUID and was left unchanged."},
        {2, "2 rows of CALLGOAL in hotel " + code + " have an empty or shared SGUID and were left unchanged."},
    };
    for (const auto& c : cases) {  // each case adds a row to those before
        // Row 1 is blanked first, giving a count of 1 and the singular wording; row 2 then joins
        // it, giving 2 and the plural.
        database(code)->execute("update CALLGOAL set SGUID = '', SALE_DESC = 'stale' where AUTOID = " +
                                std::to_string(c.autoid));
        // Clearing the events keeps each run's notice apart from the one before.
        screen.events.clear();
        DescribeCallGoals(run());
        EXPECT_EQ(screen.messages(), std::vector<std::string>{c.said});
    }
}

TEST_F(RowTools, LostBusinessCodesAreTrimmedAndNothingElseChanges) {
    const std::string code = codes(schema::Dialect::Sql).front();
    auto db = database(code);
    // In SQL, || joins strings and char(9) is a tab, so row 1's code gets a leading blank and a
    // trailing tab and must come out as "LC".
    db->execute("update LOSTBUS set LOST_CODE = ' LC' || char(9) where AUTOID = 1");
    const Rows before = rows(code, "LOSTBUS");
    int padded = 0;
    for (const auto& r : before)
        for (const char* c : {"TRACE_CODE", "CALL_TYPE", "LOST_CODE"})
            padded += r.at(c) != trimControls(r.at(c));
    // Without at least two padded cells, the test could pass without the tool trimming anything.
    ASSERT_GE(padded, 2);

    select({code});
    TrimLostBusinessCodes(run());
    const Rows after = rows(code, "LOSTBUS");
    expectOnlyColumnsChanged(before, after, {"TRACE_CODE", "CALL_TYPE", "LOST_CODE"});
    for (size_t i = 0; i < after.size(); ++i)
        for (const char* c : {"TRACE_CODE", "CALL_TYPE", "LOST_CODE"})
            EXPECT_EQ(after[i].at(c), trimControls(before[i].at(c)));
    // after[0] is taken to be AUTOID 1, the row padded above.
    EXPECT_EQ(after[0].at("LOST_CODE"), "LC");
}

TEST_F(RowTools, ARefusedWriteLeavesTheHotelsTableAsItWas) {
    const auto sql = codes(schema::Dialect::Sql);
    // Every goal of the second hotel goes stale, so a partial rewrite there would show.
    database(sql[1])->execute("update CALLGOAL set SALE_DESC = 'stale'");
    // Both tables of the second hotel refuse updates, so each tool finishes the first hotel and
    // then fails at the second.
    refuseUpdates(sql[1], "LOSTBUS");
    refuseUpdates(sql[1], "CALLGOAL");
    select({sql[0], sql[1]});
    const Rows lost = rows(sql[1], "LOSTBUS"), goals = rows(sql[1], "CALLGOAL");

    EXPECT_THROW(TrimLostBusinessCodes(run()), std::exception);
    EXPECT_THROW(DescribeCallGoals(run()), std::exception);
    // The refused hotel's tables must match their snapshots whole, with no row of the failed
    // rewrite kept.
    EXPECT_EQ(rows(sql[1], "LOSTBUS"), lost);
    EXPECT_EQ(rows(sql[1], "CALLGOAL"), goals);
    for (const auto& g : rows(sql[0], "CALLGOAL")) EXPECT_NE(g.at("SALE_DESC"), "");  // the hotel before was done
}

// A hotel's database whose folder cannot be flushed once the rewrite's post
// is committed took it: each tool goes on over the other hotels and tells
// where it was saved without its flush, never that it failed there, so no one
// runs it there again; in process and over a query server alike.
TEST_F(RowTools, ARewriteSavedWhoseFlushFailedIsToldSavedAndMadeOnce) {
    // Where file calls cannot be faulted, the test returns early and checks nothing.
    if (!core::testing::withFileCallFaults()) return;
    const auto all = codes(schema::Dialect::Sql);
    const std::vector<std::string> sql{all[0], all[1]};
    // The second hotel is reached through a query server and the first in process, so both paths
    // meet the failed flush.
    reachOverServer(sql[1]);
    select(sql);
    const struct {
        const char* table;
        std::function<void()> tool;
        std::string said;  // each hotel's message, before its label
        std::string stale, column, fresh;
    } cases[] = {
        {"CALLGOAL", [&] { DescribeCallGoals(run()); }, "The call goals' descriptions of ", "'stale'", "SALE_DESC",
         ""},
        {"LOSTBUS", [&] { TrimLostBusinessCodes(run()); }, "The trimmed lost-business codes of ", "' LC' || char(9)",
         "LOST_CODE", "LC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        screen.events.clear();
        session = std::make_unique<HotelSession>();  // each tool's run has its own, as a form's has
        // Row 1 of each hotel is made stale again, so each tool has something to rewrite and
        // commit.
        for (const auto& code : sql)
            database(code)->execute(std::string("update ") + c.table + " set " + c.column + " = " + c.stale +
                                    " where AUTOID = 1");
        // Folder flushes under /databases/ fail until disarmed; the disarm comes before the first
        // ASSERT, so a failed check cannot leave the fault armed.
        core::testing::failFolderFlushes("/databases/");
        std::string thrown;
        try {
            c.tool();
        } catch (const std::exception& e) {
            thrown = e.what();
        }
        core::testing::disarmFileCalls();
        // The tool must not throw: the commit stands even though its flush failed.
        EXPECT_EQ(thrown, "");
        ASSERT_EQ(screen.messages().size(), 2u);
        for (size_t h = 0; h < sql.size(); ++h) {
            const std::string told = screen.messages()[h];
            // rfind(..., 0) == 0 checks that the message begins with the tool's words, then the
            // hotel code and " (".
            EXPECT_EQ(told.rfind(c.said + "hotel " + sql[h] + " (", 0), 0u) << told;
            EXPECT_NE(told.find(std::string(" are saved; the tool need not run again for it. The change to table ") +
                                c.table + " of database "),
                      std::string::npos) << told;
            EXPECT_NE(told.find(", but it could not be flushed to the disk (input/output error): after a power cut "
                                "it may be lost. Do not make it again."),
                      std::string::npos) << told;
            EXPECT_EQ(told.find("not saved"), std::string::npos) << told;
            const std::string now = rows(sql[h], c.table).front().at(c.column);
            // The new description is not fixed here, only that it left 'stale'; the lost-business
            // code must read exactly "LC".
            if (c.fresh.empty()) EXPECT_NE(now, "stale");
            else EXPECT_EQ(now, c.fresh);
        }
    }
}

TEST(TrimControls, BlanksAndControlCharactersAtBothEnds) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"   ", ""}, {" A ", "A"}, {"\t\r\nAB C\x01", "AB C"}, {"AB", "AB"}, {"\xC3\xA9 ", "\xC3\xA9"}};
    for (auto [in, out] : cases) EXPECT_EQ(trimControls(in), out) << in;
}

}  // namespace
}  // namespace reports::tools
