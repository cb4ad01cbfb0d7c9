#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "platform/core/files.h"
#include "platform/core/testing/child_process.h"
#include "platform/core/text.h"
#include "platform/sql/database.h"
#include "platform/xbase/table.h"
#include "session/settings.h"
#include "tools/sample-data/demo.h"
#include "tools/sample-data/reference_data.h"
#include "tools/sample-data/sample_set.h"

namespace {

namespace fs = std::filesystem;

const core::Date kToday = core::Date::fromYmd(2024, 6, 15);

struct TempRoot {
    TempRoot(const char* name) : path(fs::path(::testing::TempDir()) / (std::string(name) + std::to_string(::getpid()))) {
        fs::remove_all(path);
    }
    ~TempRoot() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

struct Entry {
    std::string code, region, order, type, dataPath, aliasPath, database;
};

std::vector<Entry> hotelList(const fs::path& data, const char* tag) {
    xbase::Table t(data.string(), "hotels.dbf");
    t.setIndexName(tag);
    t.open();
    std::vector<Entry> out;
    for (t.first(); !t.eof(); t.next())
        out.push_back({t["LOCCODE"].asString(), t["REGION"].asString(), t["ORDER"].asString(), t["DATATYPE"].asString(),
                       t["DATAPATH"].asString(), t["ALIASPATH"].asString(), t["DATABASE"].asString()});
    return out;
}

TEST(SampleSet, MixedHotelsWithASharedDatabase) {
    TempRoot root("sample_set_");
    sample::SetOptions o;
    o.hotels = 6;
    o.scale = sample::Scale::fromRows(30);
    o.today = kToday;
    o.logPath = true;
    const sample::SampleSet set = sample::generateSet(root.path / "data", o);
    const std::vector<Entry> list = hotelList(set.dataFolder, "REGION");
    ASSERT_EQ(list.size(), 6u);
    for (size_t i = 1; i < list.size(); ++i)
        EXPECT_LE(list[i - 1].region + list[i - 1].order, list[i].region + list[i].order);

    int va1 = 0, ads = 0;
    std::map<std::string, std::vector<std::string>> byFolder;
    for (const Entry& e : list) {
        SCOPED_TRACE(e.code);
        EXPECT_TRUE(core::existsNoCase(e.dataPath, "download.dat"));
        if (e.type == "ADS") {
            ++ads;
            EXPECT_TRUE(core::existsNoCase(e.dataPath, "SALECALL.DBF"));
            EXPECT_TRUE(core::existsNoCase(e.dataPath, "PACERMS.DBF"));
        } else {
            ++va1;
            ASSERT_EQ(e.type, "VA1");
            EXPECT_TRUE(core::existsNoCase(e.aliasPath, "SALECALL.va1"));
            byFolder[e.aliasPath].push_back(e.code);
        }
    }
    EXPECT_EQ(va1, 3);
    EXPECT_EQ(ads, 3);
    ASSERT_EQ(byFolder.size(), 2u);  // one database holds two of the three VA1 hotels
    for (const auto& [folder, codes] : byFolder) {
        sql::Database db(folder);
        EXPECT_EQ(db.query("Select * From Hotels2 Order by LOCCODE").rows.size(), codes.size()) << folder;
        for (const std::string& code : codes)
            EXPECT_GT(db.query("select * from DAILYRM where (loccode = '" + code + "')").rows.size(), 0u) << code;
    }

    xbase::Table codes(set.dataFolder.string(), "CALLCODE.DBF");
    codes.open();
    EXPECT_EQ(codes.recordCount(), static_cast<int64_t>(sample::callTypes().size()));

    // The catalogue form: ADS hotels by their folder, every database under its hotel's code.
    sql::Database data(set.dataFolder);
    const sql::RecordSet logPath = data.query("select * from LogPath");
    EXPECT_EQ(logPath.rows.size(), 6u);
    for (const Entry& e : list) {
        if (e.type == "VA1") {
            EXPECT_TRUE(fs::exists(set.dataFolder / "databases" / e.code / "HOTELS2.va1")) << e.code;
        }
    }

    EXPECT_THROW(sample::generateSet(root.path / "data", o), std::runtime_error);
    EXPECT_EQ(hotelList(set.dataFolder, "LOCCODE").size(), 6u);  // untouched
}

TEST(Demo, ProgramFolderLogsInOnEightHotels) {
    TempRoot root("sample_demo_");
    sample::DemoOptions o;
    o.today = kToday;
    o.rows = 60;
    sample::buildDemo(root.path, o);
    const fs::path program = root.path / "program";
    const fs::path data = root.path / "data";

    // The program folder stores its folders as the hotel list does; its settings map them here.
    const session::Settings settings = session::loadSettings(program / session::kSettingsFileName);
    xbase::Table crPath(program.string(), "crpath.dbf");
    crPath.open();
    EXPECT_EQ(crPath["PROG_PATH"].asString(), "C:\\ORVR\\DEMO\\");
    EXPECT_EQ(session::mapStoredPath(crPath["PROG_PATH"].asString(), settings), core::withTrailingSeparator(data.string()));

    xbase::Table regions(program.string(), "regions.dbf");
    regions.open();
    std::vector<std::string> regionCodes;
    for (regions.first(); !regions.eof(); regions.next()) regionCodes.push_back(regions["REGION"].asString());
    EXPECT_EQ(regionCodes, (std::vector<std::string>{"1", "2", "3"}));

    sql::Database local(program);
    const sql::RecordSet catalogue = local.query("select * from LOGPATHCR");
    ASSERT_EQ(catalogue.rows.size(), 2u);
    EXPECT_EQ(local.indexDefs("LOGPATHCR").size(), 1u);
    std::string localFolder;
    bool remote = false;
    for (size_t r = 0; r < catalogue.rows.size(); ++r) {
        const auto row = catalogue.rows.row(r);
        const auto at = [&](const char* n) {
            for (size_t c = 0; c < catalogue.fields.size(); ++c)
                if (catalogue.fields[c].name == n) return row[c].toString();
            return std::string();
        };
        if (at("CONNECTIONTYPE") == "Remote") {
            remote = at("IP") == "127.0.0.1";
        } else {
            localFolder = at("LOCALDATABASE");
        }
    }
    EXPECT_TRUE(remote);

    // The demo users, in the login database of the local row.
    sql::Database login(session::mapStoredPath(localFolder, settings));
    for (const auto& l : sample::demoLogins()) {
        const sql::RecordSet user =
            login.query("select ADMIN from USERS where upper(USERLOGON) = '" + l.user + "' and upper(PASSWORD) = '" +
                        l.password + "'");
        ASSERT_EQ(user.rows.size(), 1u) << l.user;
        EXPECT_EQ(user.rows.value(0, 0).toBool(), l.administrator) << l.user;
    }

    const std::vector<Entry> hotels = hotelList(data, "REGION");
    ASSERT_EQ(hotels.size(), 8u);
    std::set<std::string> regionsUsed, types;
    for (const Entry& e : hotels) {
        regionsUsed.insert(e.region);
        types.insert(e.type);
        EXPECT_TRUE(core::startsWithNoCase(e.dataPath, "C:\\ORVR\\DEMO\\hotels\\")) << e.dataPath;
        EXPECT_TRUE(core::existsNoCase(session::mapStoredPath(e.dataPath, settings), "download.dat")) << e.code;
        // SQL facts for every hotel
        EXPECT_TRUE(core::existsNoCase(session::mapStoredPath(e.aliasPath, settings), "SALECALL.va1")) << e.code;
    }
    EXPECT_EQ(regionsUsed.size(), 3u);
    EXPECT_EQ(types, (std::set<std::string>{"ADS", "VA1"}));

    EXPECT_THROW(sample::buildDemo(root.path, o), std::runtime_error);
}

// A target the tool cannot make says what is in the way and what to do, and
// writes nothing: a file of that name (for either command), a folder the
// user may not write in (named, also when the target lies deeper in it).
TEST(SampleSet, ATargetThatCannotBeMadeSaysWhyAndWhatToDo) {
    TempRoot root("sample_target_");
    const fs::path file = root.path / "a file";
    const fs::path locked = root.path / "locked";
    fs::create_directories(locked);
    std::ofstream(file) << "kept\n";
    // Nobody may write in it, its owner neither: the mode binds whoever runs the test.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    sample::SetOptions o;
    o.hotels = 1;
    o.scale = sample::Scale::fromRows(5);
    o.today = kToday;
    const std::string refused = "Cannot write in the folder " + locked.string() +
                                ": permission denied. Name a folder you may write in, or ask for write access to "
                                "that folder.";
    struct Case {
        fs::path target;
        bool demo;
        std::string said;
    };
    const Case cases[] = {
        {file, false, file.string() + " is a file, not a folder: name a folder that does not exist yet, for the tool to make."},
        {file, true, file.string() + " is a file, not a folder: name a folder to write in."},
        {locked / "set", false, refused},
        {locked / "deeper" / "set", false, refused},
        {locked / "demo", true, refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.string());
        const auto said = core::testing::whereModesHold([&] {
            try {
                if (c.demo) {
                    sample::DemoOptions d;
                    d.rows = 5;
                    d.today = kToday;
                    sample::buildDemo(c.target, d);
                } else {
                    sample::generateSet(c.target, o);
                }
                return std::string("written");
            } catch (const std::exception& e) {
                return std::string(e.what());
            }
        });
        if (!said) GTEST_SKIP() << "no user here whom a folder's mode stops";
        EXPECT_EQ(*said, c.said);
    }
    EXPECT_TRUE(fs::is_empty(locked));
    EXPECT_EQ(core::readFile(file), "kept\n");
}

// A set laid out deep in the file system still fits the hotel list: its
// folders are stored under C:\ORVR\ and mapped back by the settings it writes.
TEST(SampleSet, ADeepFolderIsStoredAsAWindowsFolder) {
    TempRoot root("sample_deep_, with a quote's \"name\"_");
    const fs::path deep = root.path / std::string(60, 'd') / "Hotel Data 2024";
    sample::SetOptions o;
    o.hotels = 2;
    o.scale = sample::Scale::fromRows(20);
    o.today = kToday;
    o.logPath = true;
    const sample::SampleSet set = sample::generateSet(deep, o);
    EXPECT_EQ(set.storedFolder, "C:\\ORVR\\HOTELDATA2024\\");
    const session::Settings settings = session::loadSettings(deep / session::kSettingsFileName);
    for (const Entry& e : hotelList(deep, "LOCCODE")) {
        EXPECT_LE(e.dataPath.size(), 75u);
        EXPECT_EQ(e.dataPath, "C:\\ORVR\\HOTELDATA2024\\hotels\\" + e.code + "\\");
        EXPECT_TRUE(core::existsNoCase(session::mapStoredPath(e.dataPath, settings), "download.dat")) << e.code;
        if (e.type == "VA1") {
            EXPECT_TRUE(core::existsNoCase(session::mapStoredPath(e.aliasPath, settings), "SALECALL.va1")) << e.code;
        }
    }
    // Other stored folders keep the default mapping.
    EXPECT_EQ(session::mapStoredPath("C:\\ORVR\\LOCALDB\\", settings),
              session::mapStoredPath("C:\\ORVR\\LOCALDB\\", session::defaultSettings()));
}

// A run holds its passing folders (the set it builds, its databases staged in
// memory) for as long as it lives: the next run removes those a killed run
// left and keeps a live run's, whatever process numbers they carry.
TEST(SampleSet, TheNextRunClearsAKilledRunsLeftoversAndKeepsALiveRunsOwn) {
    TempRoot root("sample_leftovers_");
    const fs::path staging = root.path / "staging";
    fs::create_directories(staging);
    sample::SetOptions o;
    o.hotels = 2;
    o.forms = sample::FormsMode::Sql;
    o.scale = sample::Scale::fromRows(100);
    o.today = kToday;
    o.staging = staging;
    o.threads = 1;
    // The passing folders beside the set and in the staging folder (read while a
    // run changes them: what goes meanwhile is passed over).
    const auto leftovers = [&] {
        std::set<std::string> names;
        std::error_code ec;
        for (const fs::path& folder : {root.path, staging})
            for (fs::directory_iterator e(folder, ec), end; !ec && e != end; e.increment(ec))
                if (e->path() != staging && e->path() != root.path / "set") names.insert(e->path().filename().string());
        return names;
    };
    // Whether a run other than those that left `earlier` stages a table.
    const auto staged = [&](const std::set<std::string>& earlier) {
        std::error_code ec;
        for (fs::recursive_directory_iterator f(staging, ec), end; !ec && f != end; f.increment(ec)) {
            const std::string top = f->path().lexically_relative(staging).begin()->string();
            if (!earlier.count(top) && f->path().extension() == ".va1") return true;
        }
        return false;
    };
    // A run of the set caught once it stages a table, and stopped there: what it left so far.
    const auto caught = [&](std::unique_ptr<core::testing::ChildProcess>& run) {
        const std::set<std::string> before = leftovers();
        run = std::make_unique<core::testing::ChildProcess>([&] { sample::generateSet(root.path / "set", o); });
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);;) {
            if (staged(before)) break;
            if (std::chrono::steady_clock::now() > until) throw std::runtime_error("the run staged no table");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::kill(run->pid(), SIGSTOP);
        std::set<std::string> left;
        for (const std::string& name : leftovers())
            if (!before.count(name)) left.insert(name);
        EXPECT_FALSE(left.empty());
        return left;
    };
    std::unique_ptr<core::testing::ChildProcess> killed, live;
    caught(killed);
    killed->end();
    const std::set<std::string> kept = caught(live);

    sample::generateSet(root.path / "set", o);
    EXPECT_EQ(leftovers(), kept);
    EXPECT_TRUE(fs::exists(root.path / "set" / "databases" / "H0001" / "SALECALL.va1"));
}

}  // namespace
