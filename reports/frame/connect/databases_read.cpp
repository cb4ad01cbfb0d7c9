/*
 * Records the first hotel read for each distinct database of a multi-property report, and words
 * the notes shown when some databases could not be identified. first is called for each hotel in
 * read order. untold, notice and bookNote then read that same list.
 */
#include "reports/frame/connect/databases_read.h"

#include <algorithm>

#include "reports/frame/connect/hotel_failure.h"

namespace reports {

bool DatabasesRead::first(const std::string& code, HotelSession& session, bool multiProperty) {
    // Single-property databases are never recorded, so they always count as first and never appear
    // in a note.
    if (!multiProperty) return true;
    const DatabaseName& database = session.databaseOrSpelling();
    const bool seen = std::any_of(read_.begin(), read_.end(),
                                  [&](const Read& r) { return r.database.sameAs(database); });
    if (!seen) read_.push_back({code, database});
    return !seen;
}

std::vector<std::string> DatabasesRead::untold() const {
    std::vector<std::string> codes;
    // With fewer than two databases recorded there is nothing to tell apart, so no hotel is
    // returned.
    if (read_.size() < 2) return codes;
    for (const Read& r : read_)
        if (!r.database.known) codes.push_back(r.code);
    return codes;
}

std::string DatabasesRead::notice(const std::string& rows) const {
    const std::vector<std::string> unknown = untold();
    if (unknown.empty()) return {};
    std::vector<std::string> all;
    for (const Read& r : read_) all.push_back(r.code);
    // This search always finds an entry, because unknown is not empty here. Only the first unknown
    // hotel's reason is quoted.
    const auto first = std::find_if(read_.begin(), read_.end(), [](const Read& r) { return !r.database.known; });
    std::string why = first->database.why;
    if (why.rfind("The ", 0) == 0) why[0] = 't';  // within the sentence
    return "The databases of " + hotelsNamed(all) + " could not be told apart: which database " + hotelsNamed(unknown) +
           (unknown.size() == 1 ? " is" : " are") + " kept in cannot be told here (" + why +
           "). Where they are one, " + rows + " are listed under each of them.";
}

std::string DatabasesRead::bookNote(const std::string& rows) const {
    const std::vector<std::string> unknown = untold();
    if (unknown.empty()) return {};
    return notice(rows) + " Those listed under " + hotelsNamed(unknown) + " are marked" + kMayRepeatMark +
           ": where the databases are one, they are counted twice.";
}

}  // namespace reports
