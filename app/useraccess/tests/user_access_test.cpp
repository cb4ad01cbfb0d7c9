// The window "User Access" on a real USERS table reached through the
// in-process query service.

#include "app/useraccess/user_access_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolBar>

#include "app/login/client_users_source.h"
#include "app/login/local_data_module.h"
#include "platform/ui/prompts.h"
#include "app/login/tests/login_fixture.h"
#include "session/my_globals.h"
#include "app/useraccess/user_columns.h"
#include "platform/core/clock.h"
#include "platform/core/testing/file_call_faults.h"
#include "platform/sql/database.h"

namespace {

using logintest::UserRow;
using Mode = useraccess::UserAccessWindow::EditMode;

// Rows give logon, password, first name, last name, SID and display name, then a flag; jdoe alone
// has it true and is the one a non-administrator does not see.
std::vector<UserRow> threeUsers() {
    return {{"ajones", "apass", "Ann", "Jones", "AJ1", "Jones, Ann", false},
            {"jdoe", "secret", "John", "Doe", "JD2", "Doe, John", true},
            {"msmith", "pw3", "Mary", "Smith", "MS3", "Smith, Mary", std::nullopt, false}};
}

// Every test starts from reset globals, a discarded local data module and a Local connection to
// HOTEL1 in a fresh folder, as administrator; tests that need other globals change them before
// show().
class UserAccess : public ::testing::Test {
protected:
    void SetUp() override {
        logintest::application();
        MyGlobals::ResetAll();
        login::LocalDataModule::discard();
        MyGlobals::ConnectionType = "Local";
        MyGlobals::ConnectionDatabase = "HOTEL1";
        MyGlobals::LocalDatabase = dir.path().string();
        MyGlobals::AdminMode = true;
    }
    // Discarding again after the test keeps the next test from finding this test's data module.
    void TearDown() override { login::LocalDataModule::discard(); }

    // The USERS rows must be written before the window is built, because the window is given
    // login::openUsersForEditing and reads through it.
    void show(const std::vector<UserRow>& rows = threeUsers()) {
        logintest::writeUsers(dir.path(), rows);
        window = std::make_unique<useraccess::UserAccessWindow>(login::openUsersForEditing);
        window->show();
    }
    // A missing name records a failure at once instead of crashing later; the caller still gets
    // nullptr.
    template <class W>
    W* child(const QString& name) {
        W* w = window->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    QLineEdit* edit(const char* column) { return child<QLineEdit>(QString("cxDBTextEdit_") + column); }
    QCheckBox* box(const std::string& column) { return child<QCheckBox>(QString::fromStdString("cxDBCheckBox_" + column)); }
    QTableView* grid() { return child<QTableView>("cxGrid1DBTableView1"); }
    // Column 3 of the grid holds the logon; the first matching row is selected, and a missing
    // logon fails the test.
    void selectLogon(const char* logon) {
        auto* m = grid()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->data(m->index(r, 3)).toString() == logon) return grid()->selectRow(r);
        ADD_FAILURE() << "no row " << logon;
    }
    // Clearing and then typing key by key sends the same key events a user's typing would, unlike
    // setting the text.
    void type(const char* column, const char* text) {
        edit(column)->clear();
        QTest::keyClicks(edit(column), text);
    }
    // The stored USERS rows, by logon.
    std::map<std::string, std::map<std::string, core::Value>> stored() {
        sql::RecordSet rs = sql::Database(dir.path()).query("select * from USERS");
        std::map<std::string, std::map<std::string, core::Value>> out;
        for (size_t r = 0; r < rs.rows.size(); ++r) {
            std::map<std::string, core::Value> row;
            for (size_t c = 0; c < rs.fields.size(); ++c) row[rs.fields[c].name] = rs.rows.value(r, int(c));
            // Rows are keyed by USERLOGON as stored, so a user saved through Ok appears in upper
            // case (ZYOUNG) while seeded users keep theirs (jdoe).
            out[row["USERLOGON"].toString()] = row;
        }
        return out;
    }

    logintest::Folder dir;
    std::unique_ptr<useraccess::UserAccessWindow> window;
    std::vector<QString> messages;
    // The answer every yes/no question gets; tests set it to true before a call to take the Yes
    // branch.
    bool answer = false;
    // Questions are recorded as caption|text and messages as text alone, so one vector shows both
    // in the order they came.
    ui::PromptOverride prompts{{[this](const QString& c, const QString& t) {
                                    messages.push_back(c + "|" + t);
                                    return answer;
                                },
                                [this](const QString&, const QString& t) { messages.push_back(t); }}};
};

TEST_F(UserAccess, AddThenOkFillsPasswordDisplayNameKeyAndTheNewUserRights) {
    show();
    window->addUser();
    EXPECT_EQ(window->editMode(), Mode::Adding);
    // Adding hides the main toolbar, shows the edit toolbar and disables the first tab.
    EXPECT_TRUE(child<QToolBar>("dxBarManager1Bar1")->isHidden());
    EXPECT_FALSE(child<QToolBar>("dxBarManager1Bar2")->isHidden());
    EXPECT_FALSE(child<QTabWidget>("RzPageControl1")->isTabEnabled(0));
    // A new user starts with default rights, ACCOUNTS on and HOLD_ALL_SPACE off, and the boxes can
    // be changed while adding.
    EXPECT_TRUE(box("ACCOUNTS")->isChecked());
    EXPECT_FALSE(box("HOLD_ALL_SPACE")->isChecked());
    EXPECT_TRUE(box("ACCOUNTS")->isEnabled());
    type("FIRSTNAME", "Zoe");
    // The trailing space in 'Young ' is trimmed: the stored display name is 'Young, Zoe'.
    type("LASTNAME", "Young ");
    type("SID", "zy1");
    type("USERLOGON", "zyoung");
    // Ok upper-cases the logon and SID, sets the password to the first name in upper case and
    // builds NAME as last name, comma, first name.
    window->okEdit();
    EXPECT_TRUE(messages.empty()) << messages[0].toStdString();
    EXPECT_EQ(window->editMode(), Mode::None);
    EXPECT_FALSE(box("ACCOUNTS")->isEnabled());

    auto rows = stored();
    ASSERT_TRUE(rows.count("ZYOUNG"));
    auto& u = rows["ZYOUNG"];
    EXPECT_EQ(u["PASSWORD"].toString(), "ZOE");
    EXPECT_EQ(u["NAME"].toString(), "Young, Zoe");
    EXPECT_EQ(u["SID"].toString(), "ZY1");
    std::string key = u["SGUID"].toString();
    // A braced GUID has 38 characters: 32 hex digits, four dashes and two braces.
    EXPECT_EQ(key.size(), 38u);
    EXPECT_EQ(key.front(), '{');
    EXPECT_EQ(u["ADMIN"], core::Value(false));
    EXPECT_EQ(u["USERACCESS"], core::Value(false));
    EXPECT_TRUE(u["DASHBOARD"].isNull());
    EXPECT_TRUE(u["VIEWONLY_USER"].isNull());
    int onCount = 0;
    for (const auto& [column, v] : u) onCount += v.isBool() && v.toBool();
    // Counts every true boolean in the stored row, ADMIN and USERACCESS being false; 69 is the
    // number of rights a new user gets.
    EXPECT_EQ(onCount, 69);
}

TEST_F(UserAccess, MissingFieldsKeepTheRowOpenForEditing) {
    show();
    window->addUser();
    type("FIRSTNAME", "Zoe");
    type("LASTNAME", "Young");
    type("SID", "ZY1");
    window->okEdit();
    // Without a logon Ok refuses with a single message, keeps Adding and the edit toolbar, and
    // stores nothing.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Please Fill In Fields!");
    EXPECT_EQ(window->editMode(), Mode::Adding);
    EXPECT_FALSE(child<QToolBar>("dxBarManager1Bar2")->isHidden());
    EXPECT_EQ(stored().size(), 3u);
    // Supplying the logon alone is enough for the second Ok to store a fourth row and leave
    // editing.
    type("USERLOGON", "zy");
    window->okEdit();
    EXPECT_EQ(window->editMode(), Mode::None);
    EXPECT_EQ(stored().size(), 4u);
}

TEST_F(UserAccess, NonAdministratorSeesNoAdministratorsAndNoPasswords) {
    MyGlobals::AdminMode = false;
    show();
    auto* m = grid()->model();
    std::vector<std::string> logons;
    for (int r = 0; r < m->rowCount(); ++r) logons.push_back(m->data(m->index(r, 3)).toString().toStdString());
    EXPECT_EQ(logons, (std::vector<std::string>{"ajones", "msmith"}));
    // Column 4 is the password column; it and the password edit are hidden from a
    // non-administrator.
    EXPECT_TRUE(grid()->isColumnHidden(4));
    EXPECT_TRUE(edit("PASSWORD")->isHidden());
}

TEST_F(UserAccess, AdministratorSeesPasswordsMasked) {
    show();
    auto* m = grid()->model();
    EXPECT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->headerData(4, Qt::Horizontal).toString(), "Password");
    EXPECT_FALSE(grid()->isColumnHidden(4));
    // Every password shows as five asterisks whatever its length: apass has 5 characters, secret 6
    // and pw3 3.
    for (int r = 0; r < 3; ++r) EXPECT_EQ(m->data(m->index(r, 4)).toString(), "*****");
    EXPECT_EQ(edit("PASSWORD")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit("PASSWORD")->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit("PASSWORD")),
              '*');
    // Row 0 is John because rows are sorted by last name: Doe, Jones, Smith.
    EXPECT_EQ(m->data(m->index(0, 1)).toString(), "John");  // ordered by last name
}

TEST_F(UserAccess, CopyTakesRightsAndLaterColumnsWithANewKeyAndToday) {
    show();
    // A fixed clock pins today so that the copy's PWDATE can be compared with an exact date.
    core::FixedClock clock(core::Date::fromYmd(2025, 4, 3));
    selectLogon("jdoe");
    window->copyUser();
    EXPECT_EQ(window->editMode(), Mode::Adding);
    // The copy starts with an empty logon but with jdoe's rights, such as CALLS_DELETE_OTHERS.
    EXPECT_EQ(edit("USERLOGON")->text(), "");
    EXPECT_TRUE(box("CALLS_DELETE_OTHERS")->isChecked());
    type("FIRSTNAME", "Jim");
    type("LASTNAME", "Doe");
    type("SID", "JD9");
    type("USERLOGON", "jimdoe");
    type("PASSWORD", "pw");
    window->okEdit();
    ASSERT_TRUE(messages.empty()) << messages[0].toStdString();
    auto rows = stored();
    auto& copy = rows["JIMDOE"];
    // The source keeps its lowercase key jdoe; only rows saved through Ok are upper-cased.
    auto& source = rows["jdoe"];
    EXPECT_NE(copy["SGUID"], source["SGUID"]);
    EXPECT_EQ(copy["PWDATE"], core::Value(core::Date::fromYmd(2025, 4, 3)));
    EXPECT_EQ(copy["PASSWORD"].toString(), "PW");
    // Every right box column of the copy must equal the source's, while its SGUID differs and its
    // password is upper-cased.
    for (const auto& group : useraccess::rightBoxGroups())
        for (const auto& b : group.boxes) EXPECT_EQ(copy[b.column], source[b.column]) << b.column;
}

TEST_F(UserAccess, CopyOfARowWithoutKeyIsRefusedWithAMessage) {
    auto rows = threeUsers();
    // With '-' in jdoe's SGUID, copying is refused with one message naming SGUID, the window stays
    // out of Adding and nothing is stored.
    rows[1].guid = "-";
    show(rows);
    selectLogon("jdoe");
    window->copyUser();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains("SGUID")) << messages[0].toStdString();
    EXPECT_EQ(window->editMode(), Mode::None);
    EXPECT_FALSE(child<QToolBar>("dxBarManager1Bar1")->isHidden());
    EXPECT_EQ(stored().size(), 3u);
}

TEST_F(UserAccess, RefusedPostStaysInEditingWithTheError) {
    auto rows = threeUsers();
    // ajones and msmith share one SGUID, so saving msmith's edit is refused; the window stays in
    // Editing with the typed text and the stored row is unchanged.
    rows[2].guid = rows[0].guid = "{11111111-1111-1111-1111-111111111111}";
    show(rows);
    selectLogon("msmith");
    window->editUser();
    type("LASTNAME", "Smythe");
    window->okEdit();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith("The user could not be saved")) << messages[0].toStdString();
    EXPECT_EQ(window->editMode(), Mode::Editing);
    EXPECT_EQ(edit("LASTNAME")->text(), "Smythe");
    EXPECT_EQ(stored()["msmith"]["LASTNAME"].toString(), "Smith");
    // Cancel is the way out of a refused edit.
    window->cancelEdit();
    EXPECT_EQ(window->editMode(), Mode::None);
}

// Another user works on the same USERS rows meanwhile (straight into the database).
struct OtherUser {
    const logintest::Folder& dir;
    // Each statement runs on its own connection to the folder, apart from the window's.
    void run(const std::string& statement) const { sql::Database(dir.path()).execute(statement); }
};

TEST_F(UserAccess, AnEditKeepsAnotherUsersChangeAndAsksAboutTheSameField) {
    struct Case {
        const char* name;
        const char* other;  // the other user's statement
        int choice;         // 0 keep theirs, 1 overwrite, 2 cancel
        bool saved;
        const char *first, *last;  // stored afterwards; nullptr: the row is gone
    };
    // Each case edits jdoe's FIRSTNAME to Jon, and the other user changes LASTNAME, changes
    // FIRSTNAME or deletes the row before Ok.
    const Case cases[] = {
        {"both kept", "UPDATE USERS SET LASTNAME = 'Dough' WHERE USERLOGON = 'jdoe'", 2, true, "Jon", "Dough"},
        {"keep theirs", "UPDATE USERS SET FIRSTNAME = 'Johnny' WHERE USERLOGON = 'jdoe'", 0, true, "Johnny", "Doe"},
        {"overwrite", "UPDATE USERS SET FIRSTNAME = 'Johnny' WHERE USERLOGON = 'jdoe'", 1, true, "Jon", "Doe"},
        {"cancel", "UPDATE USERS SET FIRSTNAME = 'Johnny' WHERE USERLOGON = 'jdoe'", 2, false, "Johnny", "Doe"},
        {"deleted meanwhile", "DELETE FROM USERS WHERE USERLOGON = 'jdoe'", 2, false, nullptr, nullptr},
    };
    // Each case starts from a dropped USERS table, a discarded module and no window, so cases
    // share neither rows nor state.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        login::LocalDataModule::discard();
        sql::Database(dir.path()).execute("DROP TABLE IF EXISTS USERS");
        messages.clear();
        std::vector<std::string> asked;
        // Questions are recorded and answered No, the third handler is left null, and the fourth,
        // a choice among buttons, is recorded and returns the case's choice.
        ui::PromptOverride choices({[&](const QString&, const QString& t) {
                                        asked.push_back(t.toStdString());
                                        return false;
                                    },
                                    [&](const QString&, const QString& t) { messages.push_back(t); }, nullptr,
                                    [&](const QString&, const QString& t, const QStringList&) {
                                        asked.push_back(t.toStdString());
                                        return c.choice;
                                    }});
        show();
        selectLogon("jdoe");
        window->editUser();
        type("FIRSTNAME", "Jon");
        OtherUser{dir}.run(c.other);
        window->okEdit();
        // A save leaves editing, and so does the other user's delete, since no Ok could store the
        // row; a cancelled conflict stays in Editing.
        EXPECT_EQ(window->editMode(), c.saved || !c.first ? Mode::None : Mode::Editing);
        // A question comes only when the other user changed the same field, FIRSTNAME; a change of
        // LASTNAME is kept beside Jon without asking.
        EXPECT_EQ(asked.size(), std::string(c.other).find("FIRSTNAME") != std::string::npos ? 1u : 0u);
        if (!c.first) {
            EXPECT_EQ(stored().count("jdoe"), 0u);
            // The user named as shown before the edit; no statement. No Ok could store it: the
            // window browses again and the grid shows who is stored.
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].toStdString(),
                      "The record was not stored:\nAnother user deleted the user John Doe since it was read.");
            EXPECT_EQ(grid()->model()->rowCount(), 2);
            continue;
        }
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(stored()["jdoe"]["FIRSTNAME"].toString(), c.first);
        EXPECT_EQ(stored()["jdoe"]["LASTNAME"].toString(), c.last);
    }
}

TEST_F(UserAccess, DeletingAUserAnotherChangedAsksAndOneAlreadyGoneIsSaidSo) {
    show();
    std::vector<std::string> asked;  // "Delete This User?" gets Yes, the changed-record question No
    ui::PromptOverride changed({[&](const QString& caption, const QString& t) {
                                    asked.push_back((caption + "|" + t).toStdString());
                                    // Only the 'Record Changed' question gets No, so the delete
                                    // confirmation is answered Yes and the changed-record question
                                    // stops the delete.
                                    return caption != "Record Changed";
                                },
                                [&](const QString&, const QString& t) { messages.push_back(t); }});
    selectLogon("jdoe");
    OtherUser{dir}.run("UPDATE USERS SET PASSWORD = 'new' WHERE USERLOGON = 'jdoe'");
    window->deleteUser();
    // Two questions: the delete confirmation, then the changed-record one caused by the other
    // user's new password.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].rfind("Record Changed|", 0), 0u) << asked[1];
    EXPECT_EQ(stored().count("jdoe"), 1u);

    selectLogon("msmith");
    OtherUser{dir}.run("DELETE FROM USERS WHERE USERLOGON = 'msmith'");
    window->deleteUser();
    ASSERT_EQ(messages.size(), 1u);
    // The message names the user as the window read them, and nothing is asked about a row that is
    // gone.
    EXPECT_EQ(messages[0].toStdString(),
              "The record was not deleted:\nAnother user deleted the user Mary Smith since it was read.");
    // The grid read again shows who is stored.
    EXPECT_EQ(grid()->model()->rowCount(), 2);
}

TEST_F(UserAccess, ResetPasswordAsksAndSetsTheFirstNameInUpperCase) {
    show();
    selectLogon("jdoe");
    answer = false;
    window->resetPassword();
    ASSERT_EQ(messages.size(), 1u);
    // With the answer No only the question is recorded, and the password stays 'secret'.
    EXPECT_EQ(messages[0], "Reset Password|Reset Password For John Doe");
    EXPECT_EQ(stored()["jdoe"]["PASSWORD"].toString(), "secret");
    answer = true;
    window->resetPassword();
    // Yes adds the question and then the notice, three entries in all, and the new password is
    // JOHN.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2], "Password Reset To JOHN");
    EXPECT_EQ(stored()["jdoe"]["PASSWORD"].toString(), "JOHN");
}

// A user added, and a password reset, whose commit the database saved but
// whose folder it could not flush: each is told done with what a power cut
// may do, the window leaves editing, and nothing is stored twice.
TEST_F(UserAccess, AChangeSavedWhoseFlushFailedIsToldDoneOnce) {
    // Runs only where file-call faults can be injected; elsewhere the test returns without
    // checking.
    if (!core::testing::withFileCallFaults()) return;
    show();
    window->addUser();
    type("FIRSTNAME", "Zoe");
    type("LASTNAME", "Young");
    type("SID", "zy1");
    type("USERLOGON", "zyoung");
    // From here every flush of this folder fails, for both the add and the password reset, until
    // disarmed.
    core::testing::failFolderFlushes(dir.path().filename().string());
    window->okEdit();
    selectLogon("jdoe");
    answer = true;
    window->resetPassword();
    core::testing::disarmFileCalls();
    EXPECT_EQ(window->editMode(), Mode::None);
    // Three entries: the add's notice, the reset question and the reset's notice; both notices
    // carry the flush warning.
    ASSERT_EQ(messages.size(), 3u);
    const std::string flushed = ", but it could not be flushed to the disk (input/output error): after a power cut it "
                                "may be lost.";
    EXPECT_NE(messages[0].toStdString().find(flushed), std::string::npos) << messages[0].toStdString();
    EXPECT_FALSE(messages[0].startsWith("The user could not be saved")) << messages[0].toStdString();
    EXPECT_TRUE(messages[2].startsWith("Password Reset To JOHN\n\n")) << messages[2].toStdString();
    EXPECT_NE(messages[2].toStdString().find(flushed), std::string::npos) << messages[2].toStdString();
    const auto rows = stored();
    // Four rows: the new user is stored once, despite the failed flush.
    EXPECT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows.at("ZYOUNG").at("PASSWORD").toString(), "ZOE");
    EXPECT_EQ(rows.at("jdoe").at("PASSWORD").toString(), "JOHN");
}

TEST_F(UserAccess, ResetPasswordOfAUserAnotherDeletedSaysSoAsEditAndDeleteDo) {
    show();
    selectLogon("msmith");
    OtherUser{dir}.run("DELETE FROM USERS WHERE USERLOGON = 'msmith'");
    answer = true;
    window->resetPassword();
    // Two entries: the reset question, then the notice that another user deleted the row.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].toStdString(),
              "The password was not reset:\nAnother user deleted the user Mary Smith since it was read.");
    // The grid is read again and shows the two users still stored.
    EXPECT_EQ(grid()->model()->rowCount(), 2);
}

// After editing far down the details page, the next user's details begin at its top.
TEST_F(UserAccess, TheDetailsPageScrollsBackToTheTopAfterCancel) {
    show();
    // A window 300 pixels high leaves the details page taller than its view, so there is something
    // to scroll.
    window->resize(600, 300);
    selectLogon("jdoe");
    window->editUser();
    auto* scroll = window->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // Processing events lets the scroll area lay itself out and set its range before the maximum
    // is checked.
    QApplication::processEvents();
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the fixture lost its point: nothing to scroll";
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    window->cancelEdit();
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
}

TEST_F(UserAccess, DeleteAsksAndOnlyYesDeletes) {
    show();
    selectLogon("msmith");
    window->deleteUser();
    // With the answer still false, the question is asked and nothing is deleted.
    EXPECT_EQ(messages.at(0), "Delete User|Delete This User?");
    EXPECT_EQ(stored().size(), 3u);
    answer = true;
    window->deleteUser();
    EXPECT_EQ(stored().count("msmith"), 0u);
    EXPECT_EQ(grid()->model()->rowCount(), 2);
}

TEST_F(UserAccess, UnreadableUsersLeaveTheWindowOpenAndEmpty) {
    // No USERS rows were written, so reading them fails with one message.
    window = std::make_unique<useraccess::UserAccessWindow>(login::openUsersForEditing);
    window->show();  // no USERS table in the folder
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains("USERS", Qt::CaseInsensitive)) << messages[0].toStdString();
    EXPECT_EQ(grid()->model()->rowCount(), 0);
    // With no rows, add and edit do nothing and the mode stays None.
    window->addUser();
    window->editUser();
    EXPECT_EQ(window->editMode(), Mode::None);
}

TEST_F(UserAccess, AfterAReportShowsTheUsersOfItsLastInProcessHotel) {
    logintest::Folder hotel;
    logintest::writeUsers(hotel.path(), {{"hotel", "pw", "Hal", "Otel", "HO1", "Otel, Hal"}});
    // As a report's connection step leaves the globals for a hotel read in process.
    MyGlobals::ConnectionDatabase = "HOTEL9";
    MyGlobals::InProcessFolder = hotel.path().string();
    show();
    auto* m = grid()->model();
    // Only the hotel folder's single user is seen, not the three that show() wrote into the
    // fixture's folder.
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_EQ(m->data(m->index(0, 3)).toString(), "hotel");
}

TEST_F(UserAccess, ShowsTheUsersOfTheCurrentConnectionOverTcp) {
    logintest::Folder served;
    // The users go into served/HOTEL7, the database name the globals select below.
    logintest::writeUsers(served.sub("HOTEL7"), {{"remote", "pw", "Rita", "Remote", "RR1", "Remote, Rita"}});
    logintest::Server server(served.path());
    // As a report's connection step leaves the globals: another hotel, no proxy.
    MyGlobals::ConnectionType = "Remote";
    MyGlobals::ServerIP = "127.0.0.1";
    MyGlobals::ServerPort = server.port();
    MyGlobals::TransportFormat = "HTTP";
    MyGlobals::ConnectionDatabase = "HOTEL7";
    show();
    auto* m = grid()->model();
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_EQ(m->data(m->index(0, 3)).toString(), "remote");
    selectLogon("remote");
    answer = true;
    window->resetPassword();
    EXPECT_EQ(messages.back(), "Password Reset To RITA");
    // Reading the served folder directly confirms that the reset reached the server's database.
    sql::RecordSet rs = sql::Database(served.path() / "HOTEL7").query("select PASSWORD from USERS");
    EXPECT_EQ(rs.rows.value(0, 0).toString(), "RITA");
}

}  // namespace

TEST_F(UserAccess, ARefusedStatementGoesToTheDetailsNotTheText) {
    logintest::writeUsers(dir.path(), threeUsers());
    // A statement naming a column USERS does not have makes the read fail.
    const std::string refused = "select NOSUCH, USERLOGON from USERS";
    std::vector<std::pair<QString, QString>> errors;
    // The third handler gets text and details apart, so the test can check where the statement
    // goes.
    ui::PromptOverride detailed{{[](const QString&, const QString&) { return false; },
                                 [&](const QString&, const QString& t) { messages.push_back(t); },
                                 [&](const QString&, const QString& text, const QString& details) {
                                     errors.emplace_back(text, details);
                                 }}};
    window = std::make_unique<useraccess::UserAccessWindow>(
        [&](const std::string&) { return login::openUsersForEditing(refused); });
    window->show();
    ASSERT_EQ(errors.size(), 1u);
    const auto& [text, details] = errors[0];
    EXPECT_TRUE(text.startsWith("The users cannot be read:\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("NOSUCH")) << text.toStdString();  // the reason names the column
    // Neither the 'in statement' wording nor the statement itself may appear in the text; the
    // statement belongs in the details alone.
    EXPECT_FALSE(text.contains("in statement")) << text.toStdString();
    EXPECT_FALSE(text.contains("USERLOGON from")) << text.toStdString();
    EXPECT_EQ(details.toStdString(), refused);
    EXPECT_TRUE(messages.empty()) << messages[0].toStdString();
}
