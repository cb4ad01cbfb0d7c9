#pragma once
// Turns what each hotel holds into CallStatRows, hotel after hotel:
//
//   CallStatsGatherer g(kAllCalls, PeriodMeasures::of(from, to), counted);
//   for each hotel: g.addHotel({name, region}, facts)   (or g.addPlaceholder)
//   CallStatsResult result = g.finish();
//
// The three reports of the family differ only in the rules below.

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "reports/calls/call_stat_rows.h"
#include "reports/calls/hotel_call_facts.h"
#include "reports/calls/period_goal.h"

namespace reports::calls {

struct GatherRules {
    // Calls count only into rows that exist (goal rows, or the run's starting
    // row); otherwise a call without a row makes one, with goal 0.
    bool goalRowsOnly = false;
    bool personTotals = true;  // PersonCallTotal
    bool withPoints = true;
    bool withRegion = true;
    bool sorted = true;        // by Region + HotelName + SalesId + CallType
    bool personPoints = true;  // run totals of points
    int daysInYear = 360;
    // An xBase hotel without its call table is listed by a placeholder row.
    bool placeholders = true;
    // The goal tag of xBase hotels is rebuilt whatever the form says.
    bool alwaysRebuildGoalIndex = false;
};

// The sales call statistics (every call counted, sorted by region).
inline constexpr GatherRules kAllCalls{};
// Calls with goals only: kept in gathering order.
inline constexpr GatherRules kGoalsOnly{.goalRowsOnly = true,
                                        .personTotals = false,
                                        .withRegion = false,
                                        .sorted = false,
                                        .placeholders = false};
// The xBase-only report: calls with goals, no points, a year of 365 days.
inline constexpr GatherRules kXbaseGoalsOnly{.goalRowsOnly = true,
                                             .personTotals = false,
                                             .withPoints = false,
                                             .withRegion = false,
                                             .sorted = false,
                                             .personPoints = false,
                                             .daysInYear = 365,
                                             .placeholders = false,
                                             .alwaysRebuildGoalIndex = true};

inline constexpr const char* kUnknownSalesperson = "Unknown Salesperson";

struct HotelIdentity {
    std::string code;
    std::string name;
    std::string region;
};

class CallStatsGatherer {
public:
    // `counted`: whether a goal row of that call type makes a row (Check_CallCode).
    CallStatsGatherer(GatherRules rules, PeriodMeasures period, std::function<bool(const std::string&)> counted);

    // Goal rows, then the calls of the range, then the figures of every row.
    void addHotel(const HotelIdentity& hotel, const HotelCallFacts& facts);
    // A hotel whose call table is missing is listed by one empty row.
    void addPlaceholder(const HotelIdentity& hotel);
    // Sorts and totals as the rules say; the gatherer is spent afterwards.
    CallStatsResult finish();

    const std::vector<CallStatRow>& rows() const { return result_.rows; }

private:
    CallStatRow& appendRow(CallStatRow row);
    void settle(CallStatRow& row) const;
    double callTypePoints(const HotelCallFacts& facts, const std::string& code) const;
    void appendPersonTotal(const std::string& hotel, const std::string& salesId);
    void countIntoPersonTotal(const std::string& hotel, const std::string& salesId, int64_t calls);

    GatherRules rules_;
    PeriodMeasures period_;
    std::function<bool(const std::string&)> counted_;
    CallStatsResult result_;
    // Rows by hotel code, sales id and call type; a call counts into all of them.
    std::unordered_map<std::string, std::vector<size_t>> rowIndex_;
    // The last person total of a hotel code and sales id.
    std::unordered_map<std::string, size_t> personIndex_;
    std::vector<size_t> emptyVariances_;
};

}  // namespace reports::calls
