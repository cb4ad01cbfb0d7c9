#pragma once
// The key and national account production summary (TReports2 code "4") and
// the account profile report that shares its workbook: per ticked "VA1" hotel
// each key and national account with its room nights and room revenue over a
// period and the same dates a year earlier, rates, shares and variances.

#include <string>
#include <vector>

#include "platform/core/date.h"
#include "reports/accounts/account_reading.h"
#include "reports/frame/unit_state.h"

namespace reports {
class TReports2;
class ReportForm;
}  // namespace reports

namespace reports::accounts {

struct KeyAccountOptions {
    core::Date from, to;         // RzDateTimeEdit3/4; empty: the zero date
    bool keyAccounts = true;     // CheckBox7
    bool nationalAccounts = true;  // CheckBox8
    std::string locCode;         // RzButtonEditLoccode (hidden)
    bool withoutNotes = false;   // CheckBox2 (hidden)
};
KeyAccountOptions readKeyAccountOptions(const ReportForm& form);

// A row of kbmMemTable4 / kbmMemTable5.
struct KeyAccountRow {
    std::string locCode, locName, acctName, corpNo, notes;
    int64_t rowNo = 0;
    int64_t ytdRooms = 0, lyRooms = 0, varRooms = 0;
    double ytdRevenue = 0, ytdAdr = 0, ytdShare = 0;
    double lyRevenue = 0, lyAdr = 0, lyShare = 0;
    double varRevenue = 0, varAdr = 0, varShare = 0;
    int64_t totalRooms = 0, lyTotalRooms = 0;
};

struct KeyAccountTables {
    std::vector<KeyAccountRow> key, national;
    std::string fromText, toText;  // the period as short dates; empty when no pass ran
};

// The same dates a year earlier; 29 February becomes 28 February.
core::Date lastYear(core::Date d);

// The period and last-year SALES statements of a hotel.
std::string keySalesStatement(const std::string& prefix, const char* dateColumn, core::Date from, core::Date to,
                              const KeyAccountOptions& o, const std::string& multiPropertyCode);

KeyAccountTables gatherKeyAccounts(UnitState& unit, const KeyAccountOptions& o,
                                   const Progress& progress = {});
// The reduced gathering of the profile report: key accounts without production.
KeyAccountTables gatherAccountProfiles(UnitState& unit, const KeyAccountOptions& o,
                                       const Progress& progress = {});

void KeyAccts(TReports2& form);
void AcctProfile(TReports2& form);

}  // namespace reports::accounts
