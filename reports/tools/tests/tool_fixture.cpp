/*
 * Gives each test its own working copy of a generated sample data set. The set is generated once
 * per process in a temp folder named after the process id. SetUp copies its data folder into a
 * fresh per-test root, rewrites the path fields of HOTELS.DBF and the SetHotel folders to point at
 * the copy, and rebuilds the global data folder, the unit's hotel list and the session. The
 * helpers then read SQL tables directly, or rewrite a hotel row to reach a query server started on
 * first use. TearDown stops those servers, restores default settings only if sendSecret changed
 * them, and deletes the root.
 */
#include "reports/tools/tests/tool_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "session/my_globals.h"
#include "session/settings.h"
#include "platform/core/files.h"
#include "platform/workbook/worksheet.h"
#include "platform/xbase/table.h"
#include "reports/frame/hotel_entry.h"
#include "reports/frame/testing/refused_writes.h"
#include "reports/frame/testing/report_fixture.h"

namespace reports::tools::testing {

namespace fs = std::filesystem;

namespace {

// One generated set per test binary; each test works on its own copy.
const sample::SampleSet& pristineSet() {
    // The static local is built once, on the first call, and every later test copies from it.
    static const sample::SampleSet set = [] {
        fs::path folder = fs::temp_directory_path() / ("reports_tools_pristine_" + std::to_string(::getpid()));
        // Clears anything a previous process with the same id left behind, so generation starts on
        // an empty folder.
        fs::remove_all(folder);
        sample::SetOptions o;
        // The fixed seed gives the same data on every run, and `today` matches the fixed clock the
        // fixture uses.
        o.seed = 7;
        o.hotels = 4;
        o.scale = sample::Scale::fromRows(40);
        o.today = kToday;
        o.forms = sample::FormsMode::Mixed;
        o.sqlTwins = true;
        o.threads = 2;
        auto s = sample::generateSet(folder / "data", o);
        // atexit takes a plain function pointer, so the lambda cannot capture `folder` and instead
        // rebuilds the same path from the process id. The error_code overload keeps a failed
        // removal from throwing at exit.
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::temp_directory_path() / ("reports_tools_pristine_" + std::to_string(::getpid())), ec);
        });
        return s;
    }();
    return set;
}

// Rebases p from under `from` to under `to`. For example, /tmp/x/data/H1 with from=/tmp/x/data and
// to=/tmp/rt9_2/data gives /tmp/rt9_2/data/H1. An empty path stays empty rather than becoming `to`
// itself.
fs::path moved(const fs::path& p, const fs::path& from, const fs::path& to) {
    if (p.empty()) return p;
    return to / p.lexically_relative(from);
}

// Points the copied hotel list at the copied folders.
void relocateHotelList(const fs::path& data, const std::string& from, const std::string& to) {
    xbase::Table t(data.string(), "HOTELS.DBF");
    t.open();
    for (t.first(); !t.eof(); t.next()) {
        t.edit();
        for (const char* f : {"DATAPATH", "ALIASPATH", "LOCALDATA"}) {
            std::string v = t[f].asString();
            // rfind(from, 0) == 0 is a prefix test, so only values under the pristine folder are
            // rewritten and the tail is kept. For example, "/tmp/x/data/H1" with from
            // "/tmp/x/data" becomes to + "/H1".
            if (v.rfind(from, 0) == 0) t[f].setValue(to + v.substr(from.size()));
        }
        // Each record is put in edit mode before its fields change and is posted before moving to
        // the next.
        t.post();
    }
}

}  // namespace

void ToolTest::SetUp() {
    const sample::SampleSet& pristine = pristineSet();
    // Short: the hotel list keeps folder paths in fields of 75 characters.
    static int tests = 0;
    // The counter gives every test in the process a distinct root, such as rt4321_1 and then
    // rt4321_2. Any stale folder of the same name is removed first.
    root_ = fs::temp_directory_path() / ("rt" + std::to_string(::getpid()) + "_" + std::to_string(++tests));
    fs::remove_all(root_);
    fs::create_directories(root_);
    fs::copy(pristine.dataFolder, root_ / "data", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    // The copied DBF still names the pristine folders, so its paths are rewritten before anything
    // opens a hotel.
    relocateHotelList(root_ / "data", pristine.dataFolder.string(), (root_ / "data").string());
    // set_ starts as a copy of the pristine set, so only the folders need rebasing to the copy.
    set_ = pristine;
    set_.dataFolder = root_ / "data";
    for (auto& h : set_.hotels) {
        h.folder = moved(h.folder, pristine.dataFolder, set_.dataFolder);
        h.sqlFolder = moved(h.sqlFolder, pristine.dataFolder, set_.dataFolder);
    }

    MyGlobals::ResetAll();
    // The global data folder is given a trailing slash.
    MyGlobals::DataFolder = set_.dataFolder.string() + "/";
    unit.reset();
    unit.SqlPrefix = kReportsSqlPrefix;
    for (const auto& h : set_.hotels)
        unit.HotelList.push_back(reports::testing::localHotelEntry(
            {h.info.code, h.info.name, "", h.dialect, h.folder, h.sqlFolder, h.database}));
    session = std::make_unique<HotelSession>();
    // Installs this test's headless screen; TearDown releases it first.
    installed_ = std::make_unique<ScreenOverride>(screen);
}

// Releases in reverse order of set-up: the screen override, the session, then any servers the
// reach helpers started.
void ToolTest::TearDown() {
    installed_.reset();
    session.reset();
    server_.reset();
    askingServer_.reset();
    olderServer_.reset();
    if (settingsChanged_) session::useSettings(session::defaultSettings());
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    fs::remove_all(root_, ec);
}

// Codes are returned in set order; a dialect with no hotels gives an empty vector.
std::vector<std::string> ToolTest::codes(schema::Dialect d) const {
    std::vector<std::string> out;
    for (const auto& h : set_.hotels)
        if (h.dialect == d) out.push_back(h.info.code);
    return out;
}

// Linear search; the first hotel with the code wins.
const sample::SetHotel& ToolTest::hotel(const std::string& code) const {
    for (const auto& h : set_.hotels)
        if (h.info.code == code) return h;
    throw std::out_of_range("no hotel " + code);
}

// Opens a new database object on the hotel's SQL folder on every call.
std::unique_ptr<sql::Database> ToolTest::database(const std::string& code) const {
    return std::make_unique<sql::Database>(hotel(code).sqlFolder);
}

std::vector<std::map<std::string, std::string>> ToolTest::rows(const std::string& code,
                                                                const std::string& table) const {
    sql::RecordSet rs = database(code)->query("select * from " + table);
    std::vector<std::map<std::string, std::string>> out;
    for (size_t r = 0; r < rs.rows.size(); ++r) {
        std::map<std::string, std::string> row;
        const auto values = rs.rows.row(r);
        for (size_t c = 0; c < rs.fields.size(); ++c) row[rs.fields[c].name] = values[c].toString();
        out.push_back(std::move(row));
    }
    return out;
}

THotelEntry& ToolTest::addHotelOn(const std::string& code, const std::string& of) {
    // Only code and name change, so the new row keeps every connection field of hotel `of`.
    THotelEntry entry = *unit.findHotel(of);
    entry[kHotelCode] = code;
    entry[kHotelName] = code;
    unit.HotelList.push_back(entry);
    return unit.HotelList.back();
}

THotelEntry& ToolTest::row(const std::string& code) {
    auto found = std::find_if(unit.HotelList.begin(), unit.HotelList.end(),
                              [&](const THotelEntry& e) { return e.code() == code; });
    if (found == unit.HotelList.end()) throw std::out_of_range("no row " + code);
    return *found;
}

void ToolTest::reachOverServer(const std::string& code, const std::string& name) {
    // The first call starts one shared server; later calls reuse it for any hotel. Port 0 lets the
    // server choose its port, which is then read back with port().
    if (!server_) {
        sql::QueryServerOptions o;
        o.root = set_.dataFolder / "databases";
        o.port = 0;
        server_ = std::make_unique<sql::QueryServer>(o);
        server_->start();
    }
    THotelEntry& entry = row(code);
    entry[kHotelConnectionType] = "Remote";
    entry[kHotelPort] = std::to_string(server_->port());
    if (!name.empty()) entry[kHotelDatabase] = name;
}

void ToolTest::reachOverServerAsking(const std::string& code, const std::string& secret) {
    // The secret is fixed by the first call; a later call with a different secret reuses the first
    // server and its secret.
    if (!askingServer_) {
        sql::QueryServerOptions o;
        o.root = set_.dataFolder / "databases";
        o.port = 0;
        o.secret = secret;
        askingServer_ = std::make_unique<sql::QueryServer>(o);
        askingServer_->start();
    }
    THotelEntry& entry = row(code);
    entry[kHotelConnectionType] = "Remote";
    entry[kHotelPort] = std::to_string(askingServer_->port());
}

void ToolTest::reachOverOlderServer(const std::string& code) {
    if (!olderServer_) olderServer_ = std::make_unique<sql::testing::OlderServer>(set_.dataFolder / "databases");
    THotelEntry& entry = row(code);
    entry[kHotelConnectionType] = "Remote";
    entry[kHotelPort] = std::to_string(olderServer_->port());
    // Unlike the other reach helpers, this one also sets the transport field.
    entry[kHotelTransport] = "STANDARD";
}

void ToolTest::sendSecret(const std::string& secret) {
    const fs::path file = root_ / "query-secret";
    // The temporary stream is flushed and closed at the end of this statement, before chmod
    // restricts the file to its owner.
    std::ofstream(file) << secret << "\n";
    ::chmod(file.c_str(), 0600);
    // Starts from the default settings rather than the current ones, and sets the flag so TearDown
    // restores the defaults.
    session::Settings settings = session::defaultSettings();
    settings.remoteSecretFile = file.string();
    session::useSettings(settings);
    settingsChanged_ = true;
}

void ToolTest::refuseUpdates(const std::string& code, const std::string& table) const {
    reports::testing::refuseWrites(hotel(code).sqlFolder, table);
}

// Columns are 1-based and inclusive; columns = 0 gives an empty vector.
std::vector<std::string> rowTexts(wb::Worksheet& s, int row, int columns) {
    std::vector<std::string> out;
    for (int c = 1; c <= columns; ++c) out.push_back(s.value(row, c).toString());
    return out;
}

}  // namespace reports::tools::testing
