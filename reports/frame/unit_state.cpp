/*
 * Holds the state each report-form unit keeps between sessions. `MonthFieldNames` addresses its
 * names 1..size() with a range check. The two units are function-local statics, with 13 and 25
 * month places. The loaders write places 1..13 with a prefix and the month number.
 */
#include "reports/frame/unit_state.h"

#include <stdexcept>
#include <utility>

namespace reports {

namespace {
constexpr int kLoadedMonths = 13;
}

const std::string& MonthFieldNames::operator[](int month) const {
    if (month < 1 || month > size())
        throw std::out_of_range("Month field " + std::to_string(month) + " is outside 1.." + std::to_string(size()));
    return names_[static_cast<size_t>(month - 1)];
}

std::string& MonthFieldNames::operator[](int month) {
    // Delegates to the const overload so both overloads share one range check.
    return const_cast<std::string&>(std::as_const(*this)[month]);
}

void MonthFieldNames::load(const std::string& prefix) {
    // Places above 13 are not touched: in a 25-place unit, 14..25 keep what they held.
    for (int m = 1; m <= kLoadedMonths; ++m) (*this)[m] = prefix + std::to_string(m);
}

void MonthFieldNames::clear() {
    for (auto& n : names_) n.clear();
}

UnitState::UnitState(int monthPlaces)
    : RoomFieldNames(monthPlaces),
      RevenueFieldNames(monthPlaces),
      FoodFieldNames(monthPlaces),
      BeverageFieldNames(monthPlaces),
      RentalFieldNames(monthPlaces),
      AudioVisualFieldNames(monthPlaces),
      OtherFieldNames(monthPlaces),
      monthPlaces_(monthPlaces) {}

const THotelEntry* UnitState::findHotel(const std::string& code) const {
    for (const auto& e : HotelList)
        if (e.code() == code) return &e;
    return nullptr;
}

// Rebuilds from scratch with the same month count, so all lists and names are emptied.
void UnitState::reset() { *this = UnitState(monthPlaces_); }

UnitState& reportsUnit() {
    // Made on first call and shared by every caller afterwards.
    static UnitState unit(13);
    return unit;
}

UnitState& reports2Unit() {
    static UnitState unit(25);
    return unit;
}

void BudLoad_Fields(UnitState& unit) {
    unit.RoomFieldNames.load("OCCRM_");
    unit.RevenueFieldNames.load("RMREV_");
}

void GoalLoad_Fields(UnitState& unit) {
    unit.RoomFieldNames.load("RM_OCC_");
    unit.RevenueFieldNames.load("RM_REV_");
}

void BudLoadCat_Fields(UnitState& unit) {
    unit.FoodFieldNames.load("FOOD_");
    unit.BeverageFieldNames.load("BEV_");
    unit.RentalFieldNames.load("RENT_");
    unit.AudioVisualFieldNames.load("AV_");
    unit.OtherFieldNames.load("OTHER_");
}

}  // namespace reports
