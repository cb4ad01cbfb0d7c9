/*
 * Keeps texts under non-blank keys and runs the checks made before any hotel is read. datesChosen
 * beeps and shows a message when dates are missing. readsOnly passes the statement to
 * RequireSingleSelect and turns a refused statement's SqlError into a screen error that names the
 * report and keeps the statement.
 */
#include "reports/groups/group_reading.h"

#include <algorithm>
#include <stdexcept>

#include "platform/sql/errors.h"
#include "reports/frame/connect/dialect.h"
#include "reports/frame/screen.h"

namespace reports::groups {

bool isEmptyKey(std::string_view key) {
    // An empty key counts as blank too, because all_of over an empty range is true.
    return std::all_of(key.begin(), key.end(), [](char c) { return c == ' '; });
}

void KeyedTexts::add(const std::string& key, std::string text) {
    // try_emplace leaves an existing entry alone, so a repeated key keeps its first text.
    if (!isEmptyKey(key)) texts_.try_emplace(key, std::move(text));
}

const std::string* KeyedTexts::find(const std::string& key) const {
    if (isEmptyKey(key)) return nullptr;
    auto it = texts_.find(key);
    return it == texts_.end() ? nullptr : &it->second;
}

bool datesChosen(bool given) {
    if (given) return true;
    screen().beep();
    screen().message("Please Choose Dates for Report!");
    return false;
}

bool readsOnly(const std::string& statement, const std::string& report) {
    try {
        RequireSingleSelect(statement);
        return true;
    } catch (const sql::SqlError& e) {
        screen().error(std::make_exception_ptr(
            sql::SqlError("The condition typed for the " + report + " was refused. " + e.what(), e.statement())));
        return false;
    }
}

}  // namespace reports::groups
