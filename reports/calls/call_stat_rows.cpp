/*
 * Sorts call statistic rows by one joined text key, then writes each sales person's point totals
 * onto the last row of their run at a hotel. totalPersonPoints only sees runs of consecutive rows,
 * such as those the sort leaves behind.
 */
#include "reports/calls/call_stat_rows.h"

#include "reports/frame/reading/stable_order.h"

namespace reports::calls {

std::string sortKey(const CallStatRow& row) {
    std::string key;
    // Reserves the exact length, so the five appends never reallocate.
    key.reserve(row.Region.size() + row.HotelName.size() + row.HotelCode.size() + row.SalesId.size() +
                row.CallType.size());
    // The parts are joined with no separator, so rows compare on the whole text in this field
    // order.
    key += row.Region;
    key += row.HotelName;
    key += row.HotelCode;
    key += row.SalesId;
    key += row.CallType;
    return key;
}

void sortCallStatRows(std::vector<CallStatRow>& rows) {
    // Equal keys keep their gathering order.
    stableSortByKey(rows, sortKey);
}

void totalPersonPoints(std::vector<CallStatRow>& rows) {
    double earned = 0, goal = 0;
    // Copies the sums into the run's last row, then zeroes them for the next run.
    auto closeRun = [&](CallStatRow& last) {
        last.PersonPointsEarned = earned;
        last.PersonGoalPoints = goal;
        last.PersonPointsVariance = earned - goal;
        earned = goal = 0;
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        // A change of sales id or hotel closes the previous run first. Example: rows A(3), A(4),
        // B(5) give A's second row 7 and B's row 5.
        if (i > 0 && !sameRun(rows[i], rows[i - 1])) closeRun(rows[i - 1]);
        earned += rows[i].PointsEarned;
        goal += rows[i].GoalPoints;
    }
    // The final run has no next row to close it; an empty vector gets nothing.
    if (!rows.empty()) closeRun(rows.back());
}

}  // namespace reports::calls
