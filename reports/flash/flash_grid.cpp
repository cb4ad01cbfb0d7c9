/*
 * Keeps the flash report's rows in a vector, along with hash indexes from hotel code and sales id
 * (and call type) to row positions. Rows enter only through append, which records their position
 * in each index before storing them. totalSalesRuns reads pointsEarned and goalPoints, so
 * finishCallFigures must run first. Its runs are adjacent rows, so it depends on the order
 * sortRows gives. sortRows clears both indexes, so look-ups after it find nothing.
 */
#include "reports/flash/flash_grid.h"

#include <algorithm>
#include <cmath>

namespace reports::flash {

namespace {

// The one empty result for look-ups that miss, so both look-ups can return a reference.
const std::vector<size_t> kNoRows;

std::string callKey(const std::string& hotelCode, const std::string& salesId, const std::string& callType) {
    std::string k = hotelCode;
    // The '\0' separators keep hotel "AB" with id "C" apart from hotel "A" with id "BC".
    k += '\0';
    k += salesId;
    k += '\0';
    k += callType;
    return k;
}

int64_t whole(double v) { return static_cast<int64_t>(std::nearbyint(v)); }

}  // namespace

std::string FlashGrid::salesKey(const std::string& hotelCode, const std::string& salesId) {
    std::string k = hotelCode;
    k += '\0';
    k += salesId;
    return k;
}

const std::vector<size_t>& FlashGrid::salesRows(const std::string& hotelCode, const std::string& salesId) const {
    auto it = bySales_.find(salesKey(hotelCode, salesId));
    // After sortRows the index is empty, so this returns kNoRows for every key.
    return it == bySales_.end() ? kNoRows : it->second;
}

const std::vector<size_t>& FlashGrid::callRows(const std::string& hotelCode, const std::string& salesId,
                                               const std::string& callType) const {
    auto it = byCallType_.find(callKey(hotelCode, salesId, callType));
    return it == byCallType_.end() ? kNoRows : it->second;
}

FlashRow& FlashGrid::append(FlashRow row) {
    // The position the row will take once pushed, recorded in both indexes before the push.
    const size_t at = rows_.size();
    bySales_[salesKey(row.hotelCode, row.salesId)].push_back(at);
    byCallType_[callKey(row.hotelCode, row.salesId, row.callType)].push_back(at);
    ++hotels_[row.hotelCode];
    rows_.push_back(std::move(row));
    // The reference holds only until the next append, since push_back may move the vector's
    // storage.
    return rows_.back();
}

FlashRow& FlashGrid::addSalesRow(const HotelIdentity& hotel, const std::string& salesId,
                                 const std::string& salesName) {
    FlashRow r;
    r.hotelCode = hotel.code;
    r.hotelName = hotel.name;
    r.region = hotel.region;
    r.salesId = salesId;
    r.salesName = salesName;
    return append(std::move(r));
}

FlashRow& FlashGrid::addCallRow(const HotelIdentity& hotel, const std::string& salesId, const std::string& callType,
                                const std::string& salesName) {
    FlashRow r;
    r.hotelCode = hotel.code;
    r.hotelName = hotel.name;
    r.region = hotel.region;
    r.salesId = salesId;
    r.callType = callType;
    r.salesName = salesName;
    return append(std::move(r));
}

void FlashGrid::addPlaceholder(const HotelIdentity& hotel) {
    FlashRow r;
    r.hotelCode = hotel.code;
    r.hotelName = hotel.name;
    r.region = hotel.region;
    // callType otherwise starts as " "; emptying it tells a placeholder from a sales row.
    r.callType.clear();
    append(std::move(r));
}

void FlashGrid::finishCallFigures() {
    for (FlashRow& r : rows_) {
        r.callVariance = static_cast<double>(r.calls) - r.callGoal;
        // Example: 0.5 points per call, 4 calls and a goal of 6 give 2 points earned, 3 goal
        // points and a variance of -2; a non-positive rate gives 0 points.
        const bool pays = r.pointsPerCall > 0;
        r.pointsEarned = pays ? r.pointsPerCall * static_cast<double>(r.calls) : 0;
        r.goalPoints = pays ? r.pointsPerCall * r.callGoal : 0;
    }
}

std::string sortKey(const FlashRow& row) {
    return row.region + row.hotelName + row.hotelCode + row.salesId + row.callType;
}

void FlashGrid::sortRows() {
    bySales_.clear();
    byCallType_.clear();
    std::vector<std::pair<std::string, size_t>> keys;
    keys.reserve(rows_.size());
    // Each key is paired with its old position, so the rows can be moved into the sorted order
    // afterwards.
    for (size_t i = 0; i < rows_.size(); ++i) keys.emplace_back(sortKey(rows_[i]), i);
    // A bubble sort that swaps only strictly greater neighbours is stable.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<FlashRow> sorted;
    sorted.reserve(rows_.size());
    // Each row is moved out once, by its old position, and the moved-from vector is then replaced.
    for (const auto& k : keys) sorted.push_back(std::move(rows_[k.second]));
    rows_ = std::move(sorted);
}

void FlashGrid::totalSalesRuns() {
    // With no rows there is no back() for the final close.
    if (rows_.empty()) return;
    double earned = 0, goalPoints = 0;
    int64_t callsWithGoal = 0, callGoal = 0, allCalls = 0;
    auto close = [&](FlashRow& last) {
        last.totalPointsEarned = earned;
        last.totalGoalPoints = goalPoints;
        last.totalPointsVariance = earned - goalPoints;
        last.totalCallsWithGoal = callsWithGoal;
        last.totalCallGoal = callGoal;
        last.totalCallVariance = callsWithGoal - callGoal;
        last.totalAllCalls = allCalls;
        earned = goalPoints = 0;
        callsWithGoal = callGoal = allCalls = 0;
    };
    for (size_t k = 0; k < rows_.size(); ++k) {
        const FlashRow& r = rows_[k];
        // A change of sales id or hotel ends the previous run, whose last row receives the sums
        // before they are reset.
        if (k > 0 && !sameRun(rows_[k - 1], r)) close(rows_[k - 1]);
        // Only rows with a positive goal add to points and calls with goal; allCalls counts every
        // row. Rows of 3 calls with goal 5 and 2 calls with goal 0 give 3 calls with goal and 5 in
        // all.
        if (r.callGoal > 0) {
            earned += r.pointsEarned;
            goalPoints += r.goalPoints;
            callsWithGoal += r.calls;
            // Rounded at each addition: goals 2.4 and 2.4 give 2, then 4.4 rounded to 4.
            callGoal = whole(static_cast<double>(callGoal) + r.callGoal);
        }
        allCalls += r.calls;
    }
    // The last run ends at the table's end, so it is closed on the last row.
    close(rows_.back());
}

}  // namespace reports::flash
