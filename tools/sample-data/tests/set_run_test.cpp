// A generated set of six hotels holds what the hotel lists and databases of a
// real company hold: an xBase folder of two hotels, a database of two, two
// hotels of one name, and the catalogue LogPath.va1. The reports run over it
// from either catalogue and split the shared folder's figures by hotel.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QSpinBox>
#include <filesystem>
#include <map>
#include <set>

#include "platform/core/c_locale.h"
#include "platform/core/clock.h"
#include "platform/workbook/workbook.h"
#include "platform/xbase/table.h"
#include "reports/annual/annual_routines.h"
#include "reports/frame/report_form.h"
#include "reports/frame/run/report_run.h"
#include "reports/frame/unit_state.h"
#include "reports/pace/pace_routines.h"
#include "session/my_globals.h"
#include "tools/sample-data/sample_set.h"

namespace {

namespace fs = std::filesystem;

// The one date behind the whole suite: the set is generated for it, the annual report asks for the
// year after it, and roomsInFolder counts nights of that same year, so report and table count the
// same nights.
const core::Date kToday = core::Date::fromYmd(2024, 6, 15);

// All tests share one generated set of six hotels, made once per suite; each test only reads it,
// except that the catalogue test moves LogPath.va1 out of the data folder and leaves it there.
class SetRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The guard keeps a second suite in the same process from making another QApplication;
        // argc and argv are static because QApplication holds on to them for as long as it lives.
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "sample_set_run_tests";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
            core::keepCNumbers();  // as the program does
        }
        // The process number keeps runs in parallel apart, and removing the folder first clears
        // what an earlier process of that number left, since generating into an existing target
        // throws.
        root_ = fs::temp_directory_path() / ("set_run_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        sample::SetOptions o;
        o.hotels = 6;
        o.scale = sample::Scale::fromRows(200);
        o.today = kToday;
        o.logPath = true;
        o.sqlTwins = true;
        o.threads = 2;
        set_ = sample::generateSet(root_ / "data", o);
        reports::registerPaceRoutines();
        reports::registerAnnualRoutines();
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }
    // Globals and the reports unit are reset before each test so that state left by one report run
    // cannot change the next one.
    void SetUp() override {
        MyGlobals::ResetAll();
        reports::reportsUnit().reset();
    }

    // The annual report's hotel rows: name and year rooms (column C).
    static std::vector<std::pair<std::string, double>> annualRooms(const std::vector<std::string>& hotels) {
        // Report "2" is run with the year spin set to the year after kToday; an empty hotel list
        // is how the tests ask for every hotel.
        reports::ReportRequest r;
        r.code = "2";
        r.hotels = hotels;
        r.dataFolder = (root_ / "data").string() + "/";
        r.options = [](reports::ReportForm& f) { f.spinEdit("RzSpinEditYear")->setValue(kToday.year() + 1); };
        const reports::ReportRun run = reports::runReport(r);
        // The message is only built when the expectation fails, so front() is never read on an
        // empty list.
        EXPECT_TRUE(run.errors.empty()) << run.errors.front();
        wb::Worksheet& s = run.sheet();
        std::vector<std::pair<std::string, double>> out;
        // Hotel rows begin at row 7 and end at the first "Totals-" row; only rows whose column B
        // reads "Rooms" are kept, e.g. "Name | Rooms | 1234" gives {"Name", 1234}, and row 400
        // bounds the scan if no totals row turns up.
        for (int row = 7; row < 400; ++row) {
            const std::string name = s.cells(row, 1).value().toString();
            if (name.rfind("Totals-", 0) == 0) break;
            if (s.cells(row, 2).value().toString() == "Rooms") out.emplace_back(name, s.cells(row, 3).value().toDouble());
        }
        return out;
    }

    // Net rooms of next year's definite and tentative nights in the folder's DAILYRM, by hotel.
    static std::map<std::string, int64_t> roomsInFolder(const fs::path& folder) {
        // Reads the folder's DAILYRM directly, giving the figures the report should arrive at for
        // each hotel in that folder.
        xbase::Table nights(folder.string(), "DAILYRM.DBF");
        nights.open();
        std::map<std::string, int64_t> out;
        for (nights.first(); !nights.eof(); nights.next()) {
            const std::string status = nights["STATUS"].asString();
            // Only nights of next year, not cancelled, with status D or T are counted; e.g. two
            // such H0001 records of 10 and 5 WASH_RMS give H0001 → 15.
            if (nights["TRANS_DATE"].asDate().year() != kToday.year() + 1 || nights["CANCEL"].asString() == "Y" ||
                (status != "D" && status != "T"))
                continue;
            out[nights["LOCCODE"].asString()] += nights["WASH_RMS"].asInteger();
        }
        return out;
    }

    // Static inline members let the static suite setup fill in what every test reads.
    static inline fs::path root_;
    static inline sample::SampleSet set_;
    core::FixedClock clock{kToday};
};

TEST_F(SetRun, HoldsSharedStorageAndTwoHotelsOfOneName) {
    std::map<fs::path, std::vector<std::string>> xbaseFolders, databases;
    std::map<std::string, int> names;
    for (const sample::SetHotel& h : set_.hotels) {
        ++names[h.info.name];
        if (h.dialect == schema::Dialect::Xbase) xbaseFolders[h.folder].push_back(h.info.code);
        databases[h.sqlFolder].push_back(h.info.code);
    }
    // Six hotels under five names means exactly one name is shared.
    EXPECT_EQ(names.size(), 5u);
    ASSERT_EQ(xbaseFolders.size(), 2u);
    // Each shared xBase folder's HOTELS2.DBF must hold one record per hotel placed in it.
    for (const auto& [folder, codes] : xbaseFolders) {
        xbase::Table hotels2(folder.string(), "HOTELS2.DBF");
        hotels2.open();
        EXPECT_EQ(hotels2.recordCount(), static_cast<int64_t>(codes.size())) << folder;
    }
    EXPECT_EQ(databases.size(), 4u);  // six hotels with twins: two databases hold two each
    EXPECT_TRUE(fs::exists(set_.dataFolder / "LogPath.va1"));
}

// From the catalogue LogPath.va1 and, without it, from the hotel list.
TEST_F(SetRun, ReportsSplitASharedFolderByHotelFromEitherCatalogue) {
    const sample::SetHotel* shared[2] = {nullptr, nullptr};
    // Every ordered pair of distinct xBase hotels with one folder records its first member;
    // shared[!!shared[0]] fills slot 0 first, then slot 1.
    for (const sample::SetHotel& h : set_.hotels)
        for (const sample::SetHotel& o : set_.hotels)
            if (&h != &o && h.dialect == schema::Dialect::Xbase && h.folder == o.folder) shared[!!shared[0]] = &h;
    ASSERT_TRUE(shared[0] && shared[1]);
    const std::map<std::string, int64_t> expected = roomsInFolder(shared[0]->folder);

    for (bool logPath : {true, false}) {
        SCOPED_TRACE(logPath ? "LogPath.va1" : "HOTELS.DBF");
        // The second pass runs without the catalogue file, so the reports must find the hotels
        // from the hotel list instead.
        if (!logPath) fs::rename(set_.dataFolder / "LogPath.va1", root_ / "LogPath.va1");
        for (const sample::SetHotel* h : shared) {
            const auto rows = annualRooms({h->info.code});
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].first, h->info.name);
            EXPECT_GT(rows[0].second, 0);
            // Each hotel's Rooms must equal its own share of the shared DAILYRM, not the folder's
            // total.
            EXPECT_EQ(rows[0].second, static_cast<double>(expected.at(h->info.code))) << h->info.code;
        }
        // Every hotel, the two of one name among them, has its row.
        const auto all = annualRooms({});
        std::map<std::string, int> rowsByName;
        // Counting rows per name, rather than collecting a set, checks that the two hotels of one
        // name give two rows.
        for (const auto& [name, rooms] : all) ++rowsByName[name];
        std::map<std::string, int> hotelsByName;
        for (const sample::SetHotel& h : set_.hotels) ++hotelsByName[h.info.name];
        EXPECT_EQ(rowsByName, hotelsByName);

        reports::ReportRequest pace;
        pace.code = "12";
        pace.dataFolder = (root_ / "data").string() + "/";
        pace.options = [](reports::ReportForm& f) {
            f.comboBox("ComboBox4")->setCurrentText("01");
            f.spinEdit("RzSpinEdit3")->setValue(kToday.year());
        };
        const reports::ReportRun run = reports::runReport(pace);
        EXPECT_TRUE(run.errors.empty()) << run.errors.front();
        std::map<std::string, int> blocks;
        // A hotel's block is counted each time its name stands in column A; the counts must match
        // the number of hotels bearing each name.
        for (int row = 1; row < 2000; ++row) {
            const std::string a = run.sheet().cells(row, 1).value().toString();
            if (hotelsByName.count(a)) ++blocks[a];
        }
        EXPECT_EQ(blocks, hotelsByName);
    }
}

}  // namespace
