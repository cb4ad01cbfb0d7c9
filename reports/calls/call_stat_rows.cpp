#include "reports/calls/call_stat_rows.h"

#include <algorithm>
#include <numeric>

namespace reports::calls {

std::string sortKey(const CallStatRow& row) {
    std::string key;
    key.reserve(row.Region.size() + row.HotelName.size() + row.SalesId.size() + row.CallType.size());
    key += row.Region;
    key += row.HotelName;
    key += row.SalesId;
    key += row.CallType;
    return key;
}

void sortCallStatRows(std::vector<CallStatRow>& rows) {
    // Keys are built once; a stable sort of positions keeps equal keys in gathering order.
    std::vector<std::string> keys;
    keys.reserve(rows.size());
    for (const CallStatRow& r : rows) keys.push_back(sortKey(r));
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    std::vector<CallStatRow> sorted;
    sorted.reserve(rows.size());
    for (size_t i : order) sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

void totalPersonPoints(std::vector<CallStatRow>& rows) {
    double earned = 0, goal = 0;
    auto closeRun = [&](CallStatRow& last) {
        last.PersonPointsEarned = earned;
        last.PersonGoalPoints = goal;
        last.PersonPointsVariance = earned - goal;
        earned = goal = 0;
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0 && !sameRun(rows[i], rows[i - 1])) closeRun(rows[i - 1]);
        earned += rows[i].PointsEarned;
        goal += rows[i].GoalPoints;
    }
    if (!rows.empty()) closeRun(rows.back());
}

}  // namespace reports::calls
