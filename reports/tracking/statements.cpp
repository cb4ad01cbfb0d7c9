/*
 * Builds the SQL texts the tracking reports send. The caller's prefix is joined in front with no
 * separator. The condition is appended after "From Sales " or "From DailyRm ", so it must carry
 * its own Where or be empty.
 */
#include "reports/tracking/statements.h"

namespace reports::tracking {

std::string rateAccountsStatement(const TrackingOptions& o) {
    std::string s = "select Corp_No, Corp_No2, Acct_Name, TargetRate, Sales_Id, Rate_1A, Rate_1B From Account";
    // Without a segment every account is listed; the segment value goes through SqlLiteral rather
    // than being pasted in.
    if (!o.segment.empty()) s += " Where (segment = " + SqlLiteral(o.segment) + ")";
    return s + " Order By Corp_No";
}

std::string hotelSalesStatement(const std::string& prefix, const std::string& where) {
    return prefix + "select rooms, rmrev From Sales " + where;
}

std::string keyedSalesStatement(const std::string& prefix, const std::string& where) {
    return prefix + "select sales_id, corp_no, rooms, rmrev From Sales " + where;
}

std::string rateSalesStatement(const std::string& prefix, const std::string& where) {
    return prefix + "select loccode, sales_id, corp_no, rooms, rmrev From Sales " + where + " Order By Loccode, Corp_No";
}

std::string groupNightsStatement(const std::string& prefix, const std::string& where) {
    return prefix + "select cancel, pick_up, act_rm_rev From DailyRm " + where +
           " Order By LOCCODE,\"TRANS_DATE\",CANCEL";
}

std::string groupNightsCondition(const TrackingOptions& o) { return SqlDateRange("\"trans_date\"", o.range()); }

}  // namespace reports::tracking
