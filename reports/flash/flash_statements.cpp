/*
 * Builds the SQL statements and xBase filter expressions that the flash report's reads use, and
 * holds no state. The three status boxes resolve once, through statusChoice, to one operator and
 * code, which the SQL and xBase condition builders then render in their own syntax. Each SQL
 * statement is the caller's prefix, a fixed select, and a Where clause made by SqlDateRange,
 * wrapped by SqlLocCodeFilter when a hotel restriction is given. The xBase filters follow the same
 * pattern with XbaseDateRange and XbaseLocCodeFilter.
 */
#include "reports/flash/flash_statements.h"

#include <algorithm>

#include "platform/core/date.h"

namespace reports::flash {

namespace {

// The status that one combination of boxes selects, or none.
struct StatusChoice {
    const char* op = nullptr;  // "=" or "<>"
    const char* code = nullptr;
};

// Only four combinations select a status. Exactly one ticked box gives "=" with its code, and
// Definites with Tentatives but no Prospects gives "<> 'P'". Every other combination (none ticked,
// all three, or Prospects with another box) gives an empty choice, so no status condition is
// added.
StatusChoice statusChoice(const StatusBoxes& s) {
    if (s.definites && !s.tentatives && !s.prospects) return {"=", "D"};
    if (!s.definites && s.tentatives && !s.prospects) return {"=", "T"};
    if (!s.definites && !s.tentatives && s.prospects) return {"=", "P"};
    if (s.definites && s.tentatives && !s.prospects) return {"<>", "P"};
    return {};
}

// An empty restriction returns the Where clause unchanged.
std::string restricted(std::string where, const HotelRestriction& hotel) {
    return hotel ? SqlLocCodeFilter(where, *hotel) : where;
}

// "(C >= DATE 'S') AND (C <= DATE 'E')" without the "Where ".
std::string sqlWindowBody(const char* column, DateRange r) {
    // This relies on SqlDateRange starting its result with "Where ". Cutting that prefix off lets
    // two windows be joined under one Where in sqlGroupsCondition.
    return SqlDateRange(column, r).substr(std::string("Where ").size());
}

int yearOf(core::Date d) { return d.year(); }

}  // namespace

std::string sqlStatusCondition(const StatusBoxes& s) {
    const StatusChoice c = statusChoice(s);
    // A null operator means no choice, so the result is empty and callers can append it
    // unconditionally.
    return c.op ? std::string(" AND (status ") + c.op + " '" + c.code + "')" : std::string();
}

std::string xbaseStatusCondition(const StatusBoxes& s) {
    const StatusChoice c = statusChoice(s);
    return c.op ? std::string(" .and. status ") + c.op + " '" + c.code + "'" : std::string();
}

core::Date actualsEnd(const FlashPeriod& p, const FlashOptions& o) {
    // A null "Actuals Through" date lets the window run to the period's last day.
    return o.actualsThrough.isNull() ? p.last : o.actualsThrough;
}

std::string callGoalStatement(const std::string& prefix) { return prefix + "select * From CallGoal "; }
std::string saleCodeStatement(const std::string& prefix) { return prefix + "select * From SaleCode "; }
std::string mastPerStatement(const std::string& prefix) { return prefix + "select * From MastPer "; }

std::string saleCallStatement(const std::string& prefix, const FlashPeriod& p) {
    return prefix + "select sales_id, call_type From SaleCall " + SqlDateRange("\"date\"", p.range());
}

std::string sqlGroupsCondition(const FlashPeriod& p, const StatusBoxes& s) {
    const std::string status = sqlStatusCondition(s);
    const std::string booking = sqlWindowBody("\"book_date\"", p.range()) + status;
    // Without Definites only the booking window is used. With Definites and Tentatives the result
    // reads "Where ((book window AND (status <> 'P')) OR (defdate window AND (status <> 'P')))".
    if (!s.definites) return "Where " + booking;
    const std::string definite = sqlWindowBody("\"defdate\"", p.range()) + status;
    return "Where ((" + booking + ") OR (" + definite + "))";
}

std::string groupsStatement(const std::string& prefix, const FlashPeriod& p, const StatusBoxes& s,
                            const HotelRestriction& hotel) {
    // The restriction wraps the whole combined condition, so it holds for both windows.
    return prefix + "select sales_id From Groups " + restricted(sqlGroupsCondition(p, s), hotel);
}

std::string chgLogStatement(const std::string& prefix, DateRange window, const HotelRestriction& hotel) {
    // The columns cover both the catering and the production step, so a single result feeds both.
    return prefix +
           "select sales_id, sales_id2, status, rm_block, wash_rms, est_rm_rev, net_rm_rev, food_rev, bev_rev, "
           "rm_rent, av_rent, oth_rev From Chg_Log " +
           restricted(SqlDateRange("\"trans_date\"", window), hotel);
}

std::string dailyRmStatement(const std::string& prefix, DateRange window, const HotelRestriction& hotel) {
    return prefix + "select sales_id, status, cancel, wash_rms, net_rm_rev, pick_up, act_rm_rev From DailyRm " +
           restricted(SqlDateRange("\"trans_date\"", window), hotel);
}

std::string salesStatement(const std::string& prefix, DateRange window, const HotelRestriction& hotel) {
    return prefix + "select sales_id, seg_type, rooms, rmrev From Sales " +
           restricted(SqlDateRange("\"date\"", window), hotel);
}

std::string goalStatement(const std::string& prefix, const std::string& table, const FlashPeriod& p,
                          const HotelRestriction& hotel) {
    // The years are ordered with min and max and compared as quoted text. A range from November of
    // year Y to February of Y+1 gives ("Year" >= 'Y') AND ("Year" <= 'Y+1'), while a single-year
    // range gives an equality.
    const int from = std::min(yearOf(p.first), yearOf(p.last)), to = std::max(yearOf(p.first), yearOf(p.last));
    std::string where = from == to ? "Where (\"Year\" = '" + std::to_string(from) + "')"
                                   : "Where (\"Year\" >= '" + std::to_string(from) + "') AND (\"Year\" <= '" +
                                         std::to_string(to) + "')";
    return prefix + "select * From " + table + " " + restricted(where, hotel);
}

std::string newAccountsStatement(const std::string& prefix, const FlashPeriod& p) {
    return prefix + "select Acct_Name, Sales_ID From Account " + SqlDateRange("\"modified\"", p.range());
}

std::string newContactsStatement(const std::string& prefix, const FlashPeriod& p) {
    return prefix + "select Acct_Name, Sales_ID, File_Code, Added From Contacts " +
           SqlDateRange("\"modified\"", p.range());
}

// There is no Where clause: the whole Account table is read so that any contact's file code can be
// looked up.
std::string accountLookupStatement(const std::string& prefix) { return prefix + "select File_Code, Added From Account "; }

std::string xbaseGroupsFilter(const FlashPeriod& p, const StatusBoxes& s, const HotelRestriction& hotel) {
    const std::string status = xbaseStatusCondition(s);
    const std::string booking = XbaseDateRange("book_date", p.range()) + status;
    std::string g = booking;
    if (s.definites) {
        g = "(" + booking + ") .or. (" + XbaseDateRange("defdate", p.range()) + status + ")";
        // The extra parentheses around the OR are added only when a location filter will be joined
        // to the expression, so that filter applies to both windows.
        if (hotel) g = "(" + g + ")";
    }
    return hotel ? XbaseLocCodeFilter(g, *hotel) : g;
}

std::string xbaseChangeFilter(const FlashPeriod& p, const HotelRestriction& hotel) {
    const std::string t = XbaseDateRange("trans_date", p.range());
    // No status condition is applied here; the steps check the status on each record instead.
    return hotel ? XbaseLocCodeFilter(t, *hotel) : t;
}

// Neither the calls filter nor the added filter is ever hotel-restricted.
std::string xbaseCallsFilter(const FlashPeriod& p) { return XbaseDateRange("date", p.range()); }
std::string xbaseAddedFilter(const FlashPeriod& p) { return XbaseDateRange("added", p.range()); }

}  // namespace reports::flash
