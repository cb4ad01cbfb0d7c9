#pragma once
// The new account report (code "6"): per ticked hotel the accounts modified and
// the contacts added in a date range, each account with the room nights and
// room revenue its corporate number tracked in a second range.

#include <string>
#include <vector>

#include "platform/core/date.h"
#include "platform/workbook/application.h"
#include "reports/frame/unit_state.h"

namespace reports {
class TReports;
class ReportForm;
}  // namespace reports

namespace reports::accounts {

struct NewAccountOptions {
    core::Date accountFrom, accountTo;    // RzDateTimeEdit5/6, on MODIFIED and ADDED
    core::Date trackingFrom, trackingTo;  // RzDateTimeEdit19/20; empty: the zero date
    std::string segment;                  // Edit2, upper case
    bool keepContactsWithAccounts = false;  // RzRadioButton11
    bool accountsOnly = false;              // CheckBox9
};
NewAccountOptions readNewAccountOptions(const ReportForm& form);

// One sheet row; texts as the fields give them (dates as short dates).
struct NewItemRow {
    std::string hotel, hotelCode;  // the code orders hotels of one name apart
    std::string salesId, salesPerson, segment, account, contact, title, kind, date;
    int64_t rooms = 0;
    double revenue = 0;
    double adr = 0;
};

// The three statements, with the prefix.
std::string newAccountsStatement(const std::string& prefix, const NewAccountOptions& o);
std::string newContactsStatement(const std::string& prefix, const NewAccountOptions& o);
std::string trackingStatement(const std::string& prefix, const NewAccountOptions& o);

// Every ticked hotel read through the middleware, in the report's order.
std::vector<NewItemRow> gatherNewAccounts(UnitState& unit, const NewAccountOptions& o);

void writeNewAccountSheet(wb::Worksheet& s, const std::vector<NewItemRow>& rows, const NewAccountOptions& o);

// Gathers under the hourglass, then writes a new workbook of `app`.
void runNewBusiness(UnitState& unit, const NewAccountOptions& o, wb::Application& app);
void NewBusiness(TReports& form);

}  // namespace reports::accounts
