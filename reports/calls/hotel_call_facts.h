#pragma once
// What the call statistics read from one hotel's database, the same in both
// dialects: the call goals in their reading order, the points of each call
// type, the names of the sales people, and the calls of the date range
// counted per sales person and call type.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace reports::calls {

struct GoalRecord {
    std::string salesId;
    std::string hotCode;
    std::string saleCode;
    double goal = 0;    // per month
    double points = 0;  // the goal row's own points
};

// Calls of one sales person and call type, in the order of their first call.
struct CallTally {
    std::string salesId;
    std::string callType;
    int64_t calls = 0;
};

struct HotelCallFacts {
    std::vector<GoalRecord> goals;  // CALLGOAL by SALES_ID, HOT_CODE
    // SALECODE.POINTS and the sales people's names by key; the first record of a key wins.
    std::unordered_map<std::string, double> callTypePoints;
    std::unordered_map<std::string, std::string> salesPersonNames;  // Trim(SFIRST) + " " + Trim(SLAST)
    std::vector<CallTally> calls;
    int64_t callCount = 0;

    // Counts one call; linear in the number of calls.
    void countCall(std::string_view salesId, std::string_view callType);
    void addCallTypePoints(const std::string& code, double points) { callTypePoints.try_emplace(code, points); }
    void addSalesPerson(const std::string& salesId, const std::string& first, const std::string& last);

private:
    std::unordered_map<std::string, size_t> tallyIndex_;
    std::string key_;
};

}  // namespace reports::calls
