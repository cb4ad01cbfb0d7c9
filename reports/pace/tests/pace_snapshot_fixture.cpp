/*
 * Builds throwaway hotel databases on disk for the snapshot tool's tests and reads back what the
 * tool stores in them. SetUp gives each test a fresh folder under the system temp directory,
 * resets the global and unit state and installs the headless screen, and TearDown undoes these in
 * reverse order. addDatabase writes each table through the SQL writer, expanding every name-keyed
 * row into a full positional row of the schema, then lists one hotel entry per code that points at
 * that database folder. runTool hands the ticked codes to the snapshot tool, and stored, storedFor
 * and the insert switches then work on the same folder.
 */
#include "reports/pace/tests/pace_snapshot_fixture.h"

#include <unistd.h>

#include "platform/core/files.h"
#include "platform/sql/database.h"
#include "reports/frame/hotel_entry.h"
#include "reports/frame/schema/schema.h"
#include "reports/frame/testing/refused_writes.h"
#include "session/my_globals.h"
#include "tools/sample-data/sql_writer.h"

namespace reports::pace::testing {

core::Date day(int y, int m, int d) { return core::Date::fromYmd(y, m, d); }

// WASH_RMS uses integer division, so an odd count rounds down: 5 rooms give 2 net rooms, while
// 500.0 revenue gives 250.0 net revenue.
Row roomNight(const std::string& code, core::Date night, const std::string& status, int rooms, double revenue,
              const std::string& event, const std::string& cancel) {
    // Net figures are half the gross ones, so the two rows tell them apart.
    return {{"LOCCODE", code},        {"TRANS_DATE", night},         {"EVENT_NO", event},
            {"STATUS", status},       {"CANCEL", cancel},            {"ROOMS", rooms},
            {"EST_RM_REV", revenue},  {"WASH_RMS", rooms / 2},       {"NET_RM_REV", revenue / 2}};
}

Row catering(const std::string& code, core::Date date, const std::string& status, const std::string& bookType,
             double food, double beverage, const std::string& cancel) {
    // Every catering row carries event E1 and zeros for the RENT, AV and OTHER revenues, so rows
    // differ only in their date, status, type, food and beverage.
    return {{"LOCCODE", code},   {"DATE", date},         {"EVENT_NO", "E1"},    {"STATUS", status},
            {"CANCEL", cancel},  {"BOOK_TYPE", bookType}, {"FOOD_REV", food},   {"BEV_REV", beverage},
            {"RENT_REV", 0.0},   {"AV_REV", 0.0},        {"OTHER_REV", 0.0}};
}

namespace {

void writeTable(sample::TableSink& sink, const char* name, const std::vector<Row>& rows,
                const std::vector<std::string>& absent = {}) {
    // Columns are placed by their pointer offset into t.columns, so the presence flags and each
    // row's values follow the schema's column order, whatever order a Row lists them in.
    const schema::Table& t = schema::table(name);
    std::vector<bool> present(t.columns.size(), true);
    // Columns named in absent are declared missing from the table itself, which is how SYSTEM is
    // written when no EXCLUDECON value is wanted.
    for (const auto& a : absent) present[static_cast<size_t>(t.column(a) - t.columns.data())] = false;
    // The sink takes beginTable, one addRow per row, then endTable; an empty rows list still
    // writes the table, with no rows.
    sink.beginTable({&t, present});
    for (const Row& r : rows) {
        // Each row starts with default values in every column, and only the columns the Row names
        // are filled.
        std::vector<core::Value> full(t.columns.size());
        for (const auto& [column, value] : r) {
            const schema::Column* c = t.column(column);
            // A misspelt column name stops the test with the table and column in the message
            // instead of writing a partial row.
            if (!c) throw std::logic_error(std::string(name) + " has no column " + column);
            full[static_cast<size_t>(c - t.columns.data())] = value;
        }
        sink.addRow(full);
    }
    sink.endTable();
}

}  // namespace

void SnapshotTest::SetUp() {
    // The counter keeps the folders of successive tests in one process apart, and the process id
    // keeps parallel test processes apart, e.g. psnap4242_1 then psnap4242_2.
    static int made = 0;
    root = fs::temp_directory_path() / ("psnap" + std::to_string(::getpid()) + "_" + std::to_string(++made));
    // Any leftover folder with the same name is cleared before it is recreated empty.
    fs::remove_all(root);
    fs::create_directories(root);
    MyGlobals::ResetAll();
    unit.reset();
    unit.SqlPrefix = kReportsSqlPrefix;
    session = std::make_unique<HotelSession>();
    // Installing the override last sends screen output to the headless screen for the rest of the
    // test.
    installed_ = std::make_unique<ScreenOverride>(screen);
}

void SnapshotTest::TearDown() {
    // Teardown runs in the reverse order of SetUp: the screen override first, then the session,
    // then the folder.
    installed_.reset();
    session.reset();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    fs::remove_all(root, ec);
}

void SnapshotTest::addDatabase(const std::string& name, const SnapshotDatabase& db, const std::string& dialect) {
    {
        // The block ends the writer's lifetime, after finish(), before any hotel entry refers to
        // the folder.
        sample::SqlDatabaseWriter sink(databaseFolder(name));
        std::vector<Row> hotels;
        for (const auto& c : db.codes) hotels.push_back({{"LOCCODE", c}, {"LOCNAME", "Hotel " + c}});
        writeTable(sink, "HOTELS2", hotels);
        // With excludeCon set, SYSTEM gets an EXCLUDECON value; when it is empty, the column is
        // left out of the table altogether.
        if (db.excludeCon)
            writeTable(sink, "SYSTEM", {{{"MISC2", "N"}, {"EXCLUDECON", *db.excludeCon}}});
        else
            writeTable(sink, "SYSTEM", {{{"MISC2", "N"}}}, {"EXCLUDECON"});
        writeTable(sink, "GROUPS", db.groups);
        writeTable(sink, "DAILYRM", db.nights);
        writeTable(sink, "DAILYFB", db.catering);
        // Read by the rooms pace report, which reads the snapshots back.
        for (const char* t : {"ACCTCAL", "SGBUD", "CHG_LOG"}) writeTable(sink, t, {});
        // Snapshot tables not given in db.snapshots are still created, but empty.
        for (const char* t : {"PACERMS", "PACERMS2", "PACEFB"}) {
            auto it = db.snapshots.find(t);
            writeTable(sink, t, it == db.snapshots.end() ? std::vector<Row>{} : it->second);
        }
        sink.finish();
    }
    // Every code of one database shares its alias path and database name; only the data path under
    // root/hotels differs per code.
    for (const auto& code : db.codes) {
        THotelEntry e;
        e[kHotelCode] = code;
        e[kHotelName] = "Hotel " + code;
        e[kHotelDataPath] = (root / "hotels" / code).string() + "/";
        e[kHotelDialect] = dialect;
        e[kHotelAliasPath] = databaseFolder(name).string() + "/";
        e[kHotelConnectionType] = "Local";
        e[kHotelIp] = "127.0.0.1";
        e[kHotelPort] = "3000";
        e[kHotelTransport] = "STANDARD";
        e[kHotelDatabase] = name;
        unit.HotelList.push_back(e);
    }
}

SnapshotsWritten SnapshotTest::runTool(std::vector<std::string> ticked) {
    unit.SelectedLocCodes = std::move(ticked);
    // The moved codes become the unit's selection, which the tool reads through the unit passed to
    // it.
    return TakePaceSnapshots({unit, *session, {}, newGuid});
}

std::vector<std::vector<core::Value>> SnapshotTest::stored(const std::string& database,
                                                           const std::string& table) const {
    sql::Database db(databaseFolder(database));
    sql::RecordSet rs = db.query("select * from " + table + " order by AUTOID");
    std::vector<std::vector<core::Value>> out;
    for (size_t r = 0; r < rs.rows.size(); ++r) out.push_back(rs.rows.row(r));
    return out;
}

std::vector<std::vector<core::Value>> SnapshotTest::storedFor(const std::string& database, const std::string& table,
                                                              const std::string& code) const {
    std::vector<std::vector<core::Value>> out;
    for (auto& r : stored(database, table))
        if (r.at(1).toString() == code) out.push_back(std::move(r));
    return out;
}

void SnapshotTest::allowInserts(const std::string& database, const std::string& table) const {
    // Undoes refuseInserts for the same folder, table and INSERT operation.
    reports::testing::allowWrites(databaseFolder(database), table, "INSERT");
}

void SnapshotTest::refuseInserts(const std::string& database, const std::string& table) const {
    reports::testing::refuseWrites(databaseFolder(database), table, "INSERT");
}

}  // namespace reports::pace::testing
