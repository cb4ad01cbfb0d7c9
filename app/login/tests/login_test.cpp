// Log In on real tables: the catalogue in the program folder, USERS in a
// local database folder reached through the in-process query service.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include "app/login/catalogue_grid.h"
#include "app/login/local_data_module.h"
#include "platform/sql/client_query.h"
#include "app/login/login_dialog.h"
#include "platform/ui/prompts.h"
#include "app/login/show_login.h"
#include "app/login/tests/login_fixture.h"
#include "session/my_globals.h"
#include "session/settings.h"
#include "platform/core/text.h"

namespace {

using logintest::CatalogueRow;
using logintest::UserRow;

// The rows are in table order, with ADMIN false, true and null. Ann Jones comes first, and the
// service-password test relies on that order.
std::vector<UserRow> threeUsers() {
    return {{"ajones", "apass", "Ann", "Jones", "AJ1", "Jones, Ann", false},
            {"jdoe", "secret", "John", "Doe", "JD2", "Doe, John", true},
            {"msmith", "pw3", "Mary", "Smith", "MS3", "Smith, Mary", std::nullopt}};
}

class Login : public ::testing::Test {
protected:
    // Qt needs the application before any widget exists. The globals and the local data module are
    // process-wide, so they are reset here to drop what earlier tests left. The settings point
    // localDatabase at default-db so a test can tell when no row was used.
    void SetUp() override {
        logintest::application();
        MyGlobals::ResetAll();
        login::LocalDataModule::discard();
        settings.localDatabase = (dir.path() / "default-db").string();
        session::useSettings(settings);
        program = dir.sub("program");
        hotel = dir.sub("hotel");
    }
    // Puts back the default settings so tests run after this one do not see this test's
    // localDatabase.
    void TearDown() override {
        login::LocalDataModule::discard();
        session::useSettings(session::defaultSettings());
    }
    void writeLocalCatalogue() {
        // A single Local row whose LOCALDATABASE is the hotel folder, written with the ALIASNAME
        // index.
        logintest::writeCatalogue(program, {{"HOTEL1", "Local Hotel", "Local", "", 0, "STANDARD", hotel.string()}},
                                  true);
    }
    void show() {
        // The services are built from the program folder, so the catalogue must already be written
        // before show().
        dialog = std::make_unique<login::LoginDialog>(login::programLoginServices(program));
        dialog->show();
    }
    template <class W>
    W* child(const char* name) {
        W* w = dialog->findChild<W*>(name);
        // A missing widget is reported by its object name.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void press(const char* user, const char* password) {
        // Both edits are cleared first, so the typed keys replace whatever an earlier press left
        // rather than adding to it.
        child<QLineEdit>("cxTextEdit1")->clear();
        child<QLineEdit>("cxTextEdit2")->clear();
        QTest::keyClicks(child<QLineEdit>("cxTextEdit1"), user);
        QTest::keyClicks(child<QLineEdit>("cxTextEdit2"), password);
        QTest::mouseClick(child<QPushButton>("cxButton1"), Qt::LeftButton);
    }
    bool closed() const { return !dialog->isVisible(); }

    logintest::Folder dir;
    std::filesystem::path program, hotel;
    session::Settings settings = session::defaultSettings();
    std::unique_ptr<login::LoginDialog> dialog;
    std::vector<QString> messages;
    // Questions are answered no, and the text of every message is kept in messages so tests can
    // check it.
    ui::PromptOverride prompts{{[](const QString&, const QString&) { return false; },
                                [this](const QString&, const QString& t) { messages.push_back(t); }}};
};

// Lower-case stored credentials must match however they are typed. The edits upper-case what is
// typed, "jDoe" shows as "JDOE", and the password field echoes '*'.
TEST_F(Login, CredentialsTypedInAnyCaseMatchLowerCaseStoredOnes) {
    writeLocalCatalogue();
    logintest::writeUsers(hotel, threeUsers());
    show();
    QTest::keyClicks(child<QLineEdit>("cxTextEdit1"), "jDoe");
    QTest::keyClicks(child<QLineEdit>("cxTextEdit2"), "seCret");
    EXPECT_EQ(child<QLineEdit>("cxTextEdit1")->text(), "JDOE");
    EXPECT_EQ(child<QLineEdit>("cxTextEdit2")->text(), "SECRET");
    auto* password = child<QLineEdit>("cxTextEdit2");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password), '*');
    QTest::mouseClick(child<QPushButton>("cxButton1"), Qt::LeftButton);

    EXPECT_TRUE(closed());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(MyGlobals::LoggedIn);
    EXPECT_EQ(MyGlobals::UserSid, "JD2");
    EXPECT_EQ(MyGlobals::UserFullName, "John Doe");
    EXPECT_EQ(MyGlobals::UserDisplayName, "Doe, John");
    EXPECT_EQ(MyGlobals::UserLastName, "Doe");
    EXPECT_TRUE(MyGlobals::AdminMode);
    EXPECT_TRUE(MyGlobals::UserRights.get("dailytracking_delete"));
    // All three display names appear in table order, not just the one for the user who logged in.
    EXPECT_EQ(MyGlobals::UserNames, (std::vector<std::string>{"Jones, Ann", "Doe, John", "Smith, Mary"}));
    EXPECT_EQ(MyGlobals::ConnectionDatabase, "HOTEL1");
    EXPECT_EQ(MyGlobals::HotelAliasName, "Local Hotel");
    EXPECT_EQ(MyGlobals::LocalDatabase, hotel.string());
    EXPECT_EQ(login::LocalDataModule::instance().folder(), hotel);
    // The in-process server lists its services: the inventory and the query service.
    sql::ClientConnectionPool pool(std::make_shared<sql::LocalTransport>(login::LocalDataModule::instance().service()));
    EXPECT_EQ(sql::listServices(&pool), (std::vector<sql::ServiceEntry>{{sql::kInventoryServiceName, sql::kServiceVersion},
                                                                        {sql::kServiceName, sql::kServiceVersion}}));
}

TEST_F(Login, ServicePasswordLogsInAsTheFirstRowWithTheFixedSalesId) {
    writeLocalCatalogue();
    logintest::writeUsers(hotel, threeUsers());
    show();
    // Whatever logon is typed, the service password logs in as the first USERS row (Jones, Ann)
    // with the fixed id "SYS".
    press("msmith", "marlow52");
    EXPECT_TRUE(closed());
    EXPECT_TRUE(MyGlobals::LoggedIn);
    EXPECT_EQ(MyGlobals::UserSid, "SYS");
    EXPECT_EQ(MyGlobals::UserDisplayName, "Jones, Ann");
}

TEST_F(Login, EmptyServicePasswordSettingDoesNothing) {
    // With the stored hash cleared, the same password is simply wrong. The count moves from 1 to
    // 2, so attempts() shows the number of the next try.
    settings.servicePasswordSha256.clear();
    session::useSettings(settings);
    writeLocalCatalogue();
    logintest::writeUsers(hotel, threeUsers());
    show();
    press("nobody", "marlow52");
    EXPECT_FALSE(closed());
    EXPECT_FALSE(MyGlobals::LoggedIn);
    EXPECT_EQ(dialog->attempts(), 2);
}

// Trace: after presses 1 and 2 the label stays empty, after presses 3 and 4 it reads "Last
// Try...", and each press clears the user edit. The fifth press rejects the dialog even though the
// password is right.
TEST_F(Login, FourWrongPressesThenTheFifthClosesWithoutChecking) {
    writeLocalCatalogue();
    logintest::writeUsers(hotel, threeUsers());
    show();
    auto* label = child<QLabel>("cxLabel3");
    for (int i = 1; i <= 4; ++i) {
        press("jdoe", "wrong");
        EXPECT_FALSE(closed()) << i;
        EXPECT_EQ(label->text(), i >= 3 ? "Last Try..." : "") << i;
        EXPECT_EQ(child<QLineEdit>("cxTextEdit1")->text(), "") << i;
    }
    press("jdoe", "secret");
    EXPECT_TRUE(closed());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(MyGlobals::LoggedIn);
    EXPECT_TRUE(MyGlobals::UserSid.empty());
}

// The users statement the database refused: the reason in the text, the
// statement under the details.
TEST_F(Login, ARefusedUsersStatementGoesToTheDetails) {
    writeLocalCatalogue();  // the hotel folder has no USERS yet
    std::vector<std::pair<QString, QString>> errors;
    // The third handler takes the text and the details apart, so the test can check that each
    // holds its own part.
    ui::PromptOverride detailed{{[](const QString&, const QString&) { return false; },
                                 [this](const QString&, const QString& t) { messages.push_back(t); },
                                 [&](const QString&, const QString& text, const QString& details) {
                                     errors.emplace_back(text, details);
                                 }}};
    show();
    press("jdoe", "secret");
    // When no detailed error arrives, the first plain message is streamed out to show what came
    // instead.
    ASSERT_EQ(errors.size(), 1u) << (messages.empty() ? "" : messages[0].toStdString());
    const auto& [text, details] = errors[0];
    EXPECT_TRUE(text.startsWith("Problem Connecting...")) << text.toStdString();
    EXPECT_FALSE(text.contains("in statement")) << text.toStdString();
    EXPECT_TRUE(details.contains("USERS", Qt::CaseInsensitive)) << details.toStdString();
    EXPECT_FALSE(text.contains(details)) << text.toStdString();
}

// When USERS is missing, the connection fails, the count stays at 1 and the user edit keeps
// "JDOE". A wrong password would clear that edit instead.
TEST_F(Login, FailedConnectionIsNotCounted) {
    writeLocalCatalogue();  // the hotel folder has no USERS yet
    show();
    press("jdoe", "secret");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith("Problem Connecting...")) << messages[0].toStdString();
    EXPECT_EQ(dialog->attempts(), 1);
    EXPECT_EQ(child<QLineEdit>("cxTextEdit1")->text(), "JDOE");
    EXPECT_FALSE(closed());

    logintest::writeUsers(hotel, threeUsers());
    // Once the table exists, double-clicking row 0 retries the login without retyping anything.
    emit dialog->grid()->doubleClicked(dialog->grid()->model()->index(0, 1));  // acts as Log In
    EXPECT_TRUE(closed());
    EXPECT_TRUE(MyGlobals::LoggedIn);
}

TEST_F(Login, AdminColumnDecidesAdministratorModeOnlyWhenPresent) {
    struct Case {
        bool withAdmin;
        bool marker;
        const char* user;
        const char* password;
        bool expected;
    };
    // With no ADMIN column, AdminMode keeps whatever was preset. With the column, it decides on
    // its own: msmith's null gives false over a true marker, and jdoe's true wins over a false
    // marker.
    const Case cases[] = {{false, true, "jdoe", "secret", true},    // no column: the marker file's mode stays
                          {false, false, "jdoe", "secret", false},  //
                          {true, true, "msmith", "pw3", false},     // ADMIN null reads false
                          {true, false, "jdoe", "secret", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + (c.withAdmin ? " with ADMIN" : " without ADMIN"));
        // Each case gets a new folder, because writeUsers creates USERS and cannot write into an
        // existing one. discard makes the module open this new hotel.
        logintest::Folder fresh;
        hotel = fresh.sub("hotel");
        program = fresh.sub("program");
        login::LocalDataModule::discard();
        writeLocalCatalogue();
        logintest::writeUsers(hotel, threeUsers(), {.withAdmin = c.withAdmin});
        MyGlobals::AdminMode = c.marker;
        show();
        press(c.user, c.password);
        EXPECT_TRUE(MyGlobals::LoggedIn);
        EXPECT_EQ(MyGlobals::AdminMode, c.expected);
    }
}

TEST_F(Login, UsersLackingAColumnGivesAMessageAndLeavesNobodyLoggedIn) {
    // One login key column and one rights column. The message must name the missing column in
    // lower case.
    for (const char* column : {"USERLOGON", "CALLS_EDIT_OTHERS"}) {
        SCOPED_TRACE(column);
        logintest::Folder fresh;
        hotel = fresh.sub("hotel");
        program = fresh.sub("program");
        login::LocalDataModule::discard();
        MyGlobals::ResetAll();
        messages.clear();
        writeLocalCatalogue();
        logintest::writeUsers(hotel, threeUsers(), {.without = column});
        show();
        press("jdoe", "secret");
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].contains(QString::fromStdString(core::toLower(column)))) << messages[0].toStdString();
        EXPECT_FALSE(closed());
        EXPECT_FALSE(MyGlobals::LoggedIn);
        EXPECT_TRUE(MyGlobals::UserSid.empty());
        EXPECT_TRUE(MyGlobals::UserNames.empty());
        EXPECT_EQ(dialog->attempts(), 1);
        // The second press also fails, which shows the first one left no partial state behind.
        press("jdoe", "secret");  // still refused: nothing was half-set
        EXPECT_FALSE(MyGlobals::LoggedIn);
    }
}

TEST_F(Login, CloseBoxAndCancelLeaveNobodyLoggedIn) {
    writeLocalCatalogue();
    logintest::writeUsers(hotel, threeUsers());
    MyGlobals::LoggedIn = true;  // whatever came before
    show();
    // The close box alone clears a LoggedIn that was already set.
    dialog->close();
    EXPECT_FALSE(MyGlobals::LoggedIn);
    show();
    MyGlobals::LoggedIn = true;
    // Cancel closes the dialog and also clears LoggedIn.
    QTest::mouseClick(child<QPushButton>("cxButton2"), Qt::LeftButton);
    EXPECT_TRUE(closed());
    EXPECT_FALSE(MyGlobals::LoggedIn);
}

// The press goes on with an empty row; its failure says the list is empty,
// not what the empty row's folder lacks.
TEST_F(Login, EmptyCatalogueFailsWithProblemConnecting) {
    logintest::writeCatalogue(program, {}, true);
    show();
    press("jdoe", "secret");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith("Problem Connecting..."));
    EXPECT_TRUE(messages[0].contains("The list of connections is empty")) << messages[0].toStdString();
    EXPECT_FALSE(messages[0].contains("not found")) << messages[0].toStdString();
    // ServerPort stays 0 and the module keeps the settings' default-db folder, which shows the
    // empty row was never connected to.
    EXPECT_EQ(MyGlobals::ServerPort, 0);
    EXPECT_EQ(login::LocalDataModule::instance().folder(), dir.path() / "default-db");
}

// A start from a folder without the catalogue (not the program folder): the
// message names the folder looked in and how to start the program, and the
// login ends rather than offering an empty catalogue.
TEST_F(Login, MissingCatalogueSaysWhereItLookedAndEndsTheLogin) {
    MyGlobals::LoggedIn = true;  // whatever came before
    // No catalogue is written here, so the message appears while show() runs.
    show();
    ASSERT_EQ(messages.size(), 1u);
    for (const QString& part : {QString("LOGPATHCR.va1 is not in ") + QString::fromStdString(program.string()),
                                QString("Start the program from its program folder"),
                                QString("The program ends now.")})
        EXPECT_TRUE(messages[0].contains(part)) << messages[0].toStdString();
    // The dialog is seen as closed only after the pending events have run.
    QCoreApplication::processEvents();
    EXPECT_TRUE(closed());
    EXPECT_FALSE(MyGlobals::LoggedIn);
}

}  // namespace
