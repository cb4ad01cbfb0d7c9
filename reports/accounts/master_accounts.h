#pragma once
// The consolidated account list of the xBase hotels (registered as
// "AccountList"; no menu runs it): every ticked xBase hotel's named accounts
// copied into mastacct.DBF with the hotel and the sales person's name, indexed
// by account name and by hotel, and a sheet listing under each account name the
// hotels that hold it.
//
// mastacct.DBF lives in the folder the settings name (default the data
// folder). The new table and its index are built under a temporary folder and
// moved into place after the last hotel, the old files copied aside until both
// are in place (TableFileCopies): a failure, a kill or a power cut leaves the
// old table with its index or the new one with its own, and a run cut off
// between the moves is put back by the next run or reader.

#include <filesystem>
#include <functional>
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
// For tests: called between moving the new table into place and moving its index.
void setBetweenMovesCheck(std::function<void()> check);

// The account names in mastacct.DBF's ACCT_NAME order, each with its hotels.
void writeMasterAccountSheet(wb::Worksheet& s, const std::filesystem::path& folder, core::Date from, core::Date to);

void runAccountList(UnitState& unit, const std::filesystem::path& folder, core::Date from, core::Date to,
                    wb::Application& app, const Progress& progress = {});
void AccountList(TReports& form);

}  // namespace reports::accounts
