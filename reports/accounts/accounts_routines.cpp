#include "reports/accounts/accounts_routines.h"

#include "reports/accounts/account_list.h"
#include "reports/accounts/contact_csv.h"
#include "reports/accounts/contacts.h"
#include "reports/accounts/new_accounts.h"
#include "reports/frame/routines.h"

namespace reports {

void registerAccountRoutines() {
    using namespace accounts;
    registerReportsRoutine("NewBusiness", [](TReports& f) { NewBusiness(f); });
    registerReportsRoutine("AccountList2", [](TReports& f) { AccountList2(f); });
    registerReportsRoutine("CountContacts", [](TReports& f) { CountContacts(f); });
    registerReportsRoutine("ListContacts", [](TReports& f) { ListContacts(f); });
    registerReportsRoutine("ListContacts2", [](TReports& f) { ListContacts2(f); });
}

}  // namespace reports
