#pragma once
// One hotel of the annual group report: its periods, the room blocks of DAILYRM
// added by status, cancel flag and options, and the group budget of SGBUD (or
// the picked-up definites) beside them. Both dialects read through the same
// record-set rules; only the statements and filters differ.

#include <string>

#include "platform/dataset/dataset.h"
#include "platform/sql/client_query.h"
#include "reports/annual/annual_options.h"
#include "reports/annual/annual_rows.h"
#include "reports/frame/connect/hotel_connection.h"
#include "reports/frame/unit_state.h"

namespace reports::annual {

// Where one hotel's room blocks are looked for.
struct BlockScope {
    Periods periods;
    std::string segment;   // as typed; used when it holds more than blanks
    bool multiProperty = false;
    std::string code;      // the hotel's code, for databases of several hotels
};

std::string roomBlockStatement(const std::string& sqlPrefix, const BlockScope& scope);
std::string roomBlockFilter(const BlockScope& scope);
std::string budgetStatement(const std::string& sqlPrefix, const std::string& year, const BlockScope& scope);
std::string budgetFilter(const BlockScope& scope);  // "" for a database of one hotel

// How a block counts: booked or picked-up figures, net or gross, which statuses.
struct BlockRules {
    bool net = true;
    bool tentatives = true;
    bool useActuals = true;
    bool printActuals = false;
    int lastActualPeriod = 0;
    core::Date reportDate;
};

// Adds every room block of the record set into the row's period cells.
void addRoomBlocks(ds::Dataset& blocks, const Periods& periods, const BlockRules& rules, HotelRow& row);

// Adds the group budget rows (type "G"; of the segment when one is typed, not
// trimmed) into the comparison cells; `unit` names the monthly fields.
void addBudget(ds::Dataset& budget, const UnitState& unit, const std::string& segment, HotelRow& row);

// The client queries of the report; the connection step points them at each hotel.
struct AnnualQueries {
    sql::ClientQuery qDailyRm, qSegBud;
    std::vector<sql::ClientQuery*> all() { return {&qDailyRm, &qSegBud}; }
};

// Reads one connected hotel into its row and sets data.periods to its periods.
// Errors name the hotel and the table.
void readAnnualHotel(UnitState& unit, AnnualQueries& queries, const HotelStep& hotel, const AnnualOptions& o,
                     core::Date reportDate, AnnualData& data, HotelRow& row);

}  // namespace reports::annual
