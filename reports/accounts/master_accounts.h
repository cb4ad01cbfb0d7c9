#pragma once
// The consolidated account list of the xBase hotels (registered as
// "AccountList"; no menu runs it): every ticked xBase hotel's named accounts
// copied into mastacct.DBF with the hotel and the sales person's name, indexed
// by account name and by hotel, and a sheet listing under each account name the
// hotels that hold it.
//
// mastacct.DBF lives in the folder the settings name (default the data
// folder). The new table and its index are built under a temporary folder and
// moved into place after the last hotel, so a failure leaves the old one.

#include <filesystem>
#include <string>

#include "platform/core/date.h"
#include "platform/workbook/application.h"
#include "reports/accounts/account_reading.h"
#include "reports/frame/unit_state.h"

namespace reports {
class TReports;
}

namespace reports::accounts {

// The folder of mastacct.DBF: the setting, else the data folder.
std::filesystem::path masterAccountFolder();

// Rebuilds mastacct.DBF in `folder` from the ticked hotels; returns the accounts copied.
int64_t buildMasterAccounts(UnitState& unit, const std::filesystem::path& folder, const Progress& progress = {});
// The account names in mastacct.DBF's ACCT_NAME order, each with its hotels.
void writeMasterAccountSheet(wb::Worksheet& s, const std::filesystem::path& folder, core::Date from, core::Date to);

void runAccountList(UnitState& unit, const std::filesystem::path& folder, core::Date from, core::Date to,
                    wb::Application& app, const Progress& progress = {});
void AccountList(TReports& form);

}  // namespace reports::accounts
