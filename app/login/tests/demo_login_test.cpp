// The demo's log-ins work with the program's own login logic.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/login/connection_catalogue.h"
#include "app/login/user_match.h"
#include "platform/sql/table.h"
#include "session/settings.h"
#include "tools/sample-data/demo.h"

namespace {

namespace fs = std::filesystem;

// Builds the sample demo in a folder named after this process, takes the LOCALDATABASE of the
// catalogue's non-Remote row, maps that stored path through the demo's saved settings, and checks
// every demo login against that folder's USERS table with the program's own scan.
TEST(DemoLogin, DemoUsersLogInThroughTheCatalogue) {
    // The process id keeps parallel runs apart, and remove_all clears anything left by an earlier
    // run that stopped before its own cleanup.
    const fs::path root = fs::path(::testing::TempDir()) / ("sample_demo_login_" + std::to_string(::getpid()));
    fs::remove_all(root);
    sample::DemoOptions o;
    o.today = core::Date::fromYmd(2024, 6, 15);
    o.rows = 40;
    sample::buildDemo(root, o);

    auto catalogue = login::openConnectionCatalogue(root / "program");
    // The demo catalogue holds two rows, and the loop keeps the LOCALDATABASE of the last row
    // whose type is not "Remote".
    ASSERT_EQ(catalogue->recordCount(), 2);
    std::string stored;
    for (catalogue->first(); !catalogue->eof(); catalogue->next())
        if ((*catalogue)["CONNECTIONTYPE"].asString() != "Remote") stored = (*catalogue)["LOCALDATABASE"].asString();
    ASSERT_FALSE(stored.empty());
    const std::string folder =
        session::mapStoredPath(stored, session::loadSettings(root / "program" / session::kSettingsFileName));

    sql::Table users(folder, "USERS");
    users.open();
    login::requireLoginColumns(users);
    // The service check always refuses, so only a real USERS row can match; "SYS" is the id such a
    // login would carry.
    const login::ServiceLogin none{[](std::string_view) { return false; }, "SYS"};
    for (const auto& l : sample::demoLogins()) {
        const login::UsersScan scan = login::scanUsers(users, l.user, l.password, none);
        ASSERT_TRUE(scan.user.has_value()) << l.user;
        // The comparison is between optionals, so a null ADMIN fails against either expected
        // value.
        EXPECT_EQ(scan.user->admin, std::optional<bool>(l.administrator)) << l.user;
    }
    // A known logon with a wrong password must find no user.
    EXPECT_FALSE(login::scanUsers(users, "ADMIN", "WRONG", none).user.has_value());
    users.close();
    fs::remove_all(root);
}

}  // namespace
