/*
 * Tracks which databases a run over the ticked hotels has sent to, and where each hotel stands
 * afterwards. took records every hotel in order but each database once, matched by sameAs, with
 * its first hotel; standOf checks a database against that record and the stopped one. The free
 * functions rebuild the databases of hotels not yet run.
 */
#include "reports/tools/reached_databases.h"

namespace reports::tools {

const ReachedDatabases::Reached* ReachedDatabases::find(const DatabaseName& database) const {
    for (const Reached& r : reached_)
        if (r.database.sameAs(database)) return &r;
    return nullptr;
}

void ReachedDatabases::took(const std::string& code, const DatabaseName& database) {
    hotels_.push_back(code);
    if (holds(database)) return;
    reached_.push_back({database, code});
    // Once any recorded database is not known, allKnown_ stays false, and standOf answers Unknown
    // for every later unmatched database.
    allKnown_ = allKnown_ && database.known;
}

Stand ReachedDatabases::standOf(const DatabaseName& database, const DatabaseName* stopped, bool stoppedTook) const {
    // One key is one database, whether told by its identity or spelled alike.
    if (holds(database)) return Stand::Took;
    if (stopped && database.sameAs(*stopped)) return Stand::Stopped;
    // Nothing recorded and nothing taken by the stopped database means no other database took
    // anything.
    if (reached_.empty() && !stoppedTook) return Stand::Untouched;
    // Another database only where it and every one that took some of it were told by what they are.
    const bool stoppedKnown = !stoppedTook || (stopped && stopped->known);
    return database.known && allKnown_ && stoppedKnown ? Stand::Untouched : Stand::Unknown;
}

std::vector<TickedDatabase> databasesFrom(const ToolRun& run, size_t from) {
    std::vector<TickedDatabase> out;
    bool overTcp = run.session.onTcp();
    const std::vector<std::string>& codes = run.unit.SelectedLocCodes;
    for (size_t at = from; at < codes.size(); ++at) {
        const THotelEntry* entry = run.unit.findHotel(codes[at]);
        if (!entry) continue;
        // Once one hotel's row is Remote, overTcp stays true for every hotel after it.
        overTcp = overTcp || (*entry)[kHotelConnectionType] == "Remote";
        out.push_back({codes[at], run.session.databaseOf(*entry, overTcp)});
    }
    return out;
}

UnreachedHotel unreachedHotel(const ToolRun& run, size_t at) {
    UnreachedHotel hotel;
    hotel.past = databasesFrom(run, at);
    // The front is this hotel only when the hotel list has its code; otherwise database keeps its
    // default and past starts at the next hotel.
    if (!hotel.past.empty() && hotel.past.front().code == run.unit.SelectedLocCodes[at]) {
        hotel.database = hotel.past.front().database;
        hotel.past.erase(hotel.past.begin());
    }
    return hotel;
}

std::vector<std::string> mayShareItsDatabase(const ReachedDatabases& reached, const std::vector<TickedDatabase>& past,
                                             const DatabaseName& database) {
    std::vector<std::string> codes = reached.hotels();
    for (const TickedDatabase& hotel : past)
        if (!hotel.database.absent && !hotel.database.sameAs(database)) codes.push_back(hotel.code);
    return codes;
}

}  // namespace reports::tools
