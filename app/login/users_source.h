#pragma once
// Where the login reads USERS from: the client query of the dialog, pointed
// at the current connection before each open.

#include "platform/dataset/dataset.h"

namespace login {

class UsersSource {
public:
    virtual ~UsersSource() = default;
    // Points the query at the current-connection globals (transport, database,
    // the in-process service) and opens "select * from USERS". Throws on any
    // failure to connect or to run the statement.
    virtual ds::Dataset& openUsers() = 0;
    virtual void closeUsers() = 0;
};

}  // namespace login
