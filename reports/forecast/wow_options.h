#pragma once
// The options of the sales activity workbook (second report form, code "2")
// and the periods they give.

#include <string>
#include <vector>

#include "platform/core/date.h"

namespace reports {
class ReportForm;
}

namespace reports::forecast {

struct WowOptions {
    core::Date from, to;          // "Beginning Date:", "Ending Date:"
    bool yearToDate = false;      // "YTD": production since 1 January
    bool excludeGeneric = true;   // "Exclude Generic Accounts:"
    bool actuals = false;         // "Quenmoor": picked-up rooms and actual revenue in house
    bool keyAccounts = false;     // "Include Key Accounts"
    bool withoutNotes = false;    // "Only Print Calls With Goals": key-account notes left out
    std::string keyHotel;         // the hidden hotel-code edit of the key-account statements
    std::vector<std::string> callCodes;  // the ticked call types, in list order
};

WowOptions readWowOptions(const ReportForm& form, const std::vector<std::string>& callCodes);

// The periods of the statements.
struct WowPeriods {
    core::Date from, to;
    core::Date salesFrom;        // top accounts: 1 January of the start's year with "YTD"
    core::Date keyFrom, keyTo;   // key accounts: 1 January of the end's year with "YTD"
    core::Date lastYearFrom, lastYearTo;
    int keyYear = 0;             // the end date's year
};

WowPeriods wowPeriods(const WowOptions& o);

// The same date a year earlier; 29 February becomes 28 February.
core::Date sameDateLastYear(core::Date d);

}  // namespace reports::forecast
