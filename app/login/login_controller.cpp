/*
 * Runs one Log In press. It applies the chosen row, reopens USERS, then tests the credentials
 * against it and counts the wrong ones.
 */
#include "app/login/login_controller.h"

#include <exception>

#include "platform/sql/errors.h"

namespace login {

LoginController::LoginController(UsersSource& users, ServiceLogin service)
    : users_(users), service_(std::move(service)) {}

LoginController::Outcome LoginController::press(const TConnectionEntry& row, const std::string& userText,
                                                const std::string& passText) {
    applyToCurrentConnection(row);
    ds::Dataset* result = nullptr;
    try {
        users_.closeUsers();
        result = &users_.openUsers();
    } catch (const std::exception& e) {
        return {Outcome::ProblemConnecting, false, e.what(), sql::statementOf(e)};
    }

    // Checked only after a successful connect. With start() at 1, the third wrong press makes the
    // count 4 and sets lastTry, the fourth makes it 5, and the fifth press closes the dialog
    // without scanning USERS.
    if (attempts_ > kCheckedAttempts) {
        MyGlobals::LoggedIn = false;
        return {Outcome::Closing};
    }

    UsersScan scan;
    try {
        scan = scanUsers(*result, userText, passText, service_);
    } catch (const std::exception& e) {
        MyGlobals::LoggedIn = false;
        return {Outcome::UnusableUsers, false, e.what(), sql::statementOf(e)};
    }
    applyToSession(scan);
    if (MyGlobals::LoggedIn) return {Outcome::LoggedIn};

    ++attempts_;
    return {Outcome::WrongCredentials, attempts_ == kCheckedAttempts};
}

}  // namespace login
