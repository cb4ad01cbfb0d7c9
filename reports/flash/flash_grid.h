#pragma once
// The flash report's work table: one row per hotel and sales person (per call
// type for the calls rows), filled hotel by hotel, then sorted and given each
// sales person's call totals. Rows are found through an index on hotel code and
// sales id, so every look-up is constant time and yields the rows in table order.
// The code, not the name, tells hotels apart: two hotels may share a name.

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace reports::flash {

inline constexpr const char* kUnknownSalesperson = "Unknown Salesperson";

// The catering sums: food, beverage, room rental, audio-visual rental, other, total.
enum CateringField { kFood, kBeverage, kRoomRental, kAudioVisual, kOther, kCateringTotal };

struct FlashRow {
    std::string hotelCode;
    std::string hotelName;
    std::string salesId;          // as stored, not trimmed
    std::string salesName = " ";
    std::string callType = " ";   // " " on sales rows, empty on a placeholder row
    std::string region;

    // Calls against goals of the row's own call type.
    int64_t calls = 0;
    double callGoal = 0;
    double callVariance = 0;
    double pointsPerCall = 0;
    double pointsEarned = 0;
    double goalPoints = 0;

    // The sales person's totals, written on the last row of a run of one sales id.
    double totalPointsEarned = 0;
    double totalGoalPoints = 0;
    double totalPointsVariance = 0;
    int64_t totalCallsWithGoal = 0;
    int64_t totalCallGoal = 0;
    int64_t totalCallVariance = 0;
    int64_t totalAllCalls = 0;

    int64_t bookedRooms = 0;
    int64_t bookedRevenue = 0;
    int64_t productionGoalRooms = 0;
    int64_t productionGoalRevenue = 0;
    int64_t consumedRooms = 0;
    int64_t consumedRevenue = 0;
    int64_t consumptionGoalRooms = 0;
    int64_t consumptionGoalRevenue = 0;

    int64_t newAccounts = 0;
    int64_t newAccountContacts = 0;
    int64_t newContactsExistingAccounts = 0;
    std::array<int64_t, 6> catering{};
};

// The hotel a step works for: its rows carry its code, name and region.
struct HotelIdentity {
    std::string code;
    std::string name;
    std::string region;
};

class FlashGrid {
public:
    const std::vector<FlashRow>& rows() const { return rows_; }
    std::vector<FlashRow>& rows() { return rows_; }
    bool empty() const { return rows_.empty(); }
    size_t size() const { return rows_.size(); }
    FlashRow& operator[](size_t i) { return rows_.at(i); }
    const FlashRow& operator[](size_t i) const { return rows_.at(i); }

    // Find_SalesRows: positions of the rows of this hotel and sales id, in table order.
    const std::vector<size_t>& salesRows(const std::string& hotelCode, const std::string& salesId) const;
    // The calls rows of a hotel, sales id and call type, in table order.
    const std::vector<size_t>& callRows(const std::string& hotelCode, const std::string& salesId,
                                        const std::string& callType) const;
    bool hasHotel(const std::string& hotelCode) const { return hotels_.count(hotelCode) != 0; }

    // Add_SalesRow: a sales row (call type " ") with the given name; returns it.
    FlashRow& addSalesRow(const HotelIdentity& hotel, const std::string& salesId, const std::string& salesName);
    // A calls row of a call type.
    FlashRow& addCallRow(const HotelIdentity& hotel, const std::string& salesId, const std::string& callType,
                         const std::string& salesName);
    // The one row of a hotel that has no call table: empty sales id and call type.
    void addPlaceholder(const HotelIdentity& hotel);

    // Cell 7, 9 and 10 of every row from its calls, goal and points per call.
    void finishCallFigures();
    // Rows in order of region, hotel, sales id and call type joined into one text,
    // compared byte by byte; equal keys keep their order. The look-up index is
    // dropped: the table is only read afterwards.
    void sortRows();
    // Each run of rows of one sales person gets its totals on its last row.
    void totalSalesRuns();

private:
    FlashRow& append(FlashRow row);
    static std::string salesKey(const std::string& hotelCode, const std::string& salesId);

    std::vector<FlashRow> rows_;
    std::unordered_map<std::string, std::vector<size_t>> bySales_;
    std::unordered_map<std::string, std::vector<size_t>> byCallType_;
    std::unordered_map<std::string, int> hotels_;
};

// The sort key of a row: region, hotel name and code, sales id and call type
// joined. The code keeps the rows of two hotels of one name apart.
std::string sortKey(const FlashRow& row);

// Adjacent rows of one run share the person's totals and one sheet row: the same
// sales id at the same hotel. A hotel change ends a run, so rows of two hotels
// with the same (or an empty) sales id never merge.
inline bool sameRun(const FlashRow& a, const FlashRow& b) {
    return a.salesId == b.salesId && a.hotelCode == b.hotelCode;
}

}  // namespace reports::flash
