// The credential test and what a login keeps, on a real USERS table read
// through the SQL layer.

#include "app/login/user_match.h"

#include <gtest/gtest.h>

#include "app/login/tests/login_fixture.h"
#include "session/settings.h"
#include "platform/core/text.h"
#include "platform/dataset/memtable.h"
#include "platform/sql/database.h"

namespace {

using logintest::UserRow;

// Copies the whole query result into an in-memory table and opens it, so scanUsers can rewind it
// with first() for each of its two passes over the rows.
std::unique_ptr<ds::MemTable> readUsers(const std::filesystem::path& folder) {
    sql::Database db(folder);
    sql::RecordSet rs = db.query("select * from USERS");
    auto t = std::make_unique<ds::MemTable>(rs.fields);
    for (size_t i = 0; i < rs.rows.size(); ++i) t->appendRow(rs.rows.row(i));
    t->open();
    return t;
}

// The lambda captures the settings by value, so each test must change the settings before calling
// this; a later change does not reach a ServiceLogin already built.
login::ServiceLogin serviceLogin(const session::Settings& s) {
    return {[s](std::string_view typed) { return session::isServicePassword(typed, s); }, s.serviceSalesId};
}

// Row order decides the order of userNames and which row a service login takes (ajones, the
// first). The blank in "Jones " and " John" checks that fullName trims both parts while lastName
// keeps the stored text.
std::vector<UserRow> threeUsers() {
    return {{"ajones", "apass", "Ann", "Jones ", "AJ1", "Jones, Ann", false},
            {"jdoe", "secret", " John", "Doe", "JD2", "Doe, John", true},
            {"msmith", "pw3", "Mary", "Smith", "MS3", "Smith, Mary", std::nullopt, false}};
}

class UserMatch : public ::testing::Test {
protected:
    void SetUp() override {
        MyGlobals::ResetAll();
        logintest::writeUsers(dir.path(), threeUsers());
        users = readUsers(dir.path());
    }
    logintest::Folder dir;
    std::unique_ptr<ds::MemTable> users;
    session::Settings settings = session::defaultSettings();
};

// Stored logon and password are upper-cased before the compare, so typed "JDOE"/"SECRET" matches
// stored "jdoe"/"secret"; fullName becomes "John Doe" after trimming " John". userNames holds
// every row's name in table order, not only the matched one.
TEST_F(UserMatch, TypedCredentialsMatchStoredLowerCase) {
    auto scan = login::scanUsers(*users, "JDOE", "SECRET", serviceLogin(settings));
    ASSERT_TRUE(scan.user);
    EXPECT_EQ(scan.user->sid, "JD2");
    EXPECT_EQ(scan.user->fullName, "John Doe");
    EXPECT_EQ(scan.user->displayName, "Doe, John");
    EXPECT_EQ(scan.user->admin, std::optional<bool>(true));
    EXPECT_TRUE(scan.user->rights.get("accounts_delete_others"));
    EXPECT_EQ(scan.userNames, (std::vector<std::string>{"Jones, Ann", "Doe, John", "Smith, Mary"}));
}

// Only the stored side is changed, so a typed trailing blank ("SECRET ", "JDOE ") is not trimmed
// and fails. "APASS" is another row's password, and empty texts match no logon.
TEST_F(UserMatch, WrongPasswordOrBlankPaddedTextsDoNotMatch) {
    for (auto [user, pass] : {std::pair{"JDOE", "SECRET "}, {"JDOE", "APASS"}, {"JDOE ", "SECRET"}, {"", ""}}) {
        SCOPED_TRACE(std::string(user) + "/" + pass);
        EXPECT_FALSE(login::scanUsers(*users, user, pass, serviceLogin(settings)).user);
    }
}

// The test relies on the default settings accepting this password as the service password. Then
// credentialsMatch is true for every row, so ajones is taken for an unknown logon and for another
// user's logon alike. Its sid is replaced by serviceSalesId, while the name fields come from that
// row.
TEST_F(UserMatch, ServicePasswordTakesTheFirstRowWithTheFixedSalesId) {
    for (const char* user : {"NOBODY", "MSMITH"}) {
        auto scan = login::scanUsers(*users, user, "MARLOW52", serviceLogin(settings));
        ASSERT_TRUE(scan.user) << user;
        EXPECT_EQ(scan.user->sid, settings.serviceSalesId);
        EXPECT_EQ(scan.user->lastName, "Jones ");
        EXPECT_EQ(scan.user->fullName, "Ann Jones");
    }
}

// With the setting cleared, no typed password counts as the service password, not even an empty
// one, and NOBODY matches no logon.
TEST_F(UserMatch, EmptyServicePasswordSettingTurnsItOff) {
    settings.servicePasswordSha256.clear();
    EXPECT_FALSE(login::scanUsers(*users, "NOBODY", "MARLOW52", serviceLogin(settings)).user);
    EXPECT_FALSE(login::scanUsers(*users, "NOBODY", "", serviceLogin(settings)).user);
}

// msmith's NULL cells read as false through asBoolean, so admin holds false rather than staying
// empty, and every right flag is off.
TEST_F(UserMatch, NullRightsAndNullAdminReadAsFalse) {
    auto scan = login::scanUsers(*users, "MSMITH", "PW3", serviceLogin(settings));
    ASSERT_TRUE(scan.user);
    EXPECT_EQ(scan.user->admin, std::optional<bool>(false));
    EXPECT_EQ(scan.user->rights, MyGlobals::TUserRights{});
}

// Without an ADMIN column, admin stays empty and applyToSession leaves AdminMode as it was. This
// is checked for both starting values, while LoggedIn is still set.
TEST(UserMatchLayout, WithoutAdminColumnTheFlagIsLeftAlone) {
    logintest::Folder dir;
    logintest::writeUsers(dir.path(), threeUsers(), {.withAdmin = false});
    auto users = readUsers(dir.path());
    auto scan = login::scanUsers(*users, "JDOE", "SECRET", serviceLogin(session::defaultSettings()));
    ASSERT_TRUE(scan.user);
    EXPECT_FALSE(scan.user->admin);
    for (bool marker : {true, false}) {
        MyGlobals::AdminMode = marker;
        login::applyToSession(scan);
        EXPECT_EQ(MyGlobals::AdminMode, marker);
        EXPECT_TRUE(MyGlobals::LoggedIn);
    }
}

// OPEN_TRACES_STARTUP stands for the right-flag columns, which are required like the identity
// columns. The error comes from requireLoginColumns before any row is read.
TEST(UserMatchLayout, MissingColumnIsNamedBeforeAnythingIsRead) {
    for (const char* column : {"NAME", "PASSWORD", "SID", "OPEN_TRACES_STARTUP"}) {
        SCOPED_TRACE(column);
        logintest::Folder dir;
        logintest::writeUsers(dir.path(), threeUsers(), {.without = column});
        auto users = readUsers(dir.path());
        try {
            login::scanUsers(*users, "NOBODY", "WRONG", serviceLogin(session::defaultSettings()));
            ADD_FAILURE() << "no error";
        } catch (const ds::DatasetError& e) {
            // The message quotes the column as the login looks it up, in lower case, so the test
            // searches for the lowered name.
            EXPECT_NE(std::string(e.what()).find(core::toLower(column)), std::string::npos) << e.what();
        }
    }
}

}  // namespace
