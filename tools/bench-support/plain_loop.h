#pragma once
// The yardstick of every benchmark: the engine itself. A request text, as the
// reports send it, is stepped row by row on the table files of a database
// folder with nothing between the caller and sqlite3_step.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "reports/frame/unit_state.h"

namespace bench {

class PlainLoop {
public:
    // Every statement of the request on one connection, its table files
    // attached as the query service attaches them; every row stepped, each
    // column read by its type. Throws std::runtime_error naming the statement.
    void run(const std::filesystem::path& database, const std::string& request);

    // A report's statements to one hotel, given its code and whether its
    // database holds other hotels too.
    using HotelStatements = std::function<std::vector<std::string>(const std::string& code, bool multi)>;
    // Every hotel of the unit's list in turn, on its database folder: the
    // connection's probe of HOTELS2 first, then the hotel's statements.
    void runHotels(const reports::UnitState& unit, const HotelStatements& statementsOf);

    int64_t rows = 0;
    int64_t checksum = 0;  // keeps the reads from being optimised away
    double seconds = 0;    // spent inside run()
};

}  // namespace bench
