#pragma once
// The rows of the sales call statistics family: one CallStatRow per hotel,
// sales person and call type (calls against the goal for the period, with
// points), and one PersonCallTotal per hotel and sales person (every call,
// whatever its type). Gathering fills them, the sheet writers read them. The
// hotel code tells hotels apart: two hotels may share a name.

#include <cstdint>
#include <string>
#include <vector>

namespace reports::calls {

struct CallStatRow {
    std::string HotelCode;
    std::string HotelName;
    std::string SalesId;
    std::string SalesPersonName;
    std::string CallType;
    int64_t Calls = 0;
    int64_t Goal = 0;
    int64_t Variance = 0;
    // The placeholder of a hotel without its call table leaves Variance empty
    // until a later hotel's figures pass settles it to 0.
    bool VarianceEmpty = false;
    double PointsPerCall = 0;
    double PointsEarned = 0;
    double GoalPoints = 0;
    // Run totals of one sales person at one hotel, on the run's last row only.
    double PersonPointsEarned = 0;
    double PersonGoalPoints = 0;
    double PersonPointsVariance = 0;
    std::string Region;
};

struct PersonCallTotal {
    std::string HotelCode;
    std::string SalesId;
    int64_t AllCalls = 0;
};

// What one run gathers over all selected hotels.
struct CallStatsResult {
    std::vector<CallStatRow> rows;            // CallStatRows
    std::vector<PersonCallTotal> personTotals;  // PersonCallTotal
};

// The one text the rows sort on: Region + HotelName + HotelCode + SalesId +
// CallType; the code keeps the rows of two hotels of one name apart.
std::string sortKey(const CallStatRow& row);

// Sorts by sortKey, byte by byte; rows with equal keys keep their order.
void sortCallStatRows(std::vector<CallStatRow>& rows);

// A run is a stretch of consecutive rows of one sales person at one hotel. The
// last row of each run gets the run's sums of PointsEarned and GoalPoints and
// their difference; the other rows keep theirs as they are.
void totalPersonPoints(std::vector<CallStatRow>& rows);

// Whether two rows belong to the same run (same SalesId and hotel).
inline bool sameRun(const CallStatRow& a, const CallStatRow& b) {
    return a.SalesId == b.SalesId && a.HotelCode == b.HotelCode;
}

}  // namespace reports::calls
