/*
 * Registers the account report routines under their names. Eight routines go through
 * registerReportsRoutine and take a TReports form. AcctProfile and KeyAccts go through
 * registerReports2Routine and take a TReports2 form. Each lambda only forwards the form to the
 * routine of the same name.
 */
#include "reports/accounts/accounts_routines.h"

#include "reports/accounts/account_list.h"
#include "reports/accounts/account_stats.h"
#include "reports/accounts/contact_csv.h"
#include "reports/accounts/contacts.h"
#include "reports/accounts/key_accounts.h"
#include "reports/accounts/master_accounts.h"
#include "reports/accounts/new_accounts.h"
#include "reports/accounts/rebuild_stats.h"
#include "reports/frame/routines.h"

namespace reports {

void registerAccountRoutines() {
    using namespace accounts;
    // Each registered name string equals the name of the function it calls.
    registerReportsRoutine("NewBusiness", [](TReports& f) { NewBusiness(f); });
    registerReportsRoutine("AccountList2", [](TReports& f) { AccountList2(f); });
    registerReportsRoutine("CountContacts", [](TReports& f) { CountContacts(f); });
    registerReportsRoutine("ListContacts", [](TReports& f) { ListContacts(f); });
    registerReportsRoutine("ListContacts2", [](TReports& f) { ListContacts2(f); });
    registerReportsRoutine("AccountStats", [](TReports& f) { AccountStats(f); });
    registerReportsRoutine("DoRebuildStats", [](TReports& f) { DoRebuildStats(f); });
    // Published, with no menu or code that runs them.
    registerReportsRoutine("AccountList", [](TReports& f) { AccountList(f); });
    registerReports2Routine("AcctProfile", [](TReports2& f) { AcctProfile(f); });
    registerReports2Routine("KeyAccts", [](TReports2& f) { KeyAccts(f); });
}

}  // namespace reports
