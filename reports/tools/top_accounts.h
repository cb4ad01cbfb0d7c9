#pragma once
// The top accounts grid of the second report form: the accounts with at least
// a given number of room nights in a date range, and all their contacts. It
// reads the hotel database the caller's connection addresses and runs no
// connection step; no menu item or report code runs it.

#include <memory>
#include <string>

#include "platform/core/date.h"
#include "platform/dataset/memtable.h"
#include "platform/sql/client_transport.h"

namespace reports {
class TReports2;
}

namespace reports::tools {

enum class RoomBasis {
    Actual,  // pick_up, act_rm_rev
    Net,     // wash_rms, net_rm_rev
    Gross,   // rooms, est_rm_rev
};

struct TopAccountsRequest {
    core::Date from, to;       // either may be empty
    std::string minimum = "50";  // room nights; empty means 0
    RoomBasis basis = RoomBasis::Actual;
    std::string locCode;       // restricts the tracking rows when it holds more than blanks
};

// The tracking statement for the request.
std::string topAccountsStatement(const TopAccountsRequest& request);

struct TopAccounts {
    // The qualifying accounts in the order they first appear in the tracking
    // rows: FILE_CODE, SALES_ID, ACCT_NAME ("Unknown Account" when ACCOUNT lacks
    // the code), SEGMENT, ROOMS, RMREV, ADR.
    std::unique_ptr<ds::MemTable> accounts;
    // Their contacts (LOCCODE, FILE_CODE, ..., TAG, ROWNO), numbered from 1 in
    // account order, then sorted by FILE_CODE.
    std::unique_ptr<ds::MemTable> contacts;
};

// A minimum that is not a whole number throws std::invalid_argument.
TopAccounts GatherTopAccounts(const TopAccountsRequest& request, sql::ClientConnectionPool& pool,
                              const std::string& database);

// Reads the options of the tab "Top Accts-Contacts" and fills its grid.
void TopAccts(TReports2& form, sql::ClientConnectionPool& pool, const std::string& database);

}  // namespace reports::tools
