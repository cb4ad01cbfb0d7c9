#include "reports/frame/connect/databases_read.h"

#include <algorithm>

#include "reports/frame/connect/hotel_failure.h"

namespace reports {

bool DatabasesRead::first(const std::string& code, HotelSession& session, bool multiProperty) {
    if (!multiProperty) return true;
    const DatabaseName& database = session.databaseOrSpelling();
    const bool seen = std::any_of(read_.begin(), read_.end(),
                                  [&](const Read& r) { return r.database.sameAs(database); });
    if (!seen) read_.push_back({code, database});
    return !seen;
}

std::string DatabasesRead::notice(const std::string& rows) const {
    const auto untold = std::find_if(read_.begin(), read_.end(), [](const Read& r) { return !r.database.known; });
    if (read_.size() < 2 || untold == read_.end()) return {};
    std::vector<std::string> all, unknown;
    for (const Read& r : read_) {
        all.push_back(r.code);
        if (!r.database.known) unknown.push_back(r.code);
    }
    std::string why = untold->database.why;
    if (why.rfind("The ", 0) == 0) why[0] = 't';  // within the sentence
    return "The databases of " + hotelsNamed(all) + " could not be told apart: which database " + hotelsNamed(unknown) +
           (unknown.size() == 1 ? " is" : " are") + " kept in cannot be told here (" + why +
           "). Where they are one, " + rows + " are listed under each of them.";
}

}  // namespace reports
