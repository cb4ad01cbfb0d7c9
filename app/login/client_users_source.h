#pragma once
// USERS through the middleware: the login's client query "select * from USERS"
// on the dialog's own channel, and the user window's query on a channel of
// its own (table USERS, key SGUID, every post sent at once).

#include <memory>
#include <string>

#include "app/login/query_channel.h"
#include "app/login/users_source.h"

namespace login {

inline constexpr const char* kLoginUsersStatement = "select * from USERS";

class ClientUsersSource : public UsersSource {
public:
    ClientUsersSource();
    // Steps of a press: TCP configured (and used for "Remote"), database name
    // set, the local data module made when missing, then the query opened.
    ds::Dataset& openUsers() override;
    void closeUsers() override { query_.close(); }
    QueryChannel& channel() { return channel_; }

private:
    QueryChannel channel_;
    sql::ClientQuery query_;
};

// The user window's query over the current connection; opened with `statement`.
std::unique_ptr<ds::Dataset> openUsersForEditing(const std::string& statement);

}  // namespace login
