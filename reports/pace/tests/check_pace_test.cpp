// The snapshot tool on small hotel databases: what each table receives, once
// per code and month, all of a hotel or nothing.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include "platform/core/files.h"
#include "platform/core/testing/file_call_faults.h"
#include "platform/sql/database.h"
#include "platform/sql/query_server.h"
#include "reports/frame/schema/positions.h"
#include "reports/frame/hotel_entry.h"
#include "reports/frame/openers.h"
#include "reports/frame/report_form.h"
#include "reports/pace/room_pace.h"
#include "reports/pace/tests/pace_snapshot_fixture.h"
#include "session/my_globals.h"
#include "tools/sample-data/sample_set.h"

namespace reports::pace {
namespace {

using schema::BookingStatus;
using schema::PaceMeasure;
using testing::catering;
using testing::day;
using testing::roomNight;
using testing::SnapshotDatabase;
// All positions are taken for the SQL dialect.
constexpr schema::Dialect kSql = schema::Dialect::Sql;

class CheckPaceTool : public testing::SnapshotTest {};

// These give the column, within a stored PACERMS or PACERMS2 row, of a status, pace month and
// measure.
int rmsAt(BookingStatus s, int month, PaceMeasure x) { return schema::paceRmsPosition(kSql, s, month, x); }
int rms2At(int month, PaceMeasure x) { return schema::paceRms2Position(kSql, month, x); }

TEST_F(CheckPaceTool, WritesTheMonthsSnapshotWithFiguresAtTheirPositions) {
    SnapshotDatabase db;
    db.codes = {"H1"};
    // Months count from the snapshot month, March 2009. So 2009-03-31 is month 1, 2011-02-28 is
    // month 24, 2011-03-01 is month 25 and 2014-02-28 is month 60.
    db.nights = {roomNight("H1", day(2009, 3, 31), "D", 10, 1000), roomNight("H1", day(2011, 2, 28), "P", 4, 400),
                 roomNight("H1", day(2011, 3, 1), "D", 6, 60), roomNight("H1", day(2014, 2, 28), "T", 6, 600),
                 roomNight("H1", day(2014, 3, 1), "T", 50, 50), roomNight("H1", day(2009, 2, 28), "D", 50, 50)};
    auto lastFb = catering("H1", day(2011, 2, 28), "P", "B", 0);
    // The catering row has amount 0, so its 77 of other revenue stands alone, read back at
    // position 125 of the last PACEFB row.
    lastFb["OTHER_REV"] = 77.0;
    db.catering = {catering("H1", day(2009, 3, 1), "D", "C", 100), lastFb};
    addDatabase("A", db);

    const SnapshotsWritten w = runTool({"H1"});
    EXPECT_EQ(w.paceRms, 2);
    EXPECT_EQ(w.paceRms2, 12);
    EXPECT_EQ(w.paceFb, 6);

    const auto rms = stored("A", "PACERMS");
    ASSERT_EQ(rms.size(), 2u);
    EXPECT_EQ(rms[0][0].toString().size(), 38u);  // a braced GUID
    EXPECT_EQ(rms[0][2].toString(), "03");
    EXPECT_EQ(rms[0][3].toString(), "2009");
    // The snapshot is dated 2009-03-15, inside its stored month 03 of 2009.
    EXPECT_EQ(rms[0][4].toDate(), day(2009, 3, 15));
    EXPECT_EQ(rms[0][5].toString(), "GROSS");
    EXPECT_EQ(rms[1][5].toString(), "NET");
    EXPECT_EQ(rmsAt(BookingStatus::Definite, 1, PaceMeasure::Rooms), 6);
    EXPECT_EQ(rms[0][6].toInt(), 10);
    EXPECT_EQ(rms[0][7].toDouble(), 1000);
    EXPECT_EQ(rms[0][8].toDouble(), 100);
    EXPECT_EQ(rms[1][6].toInt(), 5);
    // Position 221 is month 24's prospect rate. The 100 there equals 400 / 4, just as the 100 at
    // column 8 equals 1000 / 10 for the definites of month 1.
    EXPECT_EQ(rmsAt(BookingStatus::Prospect, 24, PaceMeasure::Rate), 221);
    EXPECT_EQ(rms[0][221].toDouble(), 100);
    EXPECT_EQ(rms[0][rmsAt(BookingStatus::Prospect, 24, PaceMeasure::Rooms)].toInt(), 4);

    const auto rms2 = stored("A", "PACERMS2");
    ASSERT_EQ(rms2.size(), 12u);
    EXPECT_EQ(rms2[0][8].toInt(), 10);                                     // gross definites, month 1
    EXPECT_EQ(rms2[0][rms2At(25, PaceMeasure::Rooms)].toInt(), 6);         // beyond PACERMS's 24 months
    EXPECT_EQ(rms2[1][rms2At(60, PaceMeasure::Rooms)].toInt(), 6);         // gross tentatives, month 60
    EXPECT_EQ(rms2[1][187].toDouble(), 100);
    EXPECT_EQ(rms2[4][rms2At(60, PaceMeasure::Rooms)].toInt(), 3);         // net tentatives
    EXPECT_EQ(rms2[6][5].toString() + rms2[6][6].toString() + rms2[6][7].toString(), "GROSSDEFINITEY");

    const auto fb = stored("A", "PACEFB");
    ASSERT_EQ(fb.size(), 6u);
    EXPECT_EQ(fb[0][6].toInt(), 100);  // type "C", definites, month 1 food
    EXPECT_EQ(schema::paceFbPosition(kSql, 24, schema::CateringRevenue::Other), 125);
    EXPECT_EQ(fb[5][125].toInt(), 77);  // type "B", prospects, month 24 other
}

TEST_F(CheckPaceTool, GroupExclusionFollowsTheSystemSetting) {
    struct Case {
        const char* code;
        std::optional<std::string> excludeCon;
        int rooms;  // definites of month 1, PACERMS and PACERMS2 alike
    };
    // Each night is for 20 March 2009, month 1. With Y the month holds 10: the 1 room of the
    // type-C event and the 100 rooms of an event with no group row both stay out. With N or no
    // setting, all 111 count.
    const std::vector<Case> cases = {{"ON", "Y", 10}, {"OFF", "N", 111}, {"NONE", std::nullopt, 111}};
    for (const auto& c : cases) {
        SnapshotDatabase db;
        db.codes = {c.code};
        db.excludeCon = c.excludeCon;
        db.groups = {{{"EVENT_NO", "EC"}, {"GRP_TYPE", "C"}}, {{"EVENT_NO", "EB"}, {"GRP_TYPE", "B"}}};
        db.nights = {roomNight(c.code, day(2009, 3, 20), "D", 1, 10, "EC"),
                     roomNight(c.code, day(2009, 3, 20), "D", 10, 10, "EB"),
                     roomNight(c.code, day(2009, 3, 20), "D", 100, 10, "GONE")};
        db.catering = {catering(c.code, day(2009, 3, 20), "D", "C", 7)};
        addDatabase(c.code, db);
    }
    runTool({"ON", "OFF", "NONE"});
    for (const auto& c : cases) {
        EXPECT_EQ(stored(c.code, "PACERMS")[0][6].toInt(), c.rooms) << c.code;
        EXPECT_EQ(stored(c.code, "PACERMS2")[0][8].toInt(), c.rooms) << c.code;
        EXPECT_EQ(stored(c.code, "PACEFB")[0][6].toInt(), 7) << c.code;  // catering looks up no group
    }
}

TEST_F(CheckPaceTool, EveryCodeOfTheDatabaseOnceAMonth) {
    SnapshotDatabase db;
    db.codes = {"H1", "H2", "Q'3", ""};  // a blank code takes nothing
    for (int i = 0; i < 3; ++i) {
        // The quote in Q'3 has to get through the SQL writes, since its rows are checked like the
        // others.
        const std::string code = db.codes[static_cast<size_t>(i)];
        // Hotel i gets i + 1 rooms and i + 1 of catering, so each stored figure shows which code
        // it belongs to.
        db.nights.push_back(roomNight(code, day(2009, 4, 1), "D", i + 1, 100));
        db.catering.push_back(catering(code, day(2009, 4, 1), "D", "B", i + 1));
    }
    db.nights.push_back(roomNight("", day(2009, 4, 1), "D", 50, 100));
    addDatabase("A", db);

    // Ticking H2 alone still writes every code of database A.
    runTool({"H2"});  // one of its hotels ticked
    // Three real codes give 3 × 2, 3 × 12 and 3 × 6 rows, so the blank code wrote none.
    EXPECT_EQ(stored("A", "PACERMS").size(), 6u);
    EXPECT_EQ(stored("A", "PACERMS2").size(), 36u);
    EXPECT_EQ(stored("A", "PACEFB").size(), 18u);
    for (int i = 0; i < 3; ++i) {
        const std::string code = db.codes[static_cast<size_t>(i)];
        // 1 April 2009 is pace month 2, so each figure is read at month 2's position. The PACEFB
        // check uses the fourth of each code's rows.
        EXPECT_EQ(storedFor("A", "PACERMS", code).at(0)[rmsAt(BookingStatus::Definite, 2, PaceMeasure::Rooms)].toInt(),
                  i + 1)
            << code;
        EXPECT_EQ(storedFor("A", "PACERMS2", code).at(0)[rms2At(2, PaceMeasure::Rooms)].toInt(), i + 1) << code;
        EXPECT_EQ(storedFor("A", "PACEFB", code).at(3)[schema::paceFbPosition(kSql, 2, schema::CateringRevenue::Food)]
                      .toInt(),
                  i + 1)
            << code;
    }

    // A second run in the same month, with more hotels ticked, writes nothing and leaves the row
    // counts as they were.
    const SnapshotsWritten again = runTool({"H1", "H2"});
    EXPECT_EQ(again.paceRms + again.paceRms2 + again.paceFb, 0);
    EXPECT_EQ(stored("A", "PACERMS").size(), 6u);
    EXPECT_EQ(stored("A", "PACEFB").size(), 18u);
}

TEST_F(CheckPaceTool, ACodeWithOnlyItsRoomsSnapshotGetsTheOtherTwo) {
    SnapshotDatabase db;
    db.codes = {"H1", "H2"};
    // H1 already has a March 2009 rooms row, while H2 has only a February one.
    const testing::Row done = {{"SGUID", "{OLD}"}, {"LOCCODE", "H1"}, {"MONTH", "03"}, {"YEAR", "2009"}};
    const testing::Row lastMonth = {{"SGUID", "{FEB}"}, {"LOCCODE", "H2"}, {"MONTH", "02"}, {"YEAR", "2009"}};
    db.snapshots["PACERMS"] = {done, lastMonth};
    db.nights = {roomNight("H1", day(2009, 3, 20), "D", 8, 80)};
    addDatabase("A", db);

    const SnapshotsWritten w = runTool({"H1"});
    EXPECT_EQ(w.paceRms, 2);  // H2 only: its February row is another month's
    // H1 keeps its one old PACERMS row yet gets the full PACERMS2 and PACEFB sets, with its 8
    // rooms counted.
    EXPECT_EQ(storedFor("A", "PACERMS", "H1").size(), 1u);
    EXPECT_EQ(storedFor("A", "PACERMS2", "H1").size(), 12u);
    EXPECT_EQ(storedFor("A", "PACEFB", "H1").size(), 6u);
    EXPECT_EQ(storedFor("A", "PACERMS2", "H1")[0][8].toInt(), 8);
}

TEST_F(CheckPaceTool, ARefusedPostLeavesTheHotelAsItWasAndTheNextRunWritesAll) {
    SnapshotDatabase db;
    db.codes = {"H1", "H2"};
    db.nights = {roomNight("H1", day(2009, 3, 20), "D", 8, 80)};
    addDatabase("A", db);
    refuseInserts("A", "PACEFB");  // the last table of the post
    try {
        runTool({"H1"});
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // The error has to name the hotel and say that none of it was written.
        EXPECT_NE(std::string(e.what()).find("hotel H1"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Nothing of this hotel"), std::string::npos) << e.what();
    }
    // PACEFB is written last, so empty PACERMS and PACERMS2 show that the whole post of the hotel
    // was undone.
    EXPECT_TRUE(stored("A", "PACERMS").empty());
    EXPECT_TRUE(stored("A", "PACERMS2").empty());

    allowInserts("A", "PACEFB");
    const SnapshotsWritten w = runTool({"H1"});
    // The rerun writes both hotels in full: 2 × (2 + 12 + 6) = 40 rows.
    EXPECT_EQ(w.paceRms + w.paceRms2 + w.paceFb, 2 * (2 + 12 + 6));
}

// A hotel's database whose folder cannot be flushed once the snapshot's post
// is committed took it: told written, with what a power cut may do, never
// "Nothing of this hotel's snapshot was written", and a run again writes none twice.
TEST_F(CheckPaceTool, ASnapshotSavedWhoseFlushFailedIsToldWrittenAndMadeOnce) {
    // When withFileCallFaults() is false, the test returns at once.
    if (!core::testing::withFileCallFaults()) return;
    SnapshotDatabase db;
    db.codes = {"H1"};
    db.nights = {roomNight("H1", day(2009, 3, 20), "D", 8, 80)};
    addDatabase("A", db);
    // Every folder flush under /databases/ fails from here until disarmFileCalls.
    core::testing::failFolderFlushes("/databases/");
    std::string thrown;
    SnapshotsWritten w;
    try {
        w = runTool({"H1"});
    } catch (const std::exception& e) {
        thrown = e.what();
    }
    // Faults are disarmed before the rerun, so the second run meets no injected fault.
    core::testing::disarmFileCalls();
    EXPECT_EQ(thrown, "");
    EXPECT_EQ(w.paceRms + w.paceRms2 + w.paceFb, 2 + 12 + 6);
    // Exactly one message reaches the screen: the one saying the snapshot is written but not
    // flushed.
    ASSERT_EQ(screen.messages().size(), 1u);
    const std::string told = screen.messages()[0];
    EXPECT_EQ(told.rfind("The pace snapshot of hotel H1 (", 0), 0u) << told;
    EXPECT_NE(told.find(" is written; Check Pace need not run again for it. The change to database "),
              std::string::npos) << told;
    EXPECT_NE(told.find(", but it could not be flushed to the disk (input/output error): after a power cut it may be "
                        "lost. Do not make it again."),
              std::string::npos) << told;
    // The rerun finds this month's snapshot and writes nothing, so PACERMS still holds the first
    // run's 2 rows.
    const SnapshotsWritten again = runTool({"H1"});
    EXPECT_EQ(again.paceRms + again.paceRms2 + again.paceFb, 0);
    EXPECT_EQ(stored("A", "PACERMS").size(), 2u);
}

TEST_F(CheckPaceTool, AnEmptyGuidStopsTheHotelBeforeAnythingIsSent) {
    SnapshotDatabase db;
    db.codes = {"H1", "H2"};
    addDatabase("A", db);
    int made = 0;
    // The empty GUID has to stop the run before any table is written, which is why both PACERMS
    // and PACEFB stay empty.
    newGuid = [&] { return ++made == 30 ? std::string() : "{K" + std::to_string(made) + "}"; };  // in H2's rows
    EXPECT_THROW(runTool({"H1"}), std::runtime_error);
    EXPECT_TRUE(stored("A", "PACERMS").empty());
    EXPECT_TRUE(stored("A", "PACEFB").empty());
}

TEST_F(CheckPaceTool, OnlyVa1HotelsAreWritten) {
    SnapshotDatabase db;
    db.codes = {"X1"};
    db.nights = {roomNight("X1", day(2009, 3, 20), "D", 8, 80)};
    // The database is added with dialect ADS, so its hotel is passed over with no rows and no
    // message.
    addDatabase("A", db, "ADS");
    const SnapshotsWritten w = runTool({"X1"});
    EXPECT_EQ(w.paceRms + w.paceRms2 + w.paceFb, 0);
    EXPECT_TRUE(stored("A", "PACERMS").empty());
    EXPECT_TRUE(screen.messages().empty());
}

TEST_F(CheckPaceTool, RunsOverTheTcpTransport) {
    SnapshotDatabase db;
    db.codes = {"R1"};
    db.nights = {roomNight("R1", day(2009, 3, 20), "D", 8, 80)};
    addDatabase("A", db);
    sql::QueryServerOptions opts;
    opts.root = root / "databases";
    // Port 0 lets the server choose a free port, which is read back with port() for the hotel
    // entry.
    opts.port = 0;
    sql::QueryServer server(opts);
    server.start();
    // The last hotel entry is switched to a remote connection on that port with no alias path, so
    // the tool has to reach it over TCP.
    unit.HotelList.back()[kHotelConnectionType] = "Remote";
    unit.HotelList.back()[kHotelPort] = std::to_string(server.port());
    unit.HotelList.back()[kHotelAliasPath] = "";

    runTool({"R1"});
    EXPECT_TRUE(session->onTcp());
    EXPECT_EQ(stored("A", "PACERMS")[0][6].toInt(), 8);
    EXPECT_EQ(stored("A", "PACERMS2").size(), 12u);
    server.stop();
}

TEST_F(CheckPaceTool, TheRoomsPaceReportReadsTheSnapshotBackAsLastYear) {
    SnapshotDatabase db;
    db.codes = {"H1"};
    db.nights = {roomNight("H1", day(2009, 3, 31), "D", 10, 1000), roomNight("H1", day(2009, 5, 2), "T", 4, 400)};
    addDatabase("A", db);
    runTool({"H1"});

    // The tool wrote its snapshot in March 2009, so the report for start period 3 of 2010 finds it
    // as last year.
    RoomPaceOptions o;
    o.monthText = "03";
    o.startPeriod = 3;
    o.year = 2010;
    o.net = false;
    const PaceRun run = gatherRoomPace(unit, o, RoomPaceKind::RoomPace);
    ASSERT_EQ(run.hotels.size(), 1u);
    const HotelPace& h = run.hotels[0];
    EXPECT_EQ(h.lastYearMark, "N");
    // The March 2009 night lands in month 1 (10 rooms, 1000 revenue) and the May tentative in
    // month 3 (4 rooms), read back gross because o.net is false.
    EXPECT_EQ(h.lastYear.definite.rooms.at(1), 10);
    EXPECT_EQ(h.lastYear.definite.revenue.at(1), 1000);
    EXPECT_EQ(h.lastYear.tentative.rooms.at(3), 4);
}

// Tools > Check Pace on a generated installation, through the first report form.
TEST(CheckPaceForm, AllHotelsOnceThisMonthXbaseHotelsPassedOver) {
    namespace fs = std::filesystem;
    // A per-process folder name keeps parallel runs apart, and the folder is cleared before and
    // after.
    const fs::path folder = fs::temp_directory_path() / ("psnapform" + std::to_string(::getpid()));
    fs::remove_all(folder);
    // The fixed clock makes the run's month March 2009, the same day the generated data takes as
    // today.
    core::FixedClock clock(day(2009, 3, 15));
    sample::SetOptions o;
    o.hotels = 4;
    o.scale = sample::Scale::fromRows(60);
    o.today = day(2009, 3, 15);
    o.threads = 2;
    const sample::SampleSet set = sample::generateSet(folder / "data", o);
    MyGlobals::ResetAll();
    MyGlobals::DataFolder = set.dataFolder.string() + "/";
    registerPaceSnapshotTool();

    auto thisMonth = [&](const std::string& table) {
        size_t n = 0;
        for (const auto& h : set.hotels) {
            // Hotels of any dialect other than SQL are skipped, so only the tool's written hotels
            // are counted.
            if (h.dialect != schema::Dialect::Sql) continue;
            sql::Database d(h.sqlFolder);
            // The hotel's code and the quoted MONTH and YEAR columns select this hotel's March
            // 2009 rows.
            const auto rs = d.query("select count(*) from " + table + " where loccode = '" + h.info.code +
                                    "' and \"MONTH\" = '03' and \"YEAR\" = '2009'");
            n += static_cast<size_t>(rs.rows.row(0)[0].toInt());
        }
        return n;
    };
    auto runForm = [] {
        HeadlessScreen screen;
        ScreenOverride use(screen);
        screen.user = [](ReportForm& f) {
            f.checkAll();
            f.pressOk();
        };
        // The form's scripted user ticks every hotel and presses OK, and any error reported fails
        // the run.
        OpenReportForm("25");
        EXPECT_TRUE(screen.errors().empty());
    };
    size_t va1 = 0;
    for (const auto& h : set.hotels) va1 += h.dialect == schema::Dialect::Sql;
    // At least two SQL hotels are needed for the per-hotel multiples to prove anything.
    ASSERT_GE(va1, 2u);
    runForm();
    // Each SQL hotel gets 2, 12 and 6 rows, and the second run adds none.
    EXPECT_EQ(thisMonth("PACERMS"), 2 * va1);
    EXPECT_EQ(thisMonth("PACERMS2"), 12 * va1);
    EXPECT_EQ(thisMonth("PACEFB"), 6 * va1);
    runForm();
    EXPECT_EQ(thisMonth("PACERMS"), 2 * va1);
    EXPECT_EQ(thisMonth("PACEFB"), 6 * va1);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace reports::pace
