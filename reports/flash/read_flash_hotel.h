#pragma once
// Reading one hotel for the flash report: the statements of a "VA1" hotel
// through the middleware, or the tables of an xBase hotel's folder. Each read
// runs the steps of HotelPass on what it fetched, in the order its report
// gives them.

#include <functional>
#include <string>
#include <vector>

#include "platform/sql/client_query.h"
#include "reports/flash/flash_steps.h"

namespace reports::flash {

// What the reads of one hotel take from the run.
struct HotelRead {
    const FlashOptions& options;
    const FlashPeriod& period;
    std::string hotelCode;
    bool multiProperty = false;
    // Check_CallCode with the form's "Total Goals For All Call Types".
    std::function<bool(const std::string& code)> acceptsCallType;

    HotelRestriction restriction() const { return multiProperty ? HotelRestriction(hotelCode) : std::nullopt; }
};

// The client queries of FlashRep1; ConnectToHotel points them at each hotel.
struct FlashQueries {
    sql::ClientQuery qSystem, qCallGoal, qSaleCode, qMastPer, qCalls, qGroups, qChg_Log, qDailyRm, qSales, qCGoals,
        qPGoals, qAccounts, qContacts, qAccounts2;
    std::vector<sql::ClientQuery*> all() {
        return {&qSystem, &qCallGoal, &qSaleCode, &qMastPer, &qCalls,    &qGroups,   &qChg_Log,
                &qDailyRm, &qSales,   &qCGoals,   &qPGoals,  &qAccounts, &qContacts, &qAccounts2};
    }
};

// FlashRep1, "VA1" hotel: calls against goals, group bookings, catering then
// production from one change-log result, consumption (and transient), both
// goal tables, new accounts and contacts.
void readSqlHotel(FlashQueries& q, const std::string& sqlPrefix, const HotelRead& read, FlashGrid& grid,
                  const HotelIdentity& hotel);

// FlashRep1, xBase hotel: production goals from its folder and its new
// accounts and contacts (added in the range). Reads nothing when no row of the
// hotel's name exists, since both only add to rows.
void readXbaseExtras(const std::string& folder, const HotelRead& read, FlashGrid& grid, const HotelIdentity& hotel);

// FlashRep2: the whole hotel from its folder. Without its call table the hotel
// gets the placeholder row and still reads its own other tables.
void readXbaseHotel(const std::string& folder, bool callsData, const HotelRead& read, FlashGrid& grid,
                    const HotelIdentity& hotel);

// The catering credit of a SYSTEM MISC2 text: its second flag is "Y".
bool creditsSecondSalesPerson(const std::string& misc2);
// The catering credit and the number of HOTELS2 rows of an xBase folder.
bool xbaseCateringCredit(const std::string& folder);
bool xbaseHoldsSeveralHotels(const std::string& folder);

}  // namespace reports::flash
