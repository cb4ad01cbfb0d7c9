/*
 * Reads the New Groups tab's controls once into a NewGroupsOptions, and refuses the run when the
 * Print Top text is not a whole number within int range.
 */
#include "reports/groups/new_groups_options.h"

#include <cstdint>

#include "platform/core/text.h"
#include "reports/frame/report_form.h"
#include "reports/frame/screen.h"

namespace reports::groups {

namespace {

// An empty date edit reads as the zero date, 1899-12-30.
core::Date orZeroDate(core::Date d) { return d.isNull() ? core::Date::fromSerial(0) : d; }

}  // namespace

std::optional<NewGroupsOptions> readNewGroupsOptions(const ReportForm& f) {
    NewGroupsOptions o;
    o.kind = f.isTicked("RzRadioButton16") ? DateKind::Booked : DateKind::Arrival;
    o.bookedFrom = orZeroDate(f.date("RzDateTimeEdit9"));
    o.bookedTo = orZeroDate(f.date("RzDateTimeEdit10"));
    // Unlike the booked edits, empty arrival edits stay null, which is how arrivalRangeGiven tells
    // that no range was typed.
    o.arrivalFrom = f.date("RzDateTimeEdit26");
    o.arrivalTo = f.date("RzDateTimeEdit27");
    o.definites = f.isTicked("RzCheckBox2");
    o.tentatives = f.isTicked("RzCheckBox3");
    o.prospects = f.isTicked("RzCheckBox4");
    o.printAllGroups = f.isTicked("CheckBox41");
    o.canceledOnly = f.isTicked("CheckBox40");
    o.fileCode = f.text("Edit6");
    o.segment = f.text("Edit5");
    o.origin = f.text("Edit8");
    o.contactInfo = f.isTicked("CheckBox39");
    o.netRooms = f.isTicked("RzRadioButton6");
    o.sqlOnly = f.isTicked("CheckBox44");
    o.memo = f.text("Memo5");

    int64_t top = 0;
    // The trimmed text must parse as a whole number and fit an int: "12" passes, but "3000000000"
    // is refused with the notice.
    if (!core::parseInt(core::trimmed(f.text("Edit10")), top) || top > INT32_MAX || top < INT32_MIN) {
        screen().message("Print Top must be a whole number of groups.");
        return std::nullopt;
    }
    // A count of 0 or below leaves top mode off, so rowLimit stays 99999.
    o.topCount = static_cast<int>(top);
    if (o.topMode())
        o.order = GroupOrder::TopRooms;  // the sort choices give way to hotel and rooms
    else if (f.isTicked("RzRadioButton8"))
        o.order = GroupOrder::SalesPersonStatus;
    else if (f.isTicked("RzRadioButton9"))
        o.order = GroupOrder::StatusSalesPerson;
    else if (f.isTicked("RzRadioButton28"))
        o.order = GroupOrder::ArrivalDate;
    else if (f.isTicked("RzRadioButton29"))
        o.order = GroupOrder::AccountOnly;
    // If no order radio button is ticked, the order keeps its default, SalesPersonStatus.
    return o;
}

}  // namespace reports::groups
