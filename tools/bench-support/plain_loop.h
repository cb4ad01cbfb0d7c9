#pragma once
// The yardstick of every benchmark: the engine itself. A request text, as the
// reports send it, is stepped row by row on the table files of a database
// folder with nothing between the caller and sqlite3_step.

#include <cstdint>
#include <filesystem>
#include <string>

namespace bench {

class PlainLoop {
public:
    // Every statement of the request on one connection, its table files
    // attached as the query service attaches them; every row stepped, each
    // column read by its type. Throws std::runtime_error naming the statement.
    void run(const std::filesystem::path& database, const std::string& request);

    int64_t rows = 0;
    int64_t checksum = 0;  // keeps the reads from being optimised away
    double seconds = 0;    // spent inside run()
};

}  // namespace bench
