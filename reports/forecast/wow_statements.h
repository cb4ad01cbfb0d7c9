#pragma once
// The statements the sales activity workbook sends to each "VA1" hotel, in the
// order they are opened. Codes typed or ticked by the user go in through the
// dialect's literal helper. `hotel` is the code a database of several hotels is
// restricted to, empty otherwise.

#include <string>
#include <vector>

#include "reports/forecast/wow_options.h"

namespace reports::forecast {

std::string callsStatement(const std::string& prefix, const WowPeriods& p, const std::vector<std::string>& callCodes);
std::string accountsStatement(const std::string& prefix);
std::string salesStatement(const std::string& prefix, const WowPeriods& p, const std::string& hotel);
std::string inHouseGroupsStatement(const std::string& prefix, const WowPeriods& p, const std::string& hotel);
std::string bookedGroupsStatement(const std::string& prefix, const WowPeriods& p, const std::string& hotel);
// `withoutHotelCode`: with a hotel condition, the agreements whose LOCCODE is
// empty come too (the first ticked hotel of a shared database lists them).
std::string agreementsStatement(const std::string& prefix, const WowPeriods& p, const std::string& hotel,
                                bool withoutHotelCode = false);
std::string keyAccountsStatement(const std::string& prefix);
// This year's and last year's key-account production; `keyHotel` is the
// hidden hotel-code edit's text.
std::string keySalesStatement(const std::string& prefix, const WowPeriods& p, bool lastYear,
                              const std::string& keyHotel, const std::string& hotel);

}  // namespace reports::forecast
