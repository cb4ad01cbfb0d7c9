#pragma once
// The Log In press without the screen: the attempt counter, the connection,
// the credential test and the session globals.

#include <string>

#include "app/login/connection_entry.h"
#include "app/login/user_match.h"
#include "app/login/users_source.h"

namespace login {

inline constexpr int kCheckedAttempts = 4;  // the fifth press closes the dialog

class LoginController {
public:
    LoginController(UsersSource& users, ServiceLogin service);

    // At each show of the dialog.
    void start() { attempts_ = 1; }
    int attempts() const { return attempts_; }

    struct Outcome {
        enum Kind {
            LoggedIn,           // close the dialog, logged in
            Closing,            // the press after the last try: close, not logged in
            WrongCredentials,   // counted; empty the edits
            ProblemConnecting,  // not counted; the edits keep their text
            UnusableUsers,      // USERS lacks a column the login reads; not counted
        };
        Kind kind;
        bool lastTry = false;  // show "Last Try..."
        std::string detail;    // the error behind ProblemConnecting / UnusableUsers
        std::string statement;  // a statement the database refused, for the message's details
    };

    Outcome press(const TConnectionEntry& row, const std::string& userText, const std::string& passText);

private:
    UsersSource& users_;
    ServiceLogin service_;
    int attempts_ = 1;
};

}  // namespace login
