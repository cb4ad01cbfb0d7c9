#pragma once
// The account list (code "7"): every ticked hotel's accounts, optionally with
// their address columns and limited by a statement tail typed in Memo3, sorted
// by account name or by hotel, sales person and account name.

#include <string>
#include <vector>

#include "platform/workbook/application.h"
#include "reports/accounts/account_reading.h"
#include "reports/frame/unit_state.h"

namespace reports {
class TReports;
class ReportForm;
}  // namespace reports

namespace reports::accounts {

struct AccountListOptions {
    bool byAccount = true;        // RadioButton3; else RadioButton4 "Sort By Hotel then Account"
    bool includeAddress = false;  // CheckBox28
    std::string tail;             // Memo3's text
};
AccountListOptions readAccountListOptions(const ReportForm& form);

struct AccountListRow {
    std::string hotel, hotelCode;  // the code orders hotels of one name apart
    std::string salesId, salesPerson, segment, fileCode, account, date;
    std::string address, city, state, phone, source;
};

// The statement with the prefix and the memo's tail. Throws
// std::invalid_argument when it is anything but one SELECT.
std::string accountListStatement(const std::string& prefix, const AccountListOptions& o);

std::vector<AccountListRow> gatherAccountList(UnitState& unit, const AccountListOptions& o,
                                              const Progress& progress = {});
void writeAccountListSheet(wb::Worksheet& s, const std::vector<AccountListRow>& rows, const AccountListOptions& o);

void runAccountList2(UnitState& unit, const AccountListOptions& o, wb::Application& app,
                     const Progress& progress = {});
void AccountList2(TReports& form);

}  // namespace reports::accounts
