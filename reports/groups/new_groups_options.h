#pragma once
// The options of the new groups report (code "9", tab "New Groups"), read once
// from the form so the gathering and the sheet can run without it.

#include <optional>
#include <string>

#include "platform/core/date.h"

namespace reports {
class ReportForm;
}

namespace reports::groups {

enum class DateKind { Booked, Arrival };
enum class GroupOrder { SalesPersonStatus, StatusSalesPerson, ArrivalDate, AccountOnly, TopRooms };

struct NewGroupsOptions {
    DateKind kind = DateKind::Booked;
    core::Date bookedFrom, bookedTo;    // "Booked On Dates:"; an empty edit reads as the zero date
    core::Date arrivalFrom, arrivalTo;  // "Arrival Dates:" ... "Through"
    bool definites = true, tentatives = false, prospects = false;
    bool printAllGroups = false, canceledOnly = false;
    std::string fileCode, segment, origin;  // typed filters, quoted when used
    bool contactInfo = false;
    bool netRooms = true;
    bool sqlOnly = false;
    std::string memo;  // a condition of the user's own (Memo5)
    int topCount = 0;  // "Print Top N Groups"; 0 lists every group
    GroupOrder order = GroupOrder::SalesPersonStatus;

    // Both arrival dates given: then only groups arriving within them are kept.
    bool arrivalRangeGiven() const { return !arrivalFrom.isNull() && !arrivalTo.isNull(); }
    bool topMode() const { return topCount > 0; }
    // The arrival kind cannot run without both arrival dates.
    bool datesMissing() const { return kind == DateKind::Arrival && !arrivalRangeGiven(); }
    // Rows of a hotel read at most.
    int rowLimit() const { return topMode() ? topCount : 99999; }
    // "Account Only" writes one list without hotel sub-totals.
    bool accountLayout() const { return order == GroupOrder::AccountOnly; }
};

// Reads the options; nullopt after a notice when "Print Top" is not a whole number.
std::optional<NewGroupsOptions> readNewGroupsOptions(const ReportForm& f);

}  // namespace reports::groups
