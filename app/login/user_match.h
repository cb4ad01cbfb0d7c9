#pragma once
// Finding the user in a USERS result: the credential test of the login and
// everything the session keeps of the matched row. Nothing here touches the
// session globals; applyToSession() does that in one step once all is read.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/my_globals.h"
#include "platform/dataset/dataset.h"

namespace login {

struct MatchedUser {
    std::string sid;
    std::string lastName;
    std::string displayName;
    std::string fullName;
    MyGlobals::TUserRights rights;
    std::optional<bool> admin;  // only when USERS has an ADMIN column
};

// The service password: a secret kept as a setting; `matches` is false for
// everything when the setting is empty.
struct ServiceLogin {
    std::function<bool(std::string_view typedPassword)> matches;
    std::string salesId;  // the sales id such a login gets
};

struct UsersScan {
    std::vector<std::string> userNames;  // `name` of every row, in result order
    std::optional<MatchedUser> user;
};

// Throws ds::DatasetError naming the first column the login reads that the
// result lacks, before anything is read.
void requireLoginColumns(const ds::Dataset& users);

// Reads the user names, then the first row whose credentials match. The texts
// are compared as typed (the edits force upper case) with the stored values in
// upper case; the service password matches any row, so it always takes the
// first one. Throws ds::DatasetError on a missing column.
UsersScan scanUsers(ds::Dataset& users, const std::string& userText, const std::string& passText,
                    const ServiceLogin& service);

// Session globals from a finished scan: the user names always, the user and
// LoggedIn only on a match.
void applyToSession(const UsersScan& scan);

}  // namespace login
