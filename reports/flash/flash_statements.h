#pragma once
// The statements the flash report sends to a "VA1" hotel and the filters it
// sets on xBase tables. Hotel codes go in through the dialect's literal helpers.
//
// Windows: S..E is the month range; the change-log, room-block and tracking
// windows end at the "Actuals Through:" date when one is given (S..A).

#include <optional>
#include <string>

#include "reports/flash/flash_options.h"

namespace reports::flash {

// " AND (status = 'D')", " AND (status <> 'P')", ... or "" by the three boxes.
std::string sqlStatusCondition(const StatusBoxes& s);
// " .and. status = 'D'", ... or "".
std::string xbaseStatusCondition(const StatusBoxes& s);

// The end of the change-log, room-block and tracking windows.
core::Date actualsEnd(const FlashPeriod& p, const FlashOptions& o);

// The hotel code a statement is restricted to (databases of several hotels), or none.
using HotelRestriction = std::optional<std::string>;

// --- SQL ("VA1" hotels); each statement behind the form's prefix.
inline constexpr const char* kSystemStatement = "Select * From System";
std::string callGoalStatement(const std::string& prefix);
std::string saleCodeStatement(const std::string& prefix);
std::string mastPerStatement(const std::string& prefix);
std::string saleCallStatement(const std::string& prefix, const FlashPeriod& p);
// "Where ((booking window) OR (definite window))" with "Definites" ticked, else
// the booking window; each window ends with the status condition. The hotel
// restriction applies to both windows.
std::string sqlGroupsCondition(const FlashPeriod& p, const StatusBoxes& s);
std::string groupsStatement(const std::string& prefix, const FlashPeriod& p, const StatusBoxes& s,
                            const HotelRestriction& hotel);
std::string chgLogStatement(const std::string& prefix, DateRange window, const HotelRestriction& hotel);
std::string dailyRmStatement(const std::string& prefix, DateRange window, const HotelRestriction& hotel);
std::string salesStatement(const std::string& prefix, DateRange window, const HotelRestriction& hotel);
// Goal rows of every year the range touches ("CGoals" or "PGoals").
std::string goalStatement(const std::string& prefix, const std::string& table, const FlashPeriod& p,
                          const HotelRestriction& hotel);
std::string newAccountsStatement(const std::string& prefix, const FlashPeriod& p);
std::string newContactsStatement(const std::string& prefix, const FlashPeriod& p);
std::string accountLookupStatement(const std::string& prefix);

// --- xBase filters.
// "(B) .or. (D)" with "Definites" ticked, else B; restricted as a whole to the hotel.
std::string xbaseGroupsFilter(const FlashPeriod& p, const StatusBoxes& s, const HotelRestriction& hotel);
std::string xbaseChangeFilter(const FlashPeriod& p, const HotelRestriction& hotel);
std::string xbaseCallsFilter(const FlashPeriod& p);
std::string xbaseAddedFilter(const FlashPeriod& p);

}  // namespace reports::flash
