/*
 * Tests how opening a report form fills its hotel grid, hotel check list and call-type lists from
 * HOTELS.DBF, CALLCODE.DBF or LogPath.va1 written into the fixture's folder, and what ends up in
 * the unit's HotelList. Each session is driven through screen.user, which inspects the open form
 * and then presses Cancel. Expectations inside the callback see the form while it is open; those
 * after it see what the session left behind. The headless screen's errors and messages show how
 * missing, damaged or odd input is reported.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/core/files.h"

#include "reports/frame/catalogue.h"
#include "reports/frame/check_list.h"
#include "reports/frame/hotel_grid.h"
#include "reports/frame/openers.h"
#include "reports/frame/report_form.h"
#include "reports/frame/tests/form_fixture.h"
#include "reports/frame/tests/local_files.h"

namespace reports {
namespace {

using testing::Row;

class Catalogue : public testing::FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        // CALLCODE.DBF is written in each test's set-up, so every session lists three call types
        // unless a test removes the file.
        useStoredTables();
        testing::writeCallCodeDbf(folder_, {{{"SALE_CODE", "A"}, {"SALE_DESC", "Appointment"}},
                                            {{"SALE_CODE", "PH"}, {"SALE_DESC", "Phone - Cold"}},
                                            {{"SALE_CODE", "SIT"}, {"SALE_DESC", "Site Visit"}}});
    }

    // A HOTELS.DBF row with every column the catalogue reads. Values are derived from the code, so
    // each hotel's alias, path, database and owner differ.
    static Row hotel(const std::string& code, const std::string& region, const std::string& order,
                     const std::string& name) {
        return {{"LOCCODE", code}, {"REGION", region}, {"ORDER", order}, {"LOCNAME", name},
                {"ALIASNAME", "Alias " + code}, {"DATAPATH", "/data/" + code + "/"}, {"DATATYPE", "ADS"},
                {"ALIASPATH", "ap"}, {"CONNTYPE", "Local"}, {"IP", "10.1.1.1"}, {"PORT", "80"},
                {"TRANSPORT", "STANDARD"}, {"DATABASE", "db" + code}, {"MISC2", "Owner " + code}};
    }

    // Runs a session of the code and lets `look` see the form as the user would.
    void session(const std::string& code, const std::function<void(ReportForm&)>& look, bool second = false) {
        screen.user = [&](ReportForm& f) {
            look(f);
            // Cancel ends the session without any report routine being run.
            f.pressCancel();
        };
        // `second` opens the second report form, whose hotel list lives in reports2Unit.
        if (second) OpenReport2Form(code);
        else OpenReportForm(code);
    }

    static std::vector<std::string> gridCodes(ReportForm& f) {
        std::vector<std::string> codes;
        for (int i = 0; i < f.hotelGrid().hotelCount(); ++i) codes.push_back(f.hotelGrid().locCode(i));
        return codes;
    }
};

// The grid sorts by REGION, then ORDER: ATL (1,1), BOS (1,2), CHI (2,1). CHI is written first, so
// the file order does not decide the result.
TEST_F(Catalogue, HotelsDbfFillsGridHotelListAndLinesInRegionOrder) {
    testing::writeHotelsDbf(folder_, {hotel("CHI", "2", "1", "Chicago Loop"), hotel("BOS", "1", "2", "Boston Harbor"),
                                      hotel("ATL", "1", "1", "Atlanta Midtown Hotel And Conference Center")});
    session("1", [](ReportForm& f) {
        EXPECT_EQ(gridCodes(f), (std::vector<std::string>{"ATL", "BOS", "CHI"}));
        EXPECT_EQ(f.hotelGrid().hotelName(1), "Alias BOS");  // the grid shows the alias name
        ASSERT_EQ(f.hotelCheckList().lineCount(), 3);
        // A line is code, region, "--", the name padded to 35 characters, then " - " and MISC2.
        // "Boston Harbor" is 13 characters plus 22 spaces; the 43-character Atlanta name is kept
        // whole.
        EXPECT_EQ(f.hotelCheckList().line(1), "BOS-1--Boston Harbor" + std::string(22, ' ') + " - Owner BOS");
        EXPECT_EQ(f.hotelCheckList().line(0), "ATL-1--Atlanta Midtown Hotel And Conference Center - Owner ATL");
        for (const char* list : {"RzCheckList2", "RzCheckList3"}) {
            EXPECT_EQ(f.checkList(list)->lines(),
                      (std::vector<std::string>{"A  -Appointment", "PH -Phone - Cold", "SIT-Site Visit"}));
            for (int i = 0; i < 3; ++i) EXPECT_TRUE(f.checkList(list)->isChecked(i));
        }
    });
    const auto& list = reportsUnit().HotelList;
    ASSERT_EQ(list.size(), 3u);
    // The entry takes LOCNAME, not the alias, as its name; region and order come as text ("1",
    // "2"); MISC2 does not appear in it.
    const THotelEntry expected{{"BOS", "Boston Harbor", "/data/BOS/", " ", "1", "2", "ADS", "ap", "Alias BOS", "Local",
                                "10.1.1.1", "80", "STANDARD", "dbBOS"}};
    EXPECT_EQ(list[1], expected);
    EXPECT_TRUE(screen.errors().empty());
}

// Only code 13 sorts by LOCNAME: "Alpha Inn" (ZZZ) comes before "Zeta Inn" (AAA). Code 12 and the
// second form's code 1 keep region order.
TEST_F(Catalogue, LocnameOrderForCode13Only) {
    testing::writeHotelsDbf(folder_, {hotel("AAA", "1", "1", "Zeta Inn"), hotel("ZZZ", "2", "1", "Alpha Inn")});
    session("13", [](ReportForm& f) { EXPECT_EQ(gridCodes(f), (std::vector<std::string>{"ZZZ", "AAA"})); });
    session("12", [](ReportForm& f) { EXPECT_EQ(gridCodes(f), (std::vector<std::string>{"AAA", "ZZZ"})); });
    session("1", [](ReportForm& f) { EXPECT_EQ(gridCodes(f), (std::vector<std::string>{"AAA", "ZZZ"})); }, true);
}

// LogPath rows keep their file order. REGION_NO 3 becomes the text "3", SORTORDER gives the order,
// and the dialect is "VA1" with an empty data path. MIA's LOCALDATABASE switches it to "ADS" with
// that folder as its data path.
TEST_F(Catalogue, LogPathWinsAndGivesTheDialectFromTheLocalFolder) {
    testing::writeLogPath(folder_, {{{"DATABASE", "NYC"}, {"ALIASNAME", "New York"}, {"REGION_NO", 3},
                                     {"MANAGEMENTCO", "Mgmt Co"}, {"REGION_NAME", "East"}, {"FRANCHISENAME", "Fr"},
                                     {"BRAND", "Br"}, {"OWNER", "Ow"}, {"SORTORDER", "01"}, {"ALIASPATH", "c:\\db"},
                                     {"CONNECTIONTYPE", "Remote"}, {"IP", "10.0.0.9"}, {"PORT", 3000},
                                     {"TRANSPORT", "HTTP"}},
                                    {{"DATABASE", "MIA"}, {"ALIASNAME", "Miami"}, {"REGION_NO", 4},
                                     {"LOCALDATABASE", "/xbase/mia/"}}});
    session("1", [](ReportForm& f) {
        EXPECT_EQ(gridCodes(f), (std::vector<std::string>{"NYC", "MIA"}));
        // With LogPath the hotel check list stays empty, while the grid's table carries LogPath's
        // columns such as MANAGEMENTCO and OWNER.
        EXPECT_EQ(f.hotelCheckList().lineCount(), 0);
        const ds::MemTable& t = f.hotelGrid().table();
        const auto& first = t.rows()[0];
        EXPECT_EQ(first[size_t(t.fieldIndex("MANAGEMENTCO"))].toString(), "Mgmt Co");
        EXPECT_EQ(first[size_t(t.fieldIndex("REGION_NO"))].toInt(), 3);
        EXPECT_EQ(first[size_t(t.fieldIndex("OWNER"))].toString(), "Ow");
    });
    const auto& list = reportsUnit().HotelList;
    ASSERT_EQ(list.size(), 2u);
    const THotelEntry nyc{{"NYC", "New York", "", " ", "3", "01", "VA1", "c:\\db", "New York", "Remote", "10.0.0.9",
                           "3000", "HTTP", "NYC"}};
    EXPECT_EQ(list[0], nyc);
    EXPECT_EQ(list[1].dialect(), "ADS");
    EXPECT_EQ(list[1].dataPath(), "/xbase/mia/");
    // No HOTELS.DBF is needed beside LogPath.va1.
    EXPECT_TRUE(screen.errors().empty());
}

// A non-numeric region brings one message naming the hotel's code, and the hotel stays in both the
// grid and the list.
TEST_F(Catalogue, BadRegionIsReportedAndTheHotelKept) {
    testing::writeHotelsDbf(folder_, {hotel("BOS", "1", "1", "Boston"), hotel("XXX", "X", "1", "Nowhere"),
                                      hotel("CHI", "2", "1", "Chicago")});
    session("1", [](ReportForm& f) { EXPECT_EQ(f.hotelGrid().hotelCount(), 3); });
    EXPECT_EQ(reportsUnit().HotelList.size(), 3u);
    ASSERT_EQ(screen.messages().size(), 1u);
    EXPECT_NE(screen.messages()[0].find("XXX"), std::string::npos);
}

// Without CALLCODE.DBF there is one error mentioning "call types" and the grid still fills. With
// HOTELS.DBF also removed, the second session reports two errors.
TEST_F(Catalogue, MissingTablesAreReportedAndTheRestStillFills) {
    std::filesystem::remove(folder_ / "CALLCODE.DBF");
    testing::writeHotelsDbf(folder_, {hotel("BOS", "1", "1", "Boston")});
    session("1", [](ReportForm& f) {
        EXPECT_EQ(f.hotelGrid().hotelCount(), 1);
        EXPECT_EQ(f.checkList("RzCheckList2")->lineCount(), 0);
    });
    ASSERT_EQ(screen.errors().size(), 1u);
    EXPECT_NE(screen.errors()[0].find("call types"), std::string::npos);

    screen.clear();
    std::filesystem::remove(folder_ / "HOTELS.DBF");
    session("1", [](ReportForm& f) { EXPECT_EQ(f.hotelGrid().hotelCount(), 0); });
    EXPECT_EQ(screen.errors().size(), 2u);
}

// The index hotels.cdx is damaged in two ways: cut to 100 bytes, or every byte overwritten with
// 0xff. Each must give one error naming the index path and the menu item, no fault, an empty grid
// and the call types still listed.
TEST_F(Catalogue, ADamagedIndexIsAPlainMessageNamingItAndTheToolThatMendsIt) {
    const std::pair<const char*, std::function<void(const std::filesystem::path&)>> damages[] = {
        {"cut short", [](const std::filesystem::path& cdx) { std::filesystem::resize_file(cdx, 100); }},
        {"overwritten", [](const std::filesystem::path& cdx) {
             std::fstream f(cdx, std::ios::in | std::ios::out | std::ios::binary);
             const std::string junk(std::filesystem::file_size(cdx), '\xff');
             f.write(junk.data(), std::streamsize(junk.size()));
         }},
    };
    for (const auto& [what, damage] : damages) {
        SCOPED_TRACE(what);
        screen.clear();
        testing::writeHotelsDbf(folder_, {hotel("BOS", "1", "1", "Boston")});
        // resolveNoCase finds the index whatever letter case the writer gave its file name.
        const std::filesystem::path cdx = core::resolveNoCase(folder_, "hotels.cdx");
        ASSERT_TRUE(std::filesystem::exists(cdx));
        damage(cdx);
        session("1", [](ReportForm& f) {
            EXPECT_EQ(f.hotelGrid().hotelCount(), 0);
            EXPECT_EQ(f.checkList("RzCheckList2")->lineCount(), 3);  // the rest of the form still fills
        });
        // gtest evaluates the streamed front() only when the expectation fails, which is exactly
        // when faults is not empty.
        EXPECT_TRUE(screen.faults().empty()) << screen.faults().front();
        ASSERT_EQ(screen.errors().size(), 1u);
        for (const std::string& part : {cdx.string(), std::string("Run Tools \u203a Index Files")})
            EXPECT_NE(screen.errors()[0].find(part), std::string::npos) << screen.errors()[0];
        // Both files are removed so the next damage starts from a freshly written table and index.
        std::filesystem::remove(folder_ / "HOTELS.DBF");
        std::filesystem::remove(cdx);
    }
}

// An 11-character code is cut to 5 characters in the second form's code-4 grid and to 10 in the
// first form's grid, and a 40-character alias is cut to 25. The hotel list keeps the full code.
TEST_F(Catalogue, LongCodesAreCutInTheGridButKeptInTheHotelList) {
    testing::writeLogPath(folder_, {{{"DATABASE", "LONGCODE01X"}, {"ALIASNAME", std::string(40, 'N')}}});
    session("4", [](ReportForm& f) { EXPECT_EQ(f.hotelGrid().locCode(0), "LONGC"); }, true);
    EXPECT_EQ(reports2Unit().HotelList.at(0).code(), "LONGCODE01X");
    session("1", [](ReportForm& f) {
        EXPECT_EQ(f.hotelGrid().locCode(0), "LONGCODE01");
        EXPECT_EQ(f.hotelGrid().hotelName(0), std::string(25, 'N'));
    });
}

// callTypeLine pads the code to three characters before the dash, and longer codes are not padded.
// Splitting happens at the first dash with the padding dropped, so the code "P-1" comes back as
// "P" with the description "1-Cut".
TEST(CallTypeLines, SplitAtTheFirstDash) {
    struct Case {
        std::string code, description, line, collectedCode, collectedDescription;
    };
    const Case cases[] = {
        {"A", "Appointment", "A  -Appointment", "A", "Appointment"},
        {"PH", "Phone - Cold", "PH -Phone - Cold", "PH", "Phone - Cold"},
        {"SIT", "Site", "SIT-Site", "SIT", "Site"},
        {"LONG", "X", "LONG-X", "LONG", "X"},
        {"P-1", "Cut", "P-1-Cut", "P", "1-Cut"},
        {"Z", "", "Z  -", "Z", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(callTypeLine(c.code, c.description), c.line);
        std::string code, description;
        splitCallTypeLine(c.line, code, description);
        EXPECT_EQ(code, c.collectedCode) << c.line;
        EXPECT_EQ(description, c.collectedDescription) << c.line;
    }
}

}  // namespace
}  // namespace reports
