/*
 * Acts on the current record of the users dataset: it picks the select statement, appends a new or
 * copied user, checks and fills a row before posting, and resets a password. Text counts as blank
 * when it is empty after trimming. Columns the table lacks are skipped rather than treated as
 * errors. Keys come from MyGlobals::NewGuidString, and an empty one throws DatasetError.
 */
#include "app/useraccess/user_rows.h"

#include "session/my_globals.h"
#include "app/useraccess/user_columns.h"
#include "platform/core/clock.h"
#include "platform/core/text.h"

namespace useraccess {

namespace {

std::string text(ds::Dataset& users, const char* column) { return users.fieldByName(column).asString(); }

bool blank(const std::string& s) { return core::trimmed(s).empty(); }

// A negative fieldIndex means the table has no such column, so the value is dropped without error.
void setIfPresent(ds::Dataset& users, const std::string& column, const core::Value& v) {
    int i = users.fieldIndex(column);
    if (i >= 0) users.setValue(i, v);
}

std::string newKey() {
    std::string key = MyGlobals::NewGuidString();
    if (key.empty()) throw ds::DatasetError("No new key could be made for the user");
    return key;
}

}  // namespace

// The non-admin filter also admits rows whose admin is null. Only the admin statement is sorted.
std::string usersStatement(bool adminMode) {
    return adminMode ? "Select * From USERS Order By LASTNAME"
                     : "SELECT * FROM users where (admin <> True) or (Admin Is Null)";
}

void appendNewUser(ds::Dataset& users) {
    users.append();
    for (const auto& group : rightBoxGroups())
        for (const auto& box : group.boxes)
            if (box.onAdd != NewUserValue::Empty) setIfPresent(users, box.column, box.onAdd == NewUserValue::True);
    // ADMIN is set apart from the rights boxes because it is not one of them.
    setIfPresent(users, kAdminColumn, false);
}

void appendCopyOfCurrent(ds::Dataset& users) {
    // Both checks come before append, so a refused copy leaves the dataset as it was.
    if (users.isEmpty()) throw ds::DatasetError("There is no user to copy");
    if (blank(text(users, kKeyColumn)))
        throw ds::DatasetError("This user has no key (SGUID) and cannot be copied; give the users keys first");
    std::vector<std::pair<int, core::Value>> kept;
    // Values are read before append, which makes the new row current. Columns 0 to 8 are not
    // copied.
    for (int i = kUncopiedColumns; i < users.fieldCount(); ++i) kept.emplace_back(i, users.value(i));
    // The key is made before append, so a failure here appends nothing.
    std::string key = newKey();
    users.append();
    for (const auto& [i, v] : kept) users.setValue(i, v);
    // The new key overwrites whatever the copy loop put in SGUID.
    users.fieldByName(kKeyColumn).setValue(key);
    setIfPresent(users, "pwdate", core::today());
}

bool prepareForPost(ds::Dataset& users) {
    // Only a row being inserted gets a fresh key; an edited row keeps its own.
    if (users.state() == ds::Dataset::State::Insert) users.fieldByName(kKeyColumn).setValue(newKey());
    // This runs before the completeness check, so a blank password with first name "ann" becomes
    // "ANN" and passes. A false return leaves these changes on the record.
    if (blank(text(users, "PASSWORD")))
        users.fieldByName("PASSWORD").setValue(core::toUpper(text(users, "FIRSTNAME")));
    for (const char* c : {"FIRSTNAME", "LASTNAME", "SID", "USERLOGON", "PASSWORD"})
        if (blank(text(users, c))) return false;
    if (blank(text(users, "NAME")))
        users.fieldByName("NAME").setValue(core::trimmed(text(users, "LASTNAME")) + ", " + text(users, "FIRSTNAME"));
    return true;
}

std::string resetPassword(ds::Dataset& users, std::string* savedNote) {
    if (users.isEmpty()) throw ds::DatasetError("There is no user to reset");
    std::string password = core::toUpper(text(users, "FIRSTNAME"));
    if (blank(password)) throw ds::DatasetError("The user has no first name to reset the password to");
    users.edit();
    try {
        users.fieldByName("PASSWORD").setValue(password);
        users.post();
    } catch (const ds::ChangeMade& made) {
        if (savedNote) savedNote->assign(dynamic_cast<const std::exception&>(made).what());
    } catch (...) {
        users.cancel();
        throw;
    }
    return password;
}

}  // namespace useraccess
