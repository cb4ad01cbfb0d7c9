#pragma once
// The seven sheets of the sales activity workbook, each written from the
// gathered rows onto the sheet given.

#include <string>
#include <vector>

#include "platform/workbook/worksheet.h"
#include "reports/forecast/wow_options.h"
#include "reports/forecast/wow_rows.h"

namespace reports::forecast {

// Sheet names in tab order; the fourth depends on "Quenmoor".
std::vector<std::string> wowSheetNames(bool actuals);

void writeActivitySheet(wb::Worksheet& s, const std::vector<CallCount>& calls, const WowOptions& o);
void writeTopAccountsSheet(wb::Worksheet& s, const std::vector<TopAccount>& rows, const WowOptions& o);
void writeInHouseSheet(wb::Worksheet& s, const std::vector<TopGroup>& rows, const WowOptions& o);
void writeBookedSheet(wb::Worksheet& s, const std::vector<TopGroup>& rows, const WowOptions& o);
// Agreements that may be listed twice are marked, added up under the total
// and said why by `note`.
void writeAgreementsSheet(wb::Worksheet& s, const std::vector<Agreement>& rows, const std::string& note,
                          const WowOptions& o);
// "Key Accounts2": one line per account, a total per hotel.
void writeKeyComparisonSheet(wb::Worksheet& s, const std::vector<KeyAccount>& rows, const WowOptions& o);
// "Key Accounts": a block per account under a line per hotel. `firstHotel` is
// the hotel taken as already introduced (the last agreement's hotel).
void writeKeySummarySheet(wb::Worksheet& s, const std::vector<KeyAccount>& rows, const WowOptions& o,
                          const std::string& propertyName, const std::string& firstHotel);

}  // namespace reports::forecast
