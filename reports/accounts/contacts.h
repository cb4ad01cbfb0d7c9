#pragma once
// The contact reports of the utility tab: the contact and e-mail counts per
// hotel (code "24") and the contact list (code "27"), whose contacts that must
// not be e-mailed are marked in red.

#include <string>
#include <vector>

#include "platform/workbook/application.h"
#include "reports/accounts/stats_sheet.h"
#include "reports/frame/unit_state.h"

namespace reports {
class TReports;
class ReportForm;
}  // namespace reports

namespace reports::accounts {

struct ContactListOptions {
    std::string tail;            // Memo1's text
    bool withEmailOnly = false;  // CheckBox33
};
ContactListOptions readContactListOptions(const ReportForm& form);

// "YES" for DONOTEMAIL exactly "Y", else "".
std::string doNotEmailMark(const std::string& doNotEmail);

std::vector<HotelLine> gatherContactCounts(UnitState& unit);
void writeContactCountSheet(wb::Worksheet& s, const std::vector<HotelLine>& lines);
void runCountContacts(UnitState& unit, wb::Application& app);
void CountContacts(TReports& form);

// A contact statement with the memo's tail (and, for contacts with an e-mail
// address, its condition on EMAIL); throws std::invalid_argument when it is
// anything but one SELECT.
std::string withContactTail(std::string statement, const std::string& memoText, bool withEmailOnly);

// The statement with the prefix and the memo's tail; throws std::invalid_argument
// when it is anything but one SELECT.
std::string contactListStatement(const std::string& prefix, const ContactListOptions& o);
std::vector<HotelLine> gatherContactList(UnitState& unit, const ContactListOptions& o);
void writeContactListSheet(wb::Worksheet& s, const std::vector<HotelLine>& lines);
void runListContacts(UnitState& unit, const ContactListOptions& o, wb::Application& app);
void ListContacts(TReports& form);

}  // namespace reports::accounts
