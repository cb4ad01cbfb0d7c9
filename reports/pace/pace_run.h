#pragma once
// The hotel loop every pace report shares: connect to each ticked hotel, give
// it a row, read it through the report's reader in its dialect, add it to the
// company totals. Unknown hotel codes are skipped with the frame's notice and
// get no row.

#include <functional>
#include <string>
#include <vector>

#include "reports/frame/unit_state.h"
#include "reports/pace/pace_figures.h"
#include "reports/pace/pace_source.h"

namespace reports::pace {

struct PaceRun {
    explicit PaceRun(const PaceShape& shape) : company(shape) {}
    std::vector<HotelPace> hotels;
    CompanyPace company;
    std::vector<core::Date> monthStarts;  // as the last hotel read left them
};

using SendLog = std::function<void(const std::string& code, const std::string& statement)>;

struct PaceLoop {
    std::string routine;     // connection options of the routine (routine_options)
    PaceShape shape;
    bool readXbase = false;  // read "ADS" hotels from their folders
    // Mark of a hotel the connection took but that no dialect reads ("" or "Y").
    std::string unreadMark;
    // Reads one hotel into its row; returns the month starts of its calendar.
    std::function<std::vector<core::Date>(PaceSource&, HotelPace&)> read;
    std::function<void(const std::string&)> progress;
    // Told each SQL statement with the code of its hotel (benchmark).
    SendLog onSend;
};

PaceRun runPaceLoop(UnitState& unit, const PaceLoop& loop);

}  // namespace reports::pace
