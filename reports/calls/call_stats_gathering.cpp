/*
 * Implements CallStatsGatherer. addHotel turns one hotel's goals and call tallies into rows, and
 * keeps an index from hotel, sales id and call type to row positions so later tallies add into
 * existing rows. A second index points to the latest person total of a hotel and sales id. Every
 * change to Calls is followed by settle, which keeps variance and points in step. Placeholder rows
 * stay unsettled until the next addHotel. finish sorts and totals as the rules say and moves the
 * result out.
 */
#include "reports/calls/call_stats_gathering.h"

namespace reports::calls {

namespace {

// The '\0' separators keep "AB"+"C" and "A"+"BC" apart.
std::string rowKey(const std::string& hotel, const std::string& salesId, const std::string& callType) {
    std::string key;
    key.reserve(hotel.size() + salesId.size() + callType.size() + 2);
    key += hotel;
    key += '\0';
    key += salesId;
    key += '\0';
    key += callType;
    return key;
}

std::string personKey(const std::string& hotel, const std::string& salesId) { return hotel + '\0' + salesId; }

// Zero or negative points count as no points.
double positive(double v) { return v > 0 ? v : 0; }

}  // namespace

CallStatsGatherer::CallStatsGatherer(GatherRules rules, PeriodMeasures period,
                                     std::function<bool(const std::string&)> counted)
    : rules_(rules), period_(period), counted_(std::move(counted)) {}

CallStatRow& CallStatsGatherer::appendRow(CallStatRow row) {
    // The row is settled before indexing; the index records the position the row is about to take.
    settle(row);
    rowIndex_[rowKey(row.HotelCode, row.SalesId, row.CallType)].push_back(result_.rows.size());
    result_.rows.push_back(std::move(row));
    // The reference is valid only until the next append, because push_back may reallocate.
    return result_.rows.back();
}

// Variance and points from the row's calls and goal.
void CallStatsGatherer::settle(CallStatRow& row) const {
    // Example: Calls 3, Goal 5 and PointsPerCall 2 give Variance -2, PointsEarned 6 and GoalPoints
    // 10.
    row.Variance = row.Calls - row.Goal;
    // Without a positive rate, both point figures stay 0.
    const bool points = row.PointsPerCall > 0;
    row.PointsEarned = points ? row.PointsPerCall * static_cast<double>(row.Calls) : 0;
    row.GoalPoints = points ? row.PointsPerCall * static_cast<double>(row.Goal) : 0;
}

double CallStatsGatherer::callTypePoints(const HotelCallFacts& facts, const std::string& code) const {
    if (!rules_.withPoints) return 0;
    auto it = facts.callTypePoints.find(code);
    // An unknown call type earns 0; a negative rate is lifted to 0.
    return it == facts.callTypePoints.end() ? 0 : positive(it->second);
}

// A new entry is the last one of its hotel and sales id from now on.
void CallStatsGatherer::appendPersonTotal(const std::string& hotel, const std::string& salesId) {
    // Overwrites any earlier entry of the key, so later calls go into this new total while earlier
    // totals stay in the list.
    personIndex_[personKey(hotel, salesId)] = result_.personTotals.size();
    result_.personTotals.push_back({hotel, salesId, 0});
}

void CallStatsGatherer::countIntoPersonTotal(const std::string& hotel, const std::string& salesId, int64_t calls) {
    auto it = personIndex_.find(personKey(hotel, salesId));
    // A hotel and sales id seen for the first time gets a new total holding these calls.
    if (it == personIndex_.end()) {
        appendPersonTotal(hotel, salesId);
        result_.personTotals.back().AllCalls += calls;
        return;
    }
    result_.personTotals[it->second].AllCalls += calls;
}

void CallStatsGatherer::addHotel(const HotelIdentity& hotel, const HotelCallFacts& facts) {
    // Without the region rule the region is empty, so the sort key starts with the hotel name.
    const std::string region = rules_.withRegion ? hotel.region : std::string();
    auto personName = [&](const std::string& salesId) {
        auto it = facts.salesPersonNames.find(salesId);
        return it == facts.salesPersonNames.end() ? std::string(kUnknownSalesperson) : it->second;
    };

    // Goal rows, in the order the goals were read.
    for (const GoalRecord& g : facts.goals) {
        // counted_ decides which call types make goal rows.
        if (!counted_(g.saleCode)) continue;
        CallStatRow row;
        row.HotelCode = hotel.code;
        row.HotelName = hotel.name;
        row.Region = region;
        row.SalesId = g.salesId;
        row.CallType = g.saleCode;
        // Scales the goal to the period using the rules' year length.
        row.Goal = periodGoal(g.goal, period_, rules_.daysInYear);
        if (rules_.withPoints) {
            auto it = facts.callTypePoints.find(g.saleCode);
            // The hotel's call type points win over the goal's own, and either is lifted to 0 if
            // negative; without points, PointsPerCall stays 0.
            row.PointsPerCall = positive(it != facts.callTypePoints.end() ? it->second : g.points);
        }
        row.SalesPersonName = personName(g.salesId);
        appendRow(std::move(row));
    }

    // The very first row of a run may come from the first call read.
    if (facts.callCount > 0 && result_.rows.empty()) {
        CallStatRow start;
        start.HotelCode = hotel.code;
        start.HotelName = hotel.name;
        start.Region = region;
        start.SalesId = facts.calls.front().salesId;
        start.CallType = facts.calls.front().callType;
        start.SalesPersonName = " ";
        appendRow(std::move(start));
    }
    // The first person total is made once for the whole gathering; its sales id is empty when the
    // hotel has no calls.
    if (rules_.personTotals && result_.personTotals.empty())
        appendPersonTotal(hotel.code, facts.calls.empty() ? std::string() : facts.calls.front().salesId);

    for (const CallTally& t : facts.calls) {
        bool matched = false;
        // A tally matching several rows, such as duplicate goals, adds its calls to each.
        if (auto it = rowIndex_.find(rowKey(hotel.code, t.salesId, t.callType)); it != rowIndex_.end()) {
            for (size_t i : it->second) {
                CallStatRow& row = result_.rows[i];
                row.Calls += t.calls;
                settle(row);
                matched = true;
            }
        }
        // Person totals get every tally, whether it matched a row or not.
        if (rules_.personTotals) countIntoPersonTotal(hotel.code, t.salesId, t.calls);
        // Under goalRowsOnly, an unmatched tally makes no row.
        if (matched || rules_.goalRowsOnly) continue;
        CallStatRow row;
        row.HotelCode = hotel.code;
        row.HotelName = hotel.name;
        row.Region = region;
        row.SalesId = t.salesId;
        row.CallType = t.callType;
        row.Calls = t.calls;
        row.PointsPerCall = callTypePoints(facts, t.callType);
        row.SalesPersonName = personName(t.salesId);
        appendRow(std::move(row));
    }

    // The figures pass settles every row, also placeholders of earlier hotels.
    for (size_t i : emptyVariances_) {
        result_.rows[i].VarianceEmpty = false;
        settle(result_.rows[i]);
    }
    emptyVariances_.clear();
}

void CallStatsGatherer::addPlaceholder(const HotelIdentity& hotel) {
    CallStatRow row;
    row.HotelCode = hotel.code;
    row.HotelName = hotel.name;
    row.SalesPersonName = " ";
    row.Region = rules_.withRegion ? hotel.region : std::string();
    // The flag is set after appendRow settles the row, so it is not cleared there.
    appendRow(std::move(row)).VarianceEmpty = true;
    emptyVariances_.push_back(result_.rows.size() - 1);
    // The placeholder hotel's person total has an empty sales id.
    if (rules_.personTotals) appendPersonTotal(hotel.code, std::string());
}

CallStatsResult CallStatsGatherer::finish() {
    // Sorting comes first, because totalPersonPoints needs each run's rows next to one another.
    if (rules_.sorted) sortCallStatRows(result_.rows);
    if (rules_.personPoints) totalPersonPoints(result_.rows);
    // The stored positions no longer match the sorted rows, so the indexes are dropped.
    rowIndex_.clear();
    personIndex_.clear();
    emptyVariances_.clear();
    return std::move(result_);
}

}  // namespace reports::calls
