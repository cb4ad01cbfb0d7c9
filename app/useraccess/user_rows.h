#pragma once
// What the user window does to USERS rows, apart from the screen: the rows a
// new or copied user starts with, the completeness rule of Ok and the
// password reset. All work on the current record of the users record set.

#include <string>

#include "platform/dataset/dataset.h"

namespace useraccess {

inline constexpr const char* kKeyColumn = "SGUID";
inline constexpr int kUncopiedColumns = 9;  // identity columns Copy leaves empty

// The statement the window opens: administrators see everybody, others no administrator.
std::string usersStatement(bool adminMode);

// Appends a row with the rights a new user gets (columns the table lacks are skipped).
void appendNewUser(ds::Dataset& users);

// Appends a copy of the current row: every column from the tenth on, a new
// key and today's password date. Throws ds::DatasetError, appending nothing,
// when the current row has no key (it could never be told apart again).
void appendCopyOfCurrent(ds::Dataset& users);

// Ok before posting: a new row gets its key, an empty password becomes the
// first name in upper case; a complete row gets its display name when it has
// none. False when first name, last name, ID, logon or password is empty.
bool prepareForPost(ds::Dataset& users);

// Sets the current row's password to its first name in upper case and posts
// it; returns the new password. Throws ds::DatasetError (row unchanged) when
// there is no first name or the post is refused. A post saved all the same
// (ds::ChangeMade) is reset: what stands against it goes to `savedNote`.
std::string resetPassword(ds::Dataset& users, std::string* savedNote = nullptr);

}  // namespace useraccess
