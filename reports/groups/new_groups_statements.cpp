/*
 * Turns NewGroupsOptions into the SQL text of the new groups report. groupsCondition builds one
 * Where clause from the date range, the file code, segment and origin filters, a status and a
 * cancel condition, the hotel code and the memo. groupsStatement and cateringStatement both take
 * that condition text, so build it first and pass the same text to each.
 */
#include "reports/groups/new_groups_statements.h"

#include "reports/frame/connect/dialect.h"

namespace reports::groups {

namespace {

std::string dateLiteral(core::Date d) { return "DATE '" + core::isoDate(d) + "'"; }

std::string between(const std::string& column, core::Date from, core::Date to) {
    // Both ends of the range are inclusive.
    return "(" + column + " >= " + dateLiteral(from) + ") AND (" + column + " <= " + dateLiteral(to) + ")";
}

std::string typedFilters(const NewGroupsOptions& o) {
    std::string s;
    if (!o.fileCode.empty()) s += " AND (file_code = " + SqlLiteral(o.fileCode) + ")";
    if (!o.segment.empty()) s += " AND (segment = " + SqlLiteral(o.segment) + ")";
    if (!o.origin.empty()) s += " AND (origin = " + SqlLiteral(o.origin) + ")";
    return s;
}

std::string statusCondition(const NewGroupsOptions& o) {
    const bool d = o.definites, t = o.tentatives, p = o.prospects;
    // Only these five mixes add a filter. D with P, all three, or none returns an empty string, so
    // no status is filtered.
    if (d && !t && !p) return " AND (Status = 'D')";
    if (!d && t && !p) return " AND (Status = 'T')";
    if (!d && !t && p) return " AND (Status = 'P')";
    if (d && t && !p) return " AND (Status <> 'P')";
    if (!d && t && p) return " AND (Status <> 'D')";
    return {};
}

std::string cancelCondition(const NewGroupsOptions& o) {
    // printAllGroups drops the cancel filter. Otherwise canceledOnly picks either the 'Y' rows
    // alone or every row not marked 'Y'.
    if (o.printAllGroups) return {};
    return o.canceledOnly ? " AND (cancel = 'Y')" : " AND (cancel <> 'Y')";
}

}  // namespace

std::string groupsCondition(const NewGroupsOptions& o, const std::string& hotelCode) {
    const std::string tail = statusCondition(o) + cancelCondition(o);
    std::string c;
    if (o.kind == DateKind::Booked) {
        // Each OR branch repeats the filters and the tail because AND binds tighter than OR. The
        // "Where (" opened here is closed after the branches.
        c = "Where (" + between("book_date", o.bookedFrom, o.bookedTo) + typedFilters(o) + tail;
        if (o.definites)
            c += " or " + between("\"defdate\"", o.bookedFrom, o.bookedTo) + typedFilters(o) + tail;
    } else {
        // The arrival kind takes no file code, segment or origin filter.
        c = "Where (" + between("\"arr_date\"", o.arrivalFrom, o.arrivalTo) + tail;
    }
    c += ")";
    if (hotelCode != kAllHotelsCode) c += " AND (loccode = " + SqlLiteral(hotelCode) + ")";
    // With sqlOnly the built condition is dropped and only the memo is returned.
    if (o.sqlOnly) c.clear();
    return c + o.memo;
}

std::string groupsStatement(const std::string& sqlPrefix, const NewGroupsOptions& o, const std::string& condition) {
    std::string s = sqlPrefix +
                    "select file_code, event_no, acct_name, book_name, con1_first, con1_last, con1_phone, email, "
                    "sales_id, status, segment, book_type, grp_type, ";
    if (o.contactInfo) s += "addr1, city, state, zip, ";
    s += "book_date, defdate, arr_date, dep_date, wash_rms, net_rm_rev, "
         "rm_block, est_rm_rev, pick_up, pick_adr, act_rm_rev, tot_fd_rev, tot_bv_rev, tot_rmrent, act_fd_rev, "
         "act_bv_rev, act_rmrent, origin, cancel, can_code from groups ";
    s += condition;
    s += o.topMode() ? " Order By Rm_Block DESC" : " Order By ARR_DATE";
    return s;
}

std::string cateringStatement(const std::string& condition) {
    // Two statements in one text: the selected event numbers go into ##temp, then the DailyFB rows
    // of those events are read.
    return "SELECT Event_No into ##temp FROM Groups " + condition +
           " Order By \"EVENT_NO\"; Select Event_No, Food_Rev, Bev_Rev, Rent_Rev, aFood_Rev, aBev_Rev, aRent_Rev "
           "From DailyFB Where Event_no in (select Event_No from ##Temp)";
}

}  // namespace reports::groups
