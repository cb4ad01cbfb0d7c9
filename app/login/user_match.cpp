/*
 * Matches a typed logon and password against the rows of a USERS dataset, and turns the outcome
 * into session globals. scanUsers first checks that every column it reads exists. It then walks
 * the rows twice: once to collect every row's name, and once to find the first matching row, which
 * readMatchedRow copies into a MatchedUser. Only applyToSession writes MyGlobals, so a scan that
 * throws leaves the session as it was.
 */
#include "app/login/user_match.h"

#include "platform/core/text.h"

namespace login {

namespace {

const std::vector<std::string>& identityColumns() {
    static const std::vector<std::string> cols = {"name", "userlogon", "password", "sid", "lastname", "firstname"};
    return cols;
}

// Both branches return true when service is set, so with the service password every row matches
// and the loop stops at the first. Otherwise typed "JDOE" equals stored "jdoe" upper-cased, and
// the password is compared the same way.
bool credentialsMatch(ds::Dataset& users, const std::string& userText, const std::string& passText, bool service) {
    if (userText == core::toUpper(users.fieldByName("userlogon").asString()))
        return service || passText == core::toUpper(users.fieldByName("password").asString());
    return service;
}

MatchedUser readMatchedRow(ds::Dataset& users, bool service, const std::string& serviceSalesId) {
    MatchedUser u;
    // A service login keeps this row's names and rights but gets the configured sales id.
    u.sid = service ? serviceSalesId : users.fieldByName("sid").asString();
    u.lastName = users.fieldByName("lastname").asString();
    u.displayName = users.fieldByName("name").asString();
    // Only fullName is trimmed: " John" and "Doe" give "John Doe", while lastName keeps any stored
    // blanks.
    u.fullName = core::trimmed(users.fieldByName("firstname").asString()) + " " + core::trimmed(u.lastName);
    for (const auto& flag : MyGlobals::TUserRights::flagNames())
        u.rights.set(flag, users.fieldByName(flag).asBoolean());
    // ADMIN is not among the required columns; when it is absent, admin stays empty and
    // applyToSession keeps AdminMode unchanged.
    if (users.hasField("ADMIN")) u.admin = users.fieldByName("ADMIN").asBoolean();
    return u;
}

}  // namespace

void requireLoginColumns(const ds::Dataset& users) {
    auto require = [&](const std::string& name) {
        if (!users.hasField(name)) throw ds::DatasetError("Field '" + name + "' not found");
    };
    for (const auto& c : identityColumns()) require(c);
    for (const auto& c : MyGlobals::TUserRights::flagNames()) require(c);
}

UsersScan scanUsers(ds::Dataset& users, const std::string& userText, const std::string& passText,
                    const ServiceLogin& serviceLogin) {
    requireLoginColumns(users);
    // This is decided once from the password, before any row is read; an empty matches function
    // counts as no service login.
    const bool service = serviceLogin.matches && serviceLogin.matches(passText);
    UsersScan scan;
    for (users.first(); !users.eof(); users.next()) scan.userNames.push_back(users.fieldByName("name").asString());
    for (users.first(); !users.eof(); users.next()) {
        if (!credentialsMatch(users, userText, passText, service)) continue;
        scan.user = readMatchedRow(users, service, serviceLogin.salesId);
        break;
    }
    return scan;
}

void applyToSession(const UsersScan& scan) {
    MyGlobals::UserNames = scan.userNames;
    if (!scan.user) {
        MyGlobals::LoggedIn = false;
        return;
    }
    const MatchedUser& u = *scan.user;
    MyGlobals::UserSid = u.sid;
    MyGlobals::UserLastName = u.lastName;
    MyGlobals::UserDisplayName = u.displayName;
    MyGlobals::UserFullName = u.fullName;
    MyGlobals::UserRights = u.rights;
    // AdminMode is written only when the matched row came from a table with an ADMIN column.
    if (u.admin) MyGlobals::AdminMode = *u.admin;
    MyGlobals::LoggedIn = true;
}

}  // namespace login
