#pragma once
// Reading one hotel for the call statistics, per dialect: SQL statements
// through the middleware for "VA1" hotels, the xBase tables of the hotel's
// data folder otherwise. Both give the same HotelCallFacts for the same data.

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/sql/client_query.h"
#include "reports/calls/hotel_call_facts.h"
#include "reports/frame/connect/dialect.h"

namespace reports::calls {

// The client queries of the call statistics; ConnectToHotel points them at each hotel.
struct SqlCallQueries {
    sql::ClientQuery qCallGoal, qSaleCode, qMastPer, qCalls;
    std::vector<sql::ClientQuery*> all() { return {&qCallGoal, &qSaleCode, &qMastPer, &qCalls}; }
};

// What a sales person's name is read from (MASTPER).
inline constexpr std::initializer_list<const char*> kSalesPersonColumns = {"SALES_ID", "SFIRST", "SLAST"};

// The statements, each behind the form's statement prefix.
std::string callGoalStatement(const std::string& sqlPrefix);
std::string saleCodeStatement(const std::string& sqlPrefix);
std::string mastPerStatement(const std::string& sqlPrefix);
std::string saleCallStatement(const std::string& sqlPrefix, DateRange range);
// The filter on the xBase call table.
std::string saleCallFilter(DateRange range);

HotelCallFacts readSqlHotel(SqlCallQueries& queries, const std::string& sqlPrefix, DateRange range);
// Reads the tables of `folder`; CALLGOAL in the order of its tag "SALES_ID".
HotelCallFacts readXbaseHotel(const std::string& folder, DateRange range);

// The tag the goals are read by, on the key "SALES_ID+HOT_CODE".
inline constexpr const char* kGoalTag = "SALES_ID";
inline constexpr const char* kGoalTagKey = "SALES_ID+HOT_CODE";

// Rebuilds the goal tag inside the compound index of CALLGOAL (created when the
// table has none): the other tags stay as they are and the index file is
// replaced whole. When the table is open elsewhere nothing changes and the
// answer says why; any other failure throws.
struct IndexRebuild {
    bool done = false;
    std::string reason;  // why it was not done; where done, what stands against it (its flush failed)
};
IndexRebuild rebuildGoalIndex(const std::string& folder);
// Whether CALLGOAL has the goal tag (a missing table or index file: no; a
// folder that cannot be listed throws).
bool hasGoalTag(const std::string& folder);

}  // namespace reports::calls
