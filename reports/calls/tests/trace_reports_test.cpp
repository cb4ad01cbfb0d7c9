// The three trace reports on hotels read through the middleware: the counting
// rules, null keys, status words, the order of lines and the typed trace code.

#include <gtest/gtest.h>

#include <functional>

#include "reports/calls/trace_details.h"
#include "reports/calls/trace_stats.h"
#include "reports/calls/tests/list_fixture.h"

namespace reports::calls::testing {
namespace {

using schema::Dialect;

// Tower, region "2", holds traces that test each counting rule: a null sales id, a null code, a
// code with an apostrophe, an unknown status "Q" and a date after the range. Zenith, region "10",
// has only a trace dated before the range and completed inside it.
class TraceReports : public ListsFixture {
protected:
    void SetUp() override {
        ListsFixture::SetUp();
        o.from = day(2024, 1, 1);
        o.to = day(2024, 3, 31);
        // A default Value stands in for a missing sales id or trace code.
        const core::Value null;
        addTables("T1", "Tower", "2", Dialect::Sql,
                  {{"MASTPER", {person("AB", "Ann", "Bell"), person("CD", "Carl", "Dunn")}},
                   {"TRACCODE", {traceCode("FU", "Follow up"), traceCode("SC", "Site check")}},
                   {"TRACES",
                    {trace("AB", "FU", day(2024, 1, 10), "C", day(2024, 1, 12)),  // closed and closed during
                     trace("AB", "FU", day(2024, 1, 11), "C"),                    // closed without a date: none
                     trace("AB", "FU", day(2024, 1, 12), "X", day(2024, 1, 15)),  // cancelled: closed during
                     trace("AB", "FU", day(2024, 1, 13), "O", day(2024, 2, 1)),   // open and closed during
                     trace("AB", "SC", day(2024, 2, 1), "O"),
                     trace("CD", "FU", day(2023, 12, 20), "C", day(2024, 1, 5)),  // completed in the range only
                     trace(null, "FU", day(2024, 3, 1), "O"), trace(null, "FU", day(2024, 3, 2), "O"),
                     trace("AB", null, day(2024, 3, 3), "Q"),
                     trace("AB", "F'U", day(2024, 3, 31), "O"),
                     trace("AB", "FU", day(2024, 4, 5), "O")}}});  // outside the range
        // Another region, written "10"; its hotel has no traces dated in the range.
        addTables("T2", "Zenith", "10", Dialect::Sql,
                  {{"MASTPER", {person("AB", "Ann", "Bell")}},
                   {"TRACCODE", {}},
                   {"TRACES", {trace("AB", "FU", day(2023, 11, 1), "C", day(2024, 2, 2))}}});
        unit.SelectedLocCodes = {"T1", "T2"};
    }
    // Joins hotel, sales id and sales person, then code and description when byCode is set, then
    // the three counts, e.g. "Tower|AB|Ann Bell|FU|Follow up|1|1|3".
    std::string countRow(int row, bool byCode) {
        std::string r = text(row, 1) + "|" + text(row, 3) + "|" + text(row, 4);
        if (byCode) r += "|" + text(row, 5) + "|" + text(row, 6);
        for (int c = 7; c <= 9; ++c) r += "|" + core::formatNumber(number(row, c));
        return r;
    }
    TraceOptions o;
};

// Ann Bell's FU traces: 01/10 is closed with a date, so closed is 1; 01/11 has no date; 01/12 is
// cancelled and counts in neither; 01/13 is open, so open is 1. Completions on 01/12, 01/15 and
// 02/01 give closed during 3. Carl Dunn's 2023 trace counts only as closed during.
TEST_F(TraceReports, CountsPerSalesPersonAndTraceCode) {
    runTraceStats(unit, o, app);
    EXPECT_EQ(text("A2"), "Trace Statistics Report");
    EXPECT_EQ(text("A3"), "Date Range: 01/01/24 - 03/31/24");
    EXPECT_EQ(text("A4"), "Trace Code: All Traces");
    EXPECT_EQ(rowTexts(4, 7, 9), "OPEN|CLOSED|CLOSED");
    EXPECT_EQ(rowTexts(5, 1, 9), "Hotel|||Sales Person|Code|Trace Description|TRACES|TRACES|DURING");
    // Ordered by hotel + sales person; one sales person's lines in the order they were made.
    const std::pair<int, std::string> rows[] = {
        {6, "Tower|AB|Ann Bell|FU|Follow up|1|1|3"},
        {7, "Tower|AB|Ann Bell|SC|Site check|1|0|0"},
        {8, "Tower|AB|Ann Bell|   |Unknown Trace Code|0|0|0"},
        {9, "Tower|AB|Ann Bell|F'U|Unknown Trace Code|1|0|0"},
        {10, "Tower|CD|Carl Dunn|FU|Follow up|0|0|1"},
        // Both traces without a sales id share one line.
        {11, "Tower|   |Unknown Salesperson|FU|Follow up|2|0|0"},
        // A blank row before the next hotel: no trace dated in the range, one completed.
        {13, "Zenith|AB|Ann Bell|FU|Unknown Trace Code|0|0|1"},
        {14, "Zenith| |No Traces| | |0|0|0"},
    };
    for (const auto& [row, expected] : rows) EXPECT_EQ(countRow(row, true), expected) << "row " << row;
    EXPECT_EQ(rowTexts(12, 1, 9), "||||||||");
    EXPECT_EQ(text(15, 1), "");
    EXPECT_FALSE(screen.hourglass());
    EXPECT_TRUE(screen.messages().empty());
}

// A third hotel with the same name and region as T1. Each list is built for T1 alone, then T3
// alone, and the two are joined. Picking T3 before T1 must give the same lines: the hotel code in
// the order key places T1's lines first, and it keeps the two hotels' "AB" apart.
TEST_F(TraceReports, HotelsOfOneNameKeepTheirOwnLinesTogether) {
    addTables("T3", "Tower", "2", Dialect::Sql,
              {{"MASTPER", {person("AB", "Ann", "Bell")}},
               {"TRACCODE", {traceCode("FU", "Follow up")}},
               {"TRACES", {trace("AB", "FU", day(2024, 1, 20), "O")}}});
    // Each list's lines: hotel code, sales id, trace code and the counts (or the account).
    const std::function<std::vector<std::string>()> lists[] = {
        [&] {
            std::vector<std::string> out;
            for (const TraceCountLine& l : gatherTraceCounts(unit, o, TraceLineKey::PersonAndCode))
                out.push_back(l.hotelCode + "|" + l.salesId + "|" + l.traceCode + "|" + std::to_string(l.open) + "|" +
                              std::to_string(l.closed) + "|" + std::to_string(l.closedDuring));
            return out;
        },
        [&] {
            std::vector<std::string> out;
            for (const TraceCountLine& l : gatherTraceCounts(unit, o, TraceLineKey::Person))
                out.push_back(l.hotelCode + "|" + l.salesId + "|" + std::to_string(l.open));
            return out;
        },
        [&] {
            std::vector<std::string> out;
            for (const TraceDetailLine& l : gatherTraceDetails(unit, o))
                out.push_back(l.hotelCode + "|" + l.salesId + "|" + l.traceCode + "|" + l.traceDate);
            return out;
        },
    };
    for (size_t i = 0; i < std::size(lists); ++i) {
        std::vector<std::string> alone;
        for (const char* code : {"T1", "T3"}) {
            unit.SelectedLocCodes = {code};
            const std::vector<std::string> own = lists[i]();
            alone.insert(alone.end(), own.begin(), own.end());
        }
        // Ann Bell of the second "Tower" follows all of the first's lines.
        unit.SelectedLocCodes = {"T3", "T1"};
        EXPECT_EQ(lists[i](), alone) << i;
    }
}

// Regions are compared as text, so "10" comes first. Ann Bell has one line over all codes: open 3
// from the 01/13 FU, the SC and the F'U; the "Q" trace adds nothing.
TEST_F(TraceReports, SummaryPerSalesPersonOrderedByRegionAsText) {
    runTraceStats2(unit, o, app);
    EXPECT_EQ(text("A2"), "Trace Statistics Report");
    EXPECT_EQ(rowTexts(5, 1, 9), "Hotel|||Sales Person|||TRACES|TRACES|DURING");
    // Region "10" sorts before region "2".
    const std::pair<int, std::string> rows[] = {
        {6, "Zenith|AB|Ann Bell|0|0|1"},
        {7, "Zenith| |No Traces|0|0|0"},
        {9, "Tower|AB|Ann Bell|3|1|3"},
        {10, "Tower|CD|Carl Dunn|0|0|1"},
        {11, "Tower|   |Unknown Salesperson|2|0|0"},
    };
    for (const auto& [row, expected] : rows) EXPECT_EQ(countRow(row, false), expected) << "row " << row;
    // The summary leaves the code and description columns empty.
    EXPECT_EQ(rowTexts(9, 5, 6), "|");
}

// A "C" trace is "Closed" even without a completion date. Only traces dated in the range make
// lines: Carl Dunn's and Zenith's earlier traces give none, so Zenith shows only its "No Traces"
// line after a blank row.
TEST_F(TraceReports, DetailLinesWithStatusWords) {
    runTraceDetails(unit, o, app);
    EXPECT_EQ(text("A2"), "Trace Detail Report");
    EXPECT_EQ(rowTexts(5, 1, 11),
              "Hotel||SID|Sales Person|Code|Trace Description|Account Name|Status|Trace Date|Comp Date|Comp By");
    const std::pair<int, std::string> rows[] = {
        {6, "Tower||AB|Ann Bell|FU|Follow up|Acme|Closed|01/10/24|01/12/24|"},
        {7, "Tower||AB|Ann Bell|FU|Follow up|Acme|Closed|01/11/24||"},
        {8, "Tower||AB|Ann Bell|FU|Follow up|Acme|CXL|01/12/24|01/15/24|"},
        {9, "Tower||AB|Ann Bell|FU|Follow up|Acme|Open|01/13/24|02/01/24|"},
        {10, "Tower||AB|Ann Bell|SC|Site check|Acme|Open|02/01/24||"},
        // An unexpected status leaves the status cell empty.
        {11, "Tower||AB|Ann Bell||Unknown Trace Code|Acme||03/03/24||"},
        {12, "Tower||AB|Ann Bell|F'U|Unknown Trace Code|Acme|Open|03/31/24||"},
        {13, "Tower|||Unknown Salesperson|FU|Follow up|Acme|Open|03/01/24||"},
        {14, "Tower|||Unknown Salesperson|FU|Follow up|Acme|Open|03/02/24||"},
        {16, "Zenith|| |No Traces| | | || | | "},
    };
    for (const auto& [row, expected] : rows) EXPECT_EQ(rowTexts(row, 1, 11), expected) << "row " << row;
}

// The apostrophe in "F'U" is matched as typed. It leaves only that trace for Tower, while Zenith
// falls to "No Traces".
TEST_F(TraceReports, ATypedTraceCodeRestrictsBothPasses) {
    o.traceCode = "F'U";
    runTraceDetails(unit, o, app);
    EXPECT_EQ(text("A4"), "Trace Code: F'U");
    EXPECT_EQ(rowTexts(6, 1, 8), "Tower||AB|Ann Bell|F'U|Unknown Trace Code|Acme|Open");
    EXPECT_EQ(text(8, 4), "No Traces");
    EXPECT_EQ(text(9, 1), "");

    // With "FU", Ann Bell keeps only her FU figures: open 1, closed 1 and closed during 3.
    o.traceCode = "FU";
    runTraceStats2(unit, o, app);
    EXPECT_EQ(text("A4"), "Trace Code: FU");
    EXPECT_EQ(countRow(9, false), "Tower|AB|Ann Bell|1|1|3");
}

// The match is exact: lower case, blank and unknown codes all give an empty word.
TEST(TraceStatusWord, KnownCodesOnly) {
    const std::pair<std::string, std::string> words[] = {
        {"O", "Open"}, {"C", "Closed"}, {"X", "CXL"}, {"o", ""}, {"Q", ""}, {"", ""}, {" ", ""}};
    for (const auto& [status, word] : words) EXPECT_EQ(traceStatusWord(status), word) << "'" << status << "'";
}

}  // namespace
}  // namespace reports::calls::testing
