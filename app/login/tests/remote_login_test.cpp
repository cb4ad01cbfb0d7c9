// Log In over TCP to a query server on the loopback: stream formats, a wrong
// port, the shared secret (read for a "Remote" row only), and the rule that
// the dialog stays on TCP once a "Remote" row was used.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include "app/login/catalogue_grid.h"
#include "app/login/client_users_source.h"
#include "app/login/local_data_module.h"
#include "app/login/login_controller.h"
#include "app/login/login_dialog.h"
#include "platform/core/testing/child_process.h"
#include "platform/ui/prompts.h"
#include "app/login/show_login.h"
#include "app/login/tests/login_fixture.h"
#include "session/my_globals.h"
#include "session/settings.h"

namespace {

using logintest::CatalogueRow;
using logintest::UserRow;
namespace fs = std::filesystem;

// Installs settings for one test and puts back the defaults after it.
struct SettingsInForce {
    explicit SettingsInForce(const fs::path& secretFile) {
        session::Settings settings = session::defaultSettings();
        settings.remoteSecretFile = secretFile.string();
        session::useSettings(settings);
    }
    ~SettingsInForce() { session::useSettings(session::defaultSettings()); }
};

class RemoteLogin : public ::testing::Test {
protected:
    void SetUp() override {
        logintest::application();
        MyGlobals::ResetAll();
        login::LocalDataModule::discard();
        program = dir.sub("program");
        local = dir.sub("local");
        root = dir.sub("served");
        logintest::writeUsers(dir.sub("served/HOTEL1"), {{"remote1", "pw1", "Rita", "Remote", "RR1", "Remote, Rita"}});
        logintest::writeUsers(dir.sub("served/HOTEL2"), {{"remote2", "pw2", "Ron", "Second", "RS2", "Second, Ron"}});
        logintest::writeUsers(local, {{"local", "pwl", "Liz", "Local", "LL1", "Local, Liz"}});
        server = std::make_unique<logintest::Server>(root);
        SetUpCatalogue();
    }
    void TearDown() override { login::LocalDataModule::discard(); }

    // Rows in application-name order: A remote, B remote over HTTP, C remote on
    // a closed port, D local "HOTEL2" (with the server's address, used once on TCP).
    void SetUpCatalogue() {
        int port = server->port();
        logintest::writeCatalogue(program,
                                  {{"HOTEL1", "A remote", "Remote", "127.0.0.1", port},
                                   {"HOTEL1", "B remote http", "Remote", "127.0.0.1", port, "HTTP"},
                                   {"HOTEL1", "C closed port", "Remote", "127.0.0.1", closedPort()},
                                   {"HOTEL2", "D local", "Local", "127.0.0.1", port, "STANDARD", local.string()}},
                                  true);
    }
    void show() {
        dialog = std::make_unique<login::LoginDialog>(login::programLoginServices(program));
        dialog->show();
    }
    static int closedPort() {
        logintest::Folder empty;
        logintest::Server probe(empty.path());
        return probe.port();  // free again once the probe stops
    }
    void press(int row, const char* user, const char* password) {
        dialog->grid()->selectRow(row);
        auto* userEdit = dialog->findChild<QLineEdit*>("cxTextEdit1");
        auto* passEdit = dialog->findChild<QLineEdit*>("cxTextEdit2");
        userEdit->setText(user);
        passEdit->setText(password);
        QTest::mouseClick(dialog->findChild<QPushButton*>("cxButton1"), Qt::LeftButton);
    }

    logintest::Folder dir;
    std::filesystem::path program, local, root;
    std::unique_ptr<logintest::Server> server;
    std::unique_ptr<login::LoginDialog> dialog;
    std::vector<QString> messages;
    ui::PromptOverride prompts{{[](const QString&, const QString&) { return false; },
                                [this](const QString&, const QString& t) { messages.push_back(t); }}};
};

TEST_F(RemoteLogin, BothStreamFormatsReachTheServer) {
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        MyGlobals::ResetAll();
        show();
        press(row, "REMOTE1", "PW1");
        EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
        EXPECT_TRUE(MyGlobals::LoggedIn);
        EXPECT_EQ(MyGlobals::UserSid, "RR1");
        EXPECT_EQ(MyGlobals::ServerPort, server->port());
        EXPECT_EQ(MyGlobals::TransportFormat, row == 0 ? "STANDARD" : "HTTP");
    }
}

TEST_F(RemoteLogin, WrongPortIsAProblemConnectingAndIsNotCounted) {
    show();
    press(2, "REMOTE1", "PW1");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith("Problem Connecting...")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("127.0.0.1")) << messages[0].toStdString();
    EXPECT_EQ(dialog->attempts(), 1);
    EXPECT_FALSE(MyGlobals::LoggedIn);
    press(0, "REMOTE1", "PW1");
    EXPECT_TRUE(MyGlobals::LoggedIn);
}

TEST_F(RemoteLogin, AfterARemoteRowALocalRowAlsoGoesOverTcp) {
    show();
    press(0, "REMOTE1", "WRONG");
    EXPECT_EQ(dialog->attempts(), 2);
    press(3, "LOCAL", "PWL");  // the server's HOTEL2 has no such user
    EXPECT_FALSE(MyGlobals::LoggedIn);
    EXPECT_EQ(dialog->attempts(), 3);
    press(3, "REMOTE2", "PW2");
    EXPECT_TRUE(MyGlobals::LoggedIn);
    EXPECT_EQ(MyGlobals::UserSid, "RS2");
    EXPECT_EQ(MyGlobals::ConnectionType, "Local");
}

TEST_F(RemoteLogin, ALocalRowBeforeAnyRemoteOneUsesTheLocalDatabase) {
    show();
    press(3, "LOCAL", "PWL");
    EXPECT_TRUE(MyGlobals::LoggedIn);
    EXPECT_EQ(MyGlobals::UserSid, "LL1");
}

TEST_F(RemoteLogin, AServerWithASecretIsReachedOffTheFirstLoopbackAddress) {
    logintest::Server guarded(root, "127.0.0.2", "s3cret horse");
    program = dir.sub("guarded-program");
    logintest::writeCatalogue(program, {{"HOTEL1", "A guarded", "Remote", "127.0.0.2", guarded.port()}}, true);
    const std::filesystem::path secretFile = dir.path() / "query-secret";
    const SettingsInForce settings(secretFile);

    // A wrong secret: refused, with where the secret comes from; the attempt is not counted.
    std::ofstream(secretFile) << "wrong horse\n";
    show();
    press(0, "REMOTE1", "PW1");
    ASSERT_EQ(messages.size(), 1u);
    const std::string refused = messages[0].toStdString();
    EXPECT_EQ(refused.rfind("Problem Connecting...", 0), 0u) << refused;
    // Every row goes to the server from now on: how to log in on this computer.
    for (const char* part : {"shared secret sent is not the server's", "[Remote] SecretFile", "127.0.0.2",
                             "close the program, start it again and pick its row first"})
        EXPECT_NE(refused.find(part), std::string::npos) << part << " in " << refused;
    EXPECT_EQ(dialog->attempts(), 1);

    std::ofstream(secretFile) << "s3cret horse\n";
    press(0, "REMOTE1", "PW1");
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(MyGlobals::LoggedIn);
    EXPECT_EQ(MyGlobals::UserSid, "RR1");
}

// A login on this computer needs no secret: a secret file that cannot be
// read (a folder in its place stops every user) fails only the "Remote" row,
// whose message names the file, the reason and the setting.
TEST_F(RemoteLogin, ALocalRowLogsInWhereTheSecretCannotBeRead) {
    const fs::path secretFile = dir.sub("query-secret");
    const SettingsInForce settings(secretFile);
    show();
    press(3, "LOCAL", "PWL");
    EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
    EXPECT_TRUE(MyGlobals::LoggedIn);
    EXPECT_EQ(MyGlobals::UserSid, "LL1");
    EXPECT_NO_THROW(login::openUsersForEditing("select * from USERS")) << "the user window of the same row";

    MyGlobals::ResetAll();
    press(0, "REMOTE1", "PW1");
    ASSERT_EQ(messages.size(), 1u);
    const std::string refused = messages[0].toStdString();
    for (const std::string& part : {std::string("Problem Connecting..."), "'" + secretFile.string() + "'",
                                    std::string(": is a directory. Check the file, or set [Remote] SecretFile")})
        EXPECT_NE(refused.find(part), std::string::npos) << part << " in " << refused;
    EXPECT_FALSE(MyGlobals::LoggedIn);
}

// A pipe in place of the secret file is never waited on: the "Remote" row
// says what stands there.
TEST_F(RemoteLogin, APipeAsTheSecretFileIsSaidNotWaitedOn) {
    const fs::path secretFile = dir.path() / "query-secret";
    ASSERT_EQ(::mkfifo(secretFile.c_str(), 0600), 0);
    const SettingsInForce settings(secretFile);
    show();
    press(0, "REMOTE1", "PW1");
    ASSERT_EQ(messages.size(), 1u);
    const std::string refused = messages[0].toStdString();
    EXPECT_NE(refused.find(": it is no plain file (a pipe, socket or device). Check the file"), std::string::npos)
        << refused;
    EXPECT_FALSE(MyGlobals::LoggedIn);
}

// The secret file of another user (no read permission for this one): the
// local row logs in, the user window opens, and the "Remote" row says why it
// cannot and what to do.
TEST_F(RemoteLogin, ASecretFileThisUserMayNotReadStopsOnlyTheRemoteRow) {
    const fs::path secretFile = dir.path() / "query-secret";
    std::ofstream(secretFile) << "s3cret horse\n";
    fs::permissions(secretFile, fs::perms::none);
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    const SettingsInForce settings(secretFile);
    const int port = server->port();
    const auto said = core::testing::whereModesHold([&] {
        login::ClientUsersSource users;
        login::LoginController controller(users, {[](std::string_view) { return false; }, "SYS"});
        controller.start();
        login::TConnectionEntry row;
        row.database = "HOTEL2";
        row.connectionType = "Local";
        row.localDatabase = local.string();
        const auto atHome = controller.press(row, "LOCAL", "PWL");
        std::string out = atHome.kind == login::LoginController::Outcome::LoggedIn ? "logged in" : atHome.detail;
        try {
            login::openUsersForEditing("select * from USERS");
            out += "; users shown";
        } catch (const std::exception& e) {
            out += std::string("; ") + e.what();
        }
        row = {"HOTEL1", "A remote", "Remote", "127.0.0.1", port};
        row.transport = "STANDARD";
        const auto remote = controller.press(row, "REMOTE1", "PW1");
        return out + "\n" + (remote.kind == login::LoginController::Outcome::ProblemConnecting ? remote.detail : "reached");
    });
    if (!said) GTEST_SKIP() << "no user here whom a file's mode stops";
    EXPECT_EQ(said->substr(0, said->find('\n')), "logged in; users shown");
    const std::string remote = said->substr(said->find('\n') + 1);
    for (const std::string& part :
         {"Cannot read the query server's shared secret from '" + secretFile.string() + "'",
          std::string(": permission denied. Ask for read access to that file, or set [Remote] SecretFile in "
                      "corporate-reporting.ini to a file of yours that holds the server's secret.")})
        EXPECT_NE(remote.find(part), std::string::npos) << part << " in " << remote;
}

}  // namespace
