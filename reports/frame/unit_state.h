#pragma once
// What each report-form unit keeps between sessions: created empty at start-up,
// shared by every instance of the form, never emptied by the framework except
// where a session refills it (selections at OK, the hotel list at show).

#include <string>
#include <vector>

#include "reports/frame/hotel_entry.h"

namespace reports {

// Statement prefixes the openers give (the query service reads it as a time-out).
inline constexpr const char* kReportsSqlPrefix = "#T 300000 ";
inline constexpr const char* kReports2SqlPrefix = "#T 200000 ";

// Month column names of a budget or goal table, addressed 1..size(); an index
// outside that range throws std::out_of_range.
class MonthFieldNames {
public:
    explicit MonthFieldNames(int places) : names_(static_cast<size_t>(places)) {}
    const std::string& operator[](int month) const;
    std::string& operator[](int month);
    int size() const { return static_cast<int>(names_.size()); }
    // Sets places 1..13 to prefix + "1" .. prefix + "13".
    void load(const std::string& prefix);
    void clear();

private:
    std::vector<std::string> names_;
};

struct UnitState {
    explicit UnitState(int monthPlaces);

    std::string ReportCode;
    std::vector<THotelEntry> HotelList;
    std::vector<std::string> SelectedLocCodes;
    std::vector<std::string> SelectedHotelNames;  // appended at every OK, read by nothing
    std::vector<std::string> SelectedCallCodes;
    std::vector<std::string> SelectedCallDescriptions;
    std::string DataFolder;  // copy taken at the start of each show
    std::string HotelDataPath;
    bool MultiProperty = false;
    std::string SqlPrefix;

    MonthFieldNames RoomFieldNames;
    MonthFieldNames RevenueFieldNames;
    MonthFieldNames FoodFieldNames;
    MonthFieldNames BeverageFieldNames;
    MonthFieldNames RentalFieldNames;
    MonthFieldNames AudioVisualFieldNames;
    MonthFieldNames OtherFieldNames;

    // Per-hotel texts of the tracking reports (first form only).
    std::string LocType;
    std::string FirstHotels2LocCode;
    std::string SecondHotels2LocCode;
    std::vector<std::string> Hotels2LocCodes;

    // The first entry whose code equals `code`, or nullptr.
    const THotelEntry* findHotel(const std::string& code) const;

    // Back to the empty state of a fresh program run (tests).
    void reset();

private:
    int monthPlaces_;
};

// The unit state of TReports (month arrays 1..13) and of TReports2 (1..25).
UnitState& reportsUnit();
UnitState& reports2Unit();

// Field-name loaders: places 1..13 of the room and revenue names.
void BudLoad_Fields(UnitState& unit);   // "OCCRM_n", "RMREV_n"
void GoalLoad_Fields(UnitState& unit);  // "RM_OCC_n", "RM_REV_n"
// The five catering arrays: "FOOD_n", "BEV_n", "RENT_n", "AV_n", "OTHER_n".
void BudLoadCat_Fields(UnitState& unit);

}  // namespace reports
