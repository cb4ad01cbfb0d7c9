/*
 * Tests the per-hotel connection step that a report routine runs before it reads a hotel, using
 * real VA1 SQL databases and xBase folders built under a temporary directory. Each test adds
 * entries to unit.HotelList and checks the returned HotelStep and the globals it copies. It also
 * checks unit.MultiProperty and whether the session has moved to TCP. ConnectToHotel throws when a
 * connection fails, while TryConnectToHotel records the failure in the step's unread and error
 * fields. A headless screen stands in for the real one and collects messages and errors so tests
 * can read them. Some tests start an in-process query server to reach hotels marked "Remote".
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <fstream>

#include "session/my_globals.h"
#include "session/settings.h"
#include "platform/sql/database.h"
#include "platform/sql/query_server.h"
#include "platform/xbase/table.h"
#include "reports/frame/connect/dialect.h"
#include "reports/frame/connect/hotel_connection.h"
#include "reports/frame/screen.h"
#include "platform/core/testing/child_process.h"

using namespace reports;
using core::testing::whereModesHold;
namespace fs = std::filesystem;

namespace {

// The member order matters: `installed` is declared after `headless`, so it is built after the
// screen it refers to and destroyed before it.
class HotelConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name carries the process id and the test name, so parallel runs and separate
        // tests never share a folder. remove_all clears anything a crashed earlier run left
        // behind.
        root = fs::temp_directory_path() / ("connect_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        // Resetting the globals stops values that a previous test's connection step copied, such
        // as ConnectionDatabase or ServerPort, from leaking into this test.
        MyGlobals::ResetAll();
        unit.reset();
    }
    void TearDown() override { fs::remove_all(root); }

    // A VA1 database folder whose HOTELS2 lists `codes`.
    std::string va1Database(const std::string& name, std::vector<std::string> codes) {
        fs::path folder = root / name;
        fs::create_directories(folder);
        sql::Database db(folder);
        db.createTable("HOTELS2", {{"LOCCODE", ds::FieldType::String, 5}, {"LOCNAME", ds::FieldType::String, 50}});
        auto ins = db.inserter("HOTELS2");
        for (const auto& c : codes) ins.add({c, "Hotel " + c});
        ins.commit();
        // The returned path ends in "/", the same form as the data paths given to addHotel.
        return folder.string() + "/";
    }

    // Makes an xBase folder whose HOTELS2.DBF has rows coded H0, H1 and so on; for example, 2 rows
    // gives H0 and H1. When withSaleCall is set it also adds salecall.dbf, the marker that the
    // CallStats routines require.
    std::string adsFolder(const std::string& name, int hotels2Rows, bool withSaleCall) {
        fs::path folder = root / name;
        fs::create_directories(folder);
        xbase::Table::create(folder, "HOTELS2.DBF", std::vector<ds::FieldDef>{{"LOCCODE", ds::FieldType::String, 5}});
        xbase::Table t(folder.string(), "hotels2.dbf");
        t.open();
        for (int i = 0; i < hotels2Rows; ++i) {
            t.append();
            t["LOCCODE"].setValue("H" + std::to_string(i));
            t.post();
        }
        t.close();
        if (withSaleCall)
            xbase::Table::create(folder, "salecall.dbf", std::vector<ds::FieldDef>{{"SALES_ID", ds::FieldType::String, 3}});
        return folder.string() + "/";
    }

    void addHotel(const std::string& code, const std::string& dialect, const std::string& path,
                  const std::string& type = "", const std::string& port = "", const std::string& db = "") {
        THotelEntry e;
        e[kHotelCode] = code;
        e[kHotelName] = "Name " + code;
        e[kHotelDataPath] = path;
        e[kHotelDialect] = dialect;
        e[kHotelAliasPath] = dialect == "VA1" ? path : "";
        e[kHotelConnectionType] = type;
        e[kHotelIp] = "127.0.0.1";
        e[kHotelPort] = port;
        e[kHotelTransport] = "STANDARD";
        e[kHotelDatabase] = db;
        unit.HotelList.push_back(e);
    }

    fs::path root;
    UnitState unit{13};
    // Tests that call the step more than once through *session share one session, so a move to TCP
    // carries over between calls. Other tests use a local HotelSession.
    std::unique_ptr<HotelSession> session = std::make_unique<HotelSession>();
    HeadlessScreen headless;
    ScreenOverride installed{headless};
};

}  // namespace

TEST_F(HotelConnectionTest, FirstEntryWinsAndGlobalsAreCopied) {
    std::string one = va1Database("one", {"H1"});
    addHotel("H1", "VA1", one, "", "", "db1");
    // Both entries have code H1. The asserts show that the first entry's database "db1" and empty
    // port (0) are copied, not the second entry's "db2" and "99".
    addHotel("H1", "VA1", "/elsewhere/", "Remote", "99", "db2");
    HotelSession session;
    sql::ClientQuery q;
    // The step points the passed query at the hotel's database, which is why requestDatabase
    // reports "db1".
    HotelStep step = ConnectToHotel(unit, session, "CallStats5", "H1", {&q});
    EXPECT_TRUE(step.process);
    EXPECT_TRUE(step.sqlPath);
    EXPECT_EQ(step.name, "Name H1");
    EXPECT_EQ(MyGlobals::ConnectionDatabase, "db1");
    EXPECT_EQ(MyGlobals::ServerPort, 0);
    EXPECT_EQ(q.requestDatabase(), "db1");
    EXPECT_FALSE(session.onTcp());
    // CallStats5 probes HOTELS2, and this one lists only H1, so the flag stays false.
    EXPECT_FALSE(unit.MultiProperty);
}

TEST_F(HotelConnectionTest, UnknownCodeIsSkippedWithANotice) {
    HotelSession session;
    // An unknown code ends the step without throwing and shows one message that names the code.
    HotelStep step = ConnectToHotel(unit, session, "CallStats5", "ZZ9");
    EXPECT_FALSE(step.process);
    ASSERT_EQ(headless.messages().size(), 1u);
    EXPECT_NE(headless.messages()[0].find("ZZ9"), std::string::npos);
}

TEST_F(HotelConnectionTest, PortTexts) {
    // PortFromText reads empty text as port 0. Inside ConnectToHotel, non-numeric port text
    // surfaces as a runtime_error that names the hotel, not as the bare invalid_argument.
    EXPECT_EQ(PortFromText(""), 0);
    EXPECT_EQ(PortFromText("3000"), 3000);
    EXPECT_THROW(PortFromText("x"), std::invalid_argument);
    addHotel("H1", "VA1", "/x/", "", "x");
    HotelSession session;
    try {
        ConnectToHotel(unit, session, "CallStats5", "H1");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("H1"), std::string::npos);
    }
}

// Port 0 lets the system pick a free port, which server.port() then reports. The server serves
// databases under root.
TEST_F(HotelConnectionTest, OnlyExactRemoteMovesThePoolToTcpAndItStaysThere) {
    va1Database("one", {"H1", "H2"});
    sql::QueryServerOptions opts;
    opts.root = root;
    opts.port = 0;
    sql::QueryServer server(opts);
    server.start();
    const std::string port = std::to_string(server.port());
    // L1's lower-case "remote" is not the exact text "Remote", so L1 is read in process. R1 has no
    // data path, so only the server can answer for it. L2's path does not exist, so matching rows
    // show that L2 was sent to the server.
    addHotel("L1", "VA1", (root / "one").string() + "/", "remote", port, "one");  // served in process
    addHotel("R1", "VA1", "", "Remote", port, "one");
    addHotel("L2", "VA1", (root / "elsewhere").string() + "/", "", port, "one");

    auto rows = [&](const std::string& code) {
        HotelSession& s = *session;
        sql::ClientQuery q;
        EXPECT_TRUE(ConnectToHotel(unit, s, "TraceStats", code, {&q}).process);
        // TraceStats sends every dialect through the middleware, which is why a plain SQL query
        // works for each of these entries.
        q.setQuery("#T 300000 select * From Hotels2 Order by LOCCODE");
        q.open();
        std::vector<std::string> out;
        for (q.first(); !q.eof(); q.next()) out.push_back(q["LOCCODE"].asString() + "|" + q["LOCNAME"].asString());
        return out;
    };
    auto inProcess = rows("L1");
    EXPECT_FALSE(session->onTcp());
    auto overTcp = rows("R1");
    EXPECT_TRUE(session->onTcp());
    EXPECT_EQ(inProcess, overTcp);
    EXPECT_EQ(inProcess.size(), 2u);
    // Once on TCP the session stays there: a local entry now goes to the server too.
    EXPECT_EQ(rows("L2"), inProcess);
    EXPECT_TRUE(session->onTcp());
    server.stop();
}

TEST_F(HotelConnectionTest, AnUnreachableRemoteHotelIsAPlainMessageNamingItsConnection) {
    // A port nobody listens on.
    int closedPort = 0;
    {
        sql::QueryServerOptions opts;
        opts.root = root;
        opts.port = 0;
        sql::QueryServer server(opts);
        server.start();
        closedPort = server.port();
        server.stop();
    }
    addHotel("R1", "VA1", "", "Remote", "3000", "one");
    // An address that is only a blank gives the "no address" wording.
    unit.HotelList.back()[kHotelIp] = " ";
    // closedPort belonged to a server that has already stopped, so a connection attempt there is
    // expected to be refused.
    addHotel("R2", "VA1", "", "Remote", std::to_string(closedPort), "one");
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"R1", {"hotel R1 (Name R1)", "\"Remote\" connection", "no address"}},
        {"R2", {"hotel R2 (Name R2)", "\"Remote\" connection to 127.0.0.1:" + std::to_string(closedPort), "refused"}},
    };
    for (const auto& [code, parts] : cases) {
        HotelSession fresh;
        try {
            ConnectToHotel(unit, fresh, "ConsumptionvsGoals", code);
            ADD_FAILURE() << code << " was reached";
        } catch (...) {
            // The exception is handed to the headless screen, which records the text that the loop
            // below checks for each part.
            EXPECT_TRUE(isOrdinaryProblem(std::current_exception())) << code;
            headless.error(std::current_exception());
        }
        ASSERT_FALSE(headless.errors().empty());
        for (const auto& part : parts)
            EXPECT_NE(headless.errors().back().find(part), std::string::npos) << part << " in " << headless.errors().back();
    }
}

TEST_F(HotelConnectionTest, ARemoteHotelGetsTheSecretOfTheSettings) {
    va1Database("one", {"H1", "H2"});
    sql::QueryServerOptions opts;
    opts.root = root;
    opts.address = "127.0.0.2";
    opts.secret = "s3cret";
    opts.port = 0;
    sql::QueryServer server(opts);
    server.start();
    addHotel("R1", "VA1", "", "Remote", std::to_string(server.port()), "one");
    unit.HotelList.back()[kHotelIp] = "127.0.0.2";
    session::Settings settings = session::defaultSettings();
    settings.remoteSecretFile = (root / "query-secret").string();
    session::useSettings(settings);
    // The destructor puts the default settings back when the test leaves scope, so later tests do
    // not read this secret file.
    struct Restore {
        ~Restore() { session::useSettings(session::defaultSettings()); }
    } restore;

    // The file is read on each attempt: the same session first fails with the wrong content, then
    // succeeds once the file is rewritten.
    std::ofstream(root / "query-secret") << "wrong\n";
    HotelStep refused = TryConnectToHotel(unit, *session, "ConsumptionvsGoals", "R1");
    EXPECT_EQ(refused.unread, Unread::ConnectionFailed);
    for (const char* part : {"R1", "not the server's", "[Remote] SecretFile"})
        EXPECT_NE(refused.error.find(part), std::string::npos) << part << " in " << refused.error;

    std::ofstream(root / "query-secret") << "s3cret\n";
    HotelStep step = TryConnectToHotel(unit, *session, "ConsumptionvsGoals", "R1");
    EXPECT_EQ(step.unread, Unread::None) << step.error;
    // ConsumptionvsGoals probes HOTELS2, and this database lists two codes, so the flag ends true.
    EXPECT_TRUE(unit.MultiProperty);
}

TEST_F(HotelConnectionTest, MarkerTableGuardsOnlyXbaseHotels) {
    std::string withCalls = adsFolder("a1", 1, true);
    std::string without = adsFolder("a2", 1, false);
    std::string va1 = va1Database("v", {"V1"});
    addHotel("A1", "ADS", withCalls);
    addHotel("A2", "ADS", without);
    addHotel("V1", "VA1", va1);
    HotelSession session;
    // CallStats5 reads an ADS hotel as xBase, and A1 has the SALECALL.DBF marker. A2 lacks the
    // marker and is skipped. The VA1 hotel is not checked for a marker.
    EXPECT_TRUE(ConnectToHotel(unit, session, "CallStats5", "A1").xbasePath);
    EXPECT_TRUE(ConnectToHotel(unit, session, "CallStats5", "A1").process);
    EXPECT_FALSE(ConnectToHotel(unit, session, "CallStats5", "A2").process);
    EXPECT_TRUE(ConnectToHotel(unit, session, "CallStats5", "V1").process);
    // VA1-only tools skip other dialects.
    EXPECT_FALSE(ConnectToHotel(unit, session, "CheckGUID", "A1").process);
}

TEST_F(HotelConnectionTest, MultiPropertyFromHotels2InBothDialects) {
    addHotel("V1", "VA1", va1Database("v1", {"V1"}));
    addHotel("V2", "VA1", va1Database("v2", {"V2", "V3"}));
    addHotel("A1", "ADS", adsFolder("a1", 1, true));
    addHotel("A2", "ADS", adsFolder("a2", 2, true));
    HotelSession session;
    // Each pair gives a hotel and the expected flag after probing. The flag is true only when
    // HOTELS2 holds more than one row, for example V2 with V2 and V3, or A2 with H0 and H1.
    const std::pair<const char*, bool> cases[] = {{"V1", false}, {"V2", true}, {"A1", false}, {"A2", true}};
    for (auto [code, multi] : cases) {
        ConnectToHotel(unit, session, "ConsumptionvsGoals", code);
        EXPECT_EQ(unit.MultiProperty, multi) << code;
    }
    // Routines that only clear the flag never probe.
    ConnectToHotel(unit, session, "RoomPace", "V2");
    // RunSQL only clears the flag, so whatever value RoomPace left, it ends false.
    ConnectToHotel(unit, session, "RunSQL", "V2");
    EXPECT_FALSE(unit.MultiProperty);
}

TEST_F(HotelConnectionTest, TheStepSaysWhyAHotelIsNotRead) {
    addHotel("V1", "VA1", va1Database("v1", {"V1"}));
    fs::create_directories(root / "empty");
    addHotel("V2", "VA1", (root / "empty").string() + "/");  // a database without HOTELS2
    addHotel("A1", "ADS", adsFolder("a1", 2, false));
    addHotel("A2", "ADS", adsFolder("a2", 1, true));
    struct Case {
        const char *routine, *code;
        bool process;
        Unread unread;
    };
    // A1 has no SALECALL.DBF, so its marker is missing. CheckGUID skips every hotel that is not
    // VA1. FlashRep1 passes A2 but reads none of its xBase tables. V2's database has no HOTELS2,
    // so the probe fails.
    const Case cases[] = {
        {"CallStats5", "V1", true, Unread::None},
        {"CallStats5", "ZZ9", false, Unread::UnknownCode},
        {"CallStats5", "A1", false, Unread::MarkerMissing},
        {"CallStats5", "A2", true, Unread::None},
        {"CheckGUID", "A2", false, Unread::DialectNotRead},
        {"FlashRep1", "A2", true, Unread::DialectNotRead},
        {"RoomPace", "A2", true, Unread::None},
        {"RoomPace", "V2", false, Unread::ConnectionFailed},
    };
    HotelSession session;
    for (const Case& c : cases) {
        const HotelStep step = TryConnectToHotel(unit, session, c.routine, c.code);
        EXPECT_EQ(step.process, c.process) << c.routine << " " << c.code;
        EXPECT_EQ(step.unread, c.unread) << c.routine << " " << c.code;
    }
    // For the same failure, TryConnectToHotel returns the hotel name and the error text, while
    // ConnectToHotel throws.
    const HotelStep failed = TryConnectToHotel(unit, session, "RoomPace", "V2");
    EXPECT_EQ(failed.name, "Name V2");
    EXPECT_NE(failed.error.find("HOTELS2 of hotel V2"), std::string::npos) << failed.error;
    EXPECT_THROW(ConnectToHotel(unit, session, "RoomPace", "V2"), std::runtime_error);
}

// A folder that cannot be read is no folder without tables: the step and a
// table's open say which hotel, which folder and why.
TEST_F(HotelConnectionTest, AnUnreadableFolderIsAnErrorNotAMissingTable) {
    addHotel("A1", "ADS", adsFolder("a1", 1, true));
    addHotel("V1", "VA1", va1Database("v1", {"V1"}));
    struct Case {
        const char *routine, *code, *folder;
    };
    const Case cases[] = {{"CallStats5", "A1", "a1"}, {"RoomPace", "V1", "v1"}};
    for (const Case& c : cases) {
        const fs::path folder = root / c.folder;
        // whereModesHold gives an empty result when folder modes do not stop the running user, and
        // the test then skips.
        fs::permissions(folder, fs::perms::none);
        const auto error = whereModesHold([&] {
            try {
                HotelSession session;
                ConnectToHotel(unit, session, c.routine, c.code);
                return std::string("read as a hotel");
            } catch (const ds::DatasetError& e) {
                return std::string(e.what());
            }
        });
        const auto opened = whereModesHold([&] {
            try {
                xbase::Table(folder.string() + "/", "SALECALL.DBF").open();
                return std::string("opened");
            } catch (const ds::DatasetError& e) {
                return std::string(e.what());
            }
        });
        // Access is given back before any check or skip, so TearDown's remove_all can delete the
        // folder.
        fs::permissions(folder, fs::perms::owner_all);
        if (!error || !opened) GTEST_SKIP() << "no user here whom a folder's mode stops";
        for (const std::string& part : {"hotel " + std::string(c.code) + " (Name " + c.code + ")",
                                        folder.string(), std::string("Permission denied"),
                                        std::string(". Ask for read access to that folder"),
                                        std::string(", or untick the hotel and run the report again.")})
            EXPECT_NE(error->find(part), std::string::npos) << *error;
        // find equals rfind only when the folder path appears exactly once in the message.
        EXPECT_EQ(error->find(folder.string()), error->rfind(folder.string())) << "the folder named once: " << *error;
        EXPECT_NE(opened->find("cannot read folder '" + folder.string() + "/': Permission denied"), std::string::npos)
            << *opened;
    }
    // These failures are thrown as errors and are never shown as messages.
    EXPECT_TRUE(headless.messages().empty());
}

// A database folder that is missing is what is wrong, not the statement a
// report sends there: the step names it and says what to do.
TEST_F(HotelConnectionTest, AMissingDatabaseFolderIsNamedAsWhatIsWrong) {
    // The folder is never created.
    const std::string gone = (root / "gone").string() + "/";
    addHotel("V9", "VA1", gone);
    HotelSession session;
    const HotelStep step = TryConnectToHotel(unit, session, "RoomPace", "V9");
    EXPECT_EQ(step.unread, Unread::ConnectionFailed);
    EXPECT_EQ(step.error, "Cannot reach hotel V9 (Name V9): its database folder " + gone +
                              " does not exist. Correct the hotel's entry in the hotel list, or put the folder back, "
                              "or untick the hotel and run the report again.");
}

// One folder is one database whichever build of the service told its
// identity (one of an earlier build tells no birth time); one made again on a
// removed one's inode is another.
TEST(DatabaseNames, AFolderIsOneDatabaseWhicheverBuildToldIt) {
    // `told` takes a slash-separated identity. Two of them are the same when every part matches,
    // and an identity without the last part matches one with any last part. A spelled name never
    // matches a told one. Every case is also checked the other way round.
    const std::string boot = "0b5c6e0a-1111-4222-8333-944445555666";
    struct Case {
        DatabaseName a, b;
        bool same;
    };
    const Case cases[] = {
        {DatabaseName::told(boot + "/2049/77/1700000000.123456789"),
         DatabaseName::told(boot + "/2049/77/1700000000.123456789"), true},
        {DatabaseName::told(boot + "/2049/77/1700000000.123456789"), DatabaseName::told(boot + "/2049/77"), true},
        {DatabaseName::told(boot + "/2049/77/1700000000.123456789"),
         DatabaseName::told(boot + "/2049/77/1700000099.000000001"), false},
        {DatabaseName::told(boot + "/2049/77"), DatabaseName::told(boot + "/2049/78"), false},
        {DatabaseName::told(boot + "/2049/77"), DatabaseName::spelled("tcp:127.0.0.1:3000/H1", "refused"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.sameAs(c.b), c.same) << c.a.key << " " << c.a.birth << " | " << c.b.key << " " << c.b.birth;
        EXPECT_EQ(c.b.sameAs(c.a), c.same);
    }
}

// Routines that read only their SQL hotels never open an xBase hotel's
// HOTELS2.DBF; those that read xBase tables still fail without it.
TEST_F(HotelConnectionTest, AFolderWithoutHotels2EndsOnlyTheRoutinesThatReadIt) {
    // The folder keeps salecall.dbf and gains PACERMS.DBF and SALES.DBF, so the markers of
    // RoomPace6, FlashRep1 and DEROSummary pass. Only HOTELS2.DBF is missing.
    const std::string folder = adsFolder("a", 0, true);
    fs::remove(root / "a" / "HOTELS2.DBF");
    xbase::Table::create(root / "a", "PACERMS.DBF", std::vector<ds::FieldDef>{{"LOCCODE", ds::FieldType::String, 5}});
    xbase::Table::create(root / "a", "SALES.DBF", std::vector<ds::FieldDef>{{"LOCCODE", ds::FieldType::String, 5}});
    addHotel("A1", "ADS", folder);
    HotelSession session;
    for (const char* routine : {"RoomPace6", "FlashRep1", "DEROSummary"}) {
        // The flag is set first to show that the step clears it for a hotel it does not probe.
        unit.MultiProperty = true;
        HotelStep step;
        ASSERT_NO_THROW(step = ConnectToHotel(unit, session, routine, "A1")) << routine;
        EXPECT_TRUE(step.process) << routine;
        EXPECT_EQ(step.unread, Unread::DialectNotRead) << routine;
        EXPECT_FALSE(unit.MultiProperty) << routine;
    }
    // A routine of "VA1" hotels only skips the folder without looking at it.
    const HotelStep skipped = ConnectToHotel(unit, session, "DERO_Wow", "A1");
    EXPECT_FALSE(skipped.process);
    EXPECT_EQ(skipped.unread, Unread::DialectNotRead);
    // TrackingRep and RoomPace read xBase tables, so without HOTELS2.DBF their step fails.
    EXPECT_EQ(TryConnectToHotel(unit, session, "TrackingRep", "A1").unread, Unread::ConnectionFailed);
    EXPECT_EQ(TryConnectToHotel(unit, session, "RoomPace", "A1").unread, Unread::ConnectionFailed);
}

// The PACERMS.DBF marker guards every hotel not "VA1", also a third dialect
// that the routine does not read.
TEST_F(HotelConnectionTest, PaceMarkerGuardsEveryDialectButVa1) {
    // XYZ is neither VA1 nor ADS. RoomPace3 and RoomPace5 read only ADS as xBase, but they still
    // require PACERMS.DBF, which only x2 gets.
    addHotel("X1", "XYZ", adsFolder("x1", 1, false));
    addHotel("X2", "XYZ", adsFolder("x2", 1, false));
    xbase::Table::create(root / "x2", "PACERMS.DBF", std::vector<ds::FieldDef>{{"LOCCODE", ds::FieldType::String, 5}});
    HotelSession session;
    for (const char* routine : {"RoomPace3", "RoomPace5"}) {
        const HotelStep without = ConnectToHotel(unit, session, routine, "X1");
        EXPECT_FALSE(without.process) << routine;
        EXPECT_EQ(without.unread, Unread::MarkerMissing) << routine;
        const HotelStep with = ConnectToHotel(unit, session, routine, "X2");
        EXPECT_TRUE(with.process) << routine;
        // A passing hotel of the third dialect goes down neither path, so the routine reads
        // nothing from it.
        EXPECT_FALSE(with.sqlPath || with.xbasePath) << routine;
        EXPECT_EQ(with.unread, Unread::DialectNotRead) << routine;
    }
}

TEST_F(HotelConnectionTest, AQuoteInAValueFindsItsRowInBothDialects) {
    const std::string name = "O'Hara's \"Inn\"";
    std::string va1 = va1Database("q", {"Q1"});
    {
        sql::Database db(root / "q");
        auto ins = db.inserter("HOTELS2");
        ins.add({"Q2", name});
        ins.commit();
    }
    addHotel("Q1", "VA1", va1);
    sql::ClientQuery q;
    ConnectToHotel(unit, *session, "TraceStats", "Q1", {&q});
    // SqlLiteral doubles the single quotes in the name, and exactly one row matches.
    q.setQuery("#T 300000 select * From Hotels2 " + SqlAnd("", "LOCNAME = " + SqlLiteral(name)));
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q["LOCCODE"].asString(), "Q2");

    // With zero rows, adsFolder only makes the folder. NAMES.DBF is then added to hold the two
    // values.
    std::string ads = adsFolder("qa", 0, false);
    xbase::Table::create(root / "qa", "NAMES.DBF", std::vector<ds::FieldDef>{{"LOCNAME", ds::FieldType::String, 30}});
    xbase::Table t(ads, "names.dbf");
    t.open();
    for (const std::string& n : {std::string("plain"), name}) {
        t.append();
        t["LOCNAME"].setValue(n);
        t.post();
    }
    // This name holds both quote kinds, so XbaseLiteral wraps it in brackets. A count of 1 shows
    // that "plain" is filtered out.
    t.setFilter("LOCNAME = " + XbaseLiteral(name));
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t["LOCNAME"].asString(), name);
}
