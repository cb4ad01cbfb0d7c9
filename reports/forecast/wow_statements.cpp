/*
 * Builds the SQL text sent to each hotel's database for the sales activity workbook. Every
 * statement starts with the caller's prefix; date windows come from the dialect's SqlDateRange and
 * user values from SqlLiteral. When a hotel code is given, a loccode condition is joined with AND,
 * so a database of several hotels returns that hotel's rows only. Periods come from WowPeriods, so
 * sales use salesFrom and key-account sales use the key or last-year range.
 */
#include "reports/forecast/wow_statements.h"

#include "platform/core/text.h"
#include "reports/frame/connect/dialect.h"

namespace reports::forecast {

namespace {

// " AND (loccode = 'X')", or "" without a hotel.
std::string hotelCondition(const std::string& hotel) {
    // Starts with " AND", so it can only follow a clause that already has a WHERE.
    return hotel.empty() ? std::string() : " AND (loccode = " + SqlLiteral(hotel) + ")";
}

std::string range(const char* column, core::Date from, core::Date to) {
    return SqlDateRange(column, {from, to});
}

// "(("c" >= DATE 'a') AND ("c" <= DATE 'b') AND (Book_Type <> 'C') AND (Cancel <> 'Y'))"
std::string groupsWindow(const std::string& window) {
    // Every group window excludes book type 'C' and cancelled groups.
    return "(" + window + " AND (Book_Type <> 'C') AND (Cancel <> 'Y'))";
}

std::string between(const char* column, core::Date from, core::Date to) {
    const std::string r = range(column, from, to);
    // SqlDateRange yields a full clause beginning "Where ". between cuts those six characters so
    // the bare condition can sit inside a larger WHERE next to other conditions.
    return r.substr(std::string("Where ").size());
}

}  // namespace

std::string callsStatement(const std::string& prefix, const WowPeriods& p, const std::vector<std::string>& codes) {
    std::string types;
    // Codes {A, B} give " AND (( call_type = A) OR (call_type = B))", with each code as its
    // SqlLiteral; the outer parenthesis opened by the first code closes after the loop. No codes
    // add no type condition, so every call type comes back.
    for (size_t i = 0; i < codes.size(); ++i)
        types += (i == 0 ? " AND (( call_type = " : " OR (call_type = ") + SqlLiteral(codes[i]) + ")";
    if (!codes.empty()) types += ")";
    return prefix + "select \"date\", call_type, sales_id From SaleCall " + range("\"date\"", p.from, p.to) + types +
           " Order By Sales_Id, \"DATE\"";
}

// Limited by neither date nor hotel: the whole account table, ordered by corporate number.
std::string accountsStatement(const std::string& prefix) {
    return prefix +
           " Select File_Code, Corp_no, Corp_No2, Acct_Name, Sales_Id, Generic, NationalAcct, KeyAcct from Account "
           "Order by Corp_No";
}

// Runs from salesFrom, which with "YTD" is 1 January of the start's year.
std::string salesStatement(const std::string& prefix, const WowPeriods& p, const std::string& hotel) {
    return prefix + "Select Loccode, Corp_no, Rooms, RmRev, Segment, Sales_Id From Sales " +
           range("\"date\"", p.salesFrom, p.to) + hotelCondition(hotel) + " Order By Corp_No";
}

std::string inHouseGroupsStatement(const std::string& prefix, const WowPeriods& p, const std::string& hotel) {
    // Arriving in the range, departing in it, or staying over all of it.
    std::string stays = groupsWindow(between("\"arr_date\"", p.from, p.to)) + " OR " +
                        groupsWindow(between("\"dep_date\"", p.from, p.to)) + " OR " +
                        groupsWindow("(\"arr_date\" <= DATE '" + core::isoDate(p.from) + "') AND (\"dep_date\" >= DATE '" +
                                     core::isoDate(p.to) + "')");
    // The three windows are joined with OR, so they are parenthesised first when a hotel is given.
    // Without the parentheses, AND would bind only to the last window and the other two would
    // return every hotel.
    if (!hotel.empty()) stays = "(" + stays + ")" + hotelCondition(hotel);
    return prefix +
           "Select Loccode, Event_No, Book_Name, Arr_Date, Dep_Date, Wash_Rms, Net_Rm_Rev, Pick_Up, Act_Rm_Rev, "
           "Tot_Fd_Rev, Tot_Bv_Rev, Tot_RmRent, Tot_AVRent, Sales_Id, Sales_Id2, Status from Groups Where " +
           stays + " Order By Loccode, Arr_Date";
}

// Groups turned definite within the form's range; this statement has no ORDER BY.
std::string bookedGroupsStatement(const std::string& prefix, const WowPeriods& p, const std::string& hotel) {
    return prefix +
           "Select Loccode, Event_No, Book_Name, Arr_Date, Dep_Date, Book_Date, Defdate, Wash_Rms, Net_Rm_Rev, "
           "Tot_Fd_Rev, Tot_Bv_Rev, Tot_RmRent, Tot_AVRent, Sales_Id, Sales_Id2, Status from Groups Where (" +
           between("\"defdate\"", p.from, p.to) + ") AND (Book_Type <> 'C') AND (Cancel <> 'Y')" +
           hotelCondition(hotel);
}

std::string agreementsStatement(const std::string& prefix, const WowPeriods& p, const std::string& hotel,
                                bool withoutHotelCode) {
    std::string condition = hotelCondition(hotel);
    // With no hotel there is no condition at all, and withoutHotelCode changes nothing.
    if (!hotel.empty() && withoutHotelCode)
        condition = " AND (" + SqlLocCodeOrNoneCondition(hotel) + ")";
    return prefix + "Select * From LNRAgreements " + range("\"createdate\"", p.from, p.to) + condition +
           " Order by Loccode, Agreementtype ";
}

std::string keyAccountsStatement(const std::string& prefix) {
    return prefix + " select corp_no, acct_name, keyacct, sales_id, memo, modified from account where keyacct = 'Y'";
}

std::string keySalesStatement(const std::string& prefix, const WowPeriods& p, bool lastYear,
                              const std::string& keyHotel, const std::string& hotel) {
    // Only a code that is non-blank after trimming counts as typed; the untrimmed text goes into
    // the condition and into the comparison below.
    const bool typed = !core::trimmed(keyHotel).empty();
    std::string s = prefix + "select LOCCODE, CORP_NO, \"DATE\", ROOMS, RMREV from sales ";
    // Last year's window is lastYearFrom to lastYearTo; this year's is keyFrom to keyTo.
    s += lastYear ? range("\"date\"", p.lastYearFrom, p.lastYearTo) : range("\"Date\"", p.keyFrom, p.keyTo);
    if (typed) s += hotelCondition(keyHotel);
    // The typed code may name this very hotel: one condition is enough then.
    if (!hotel.empty() && !(typed && keyHotel == hotel)) s += hotelCondition(hotel);
    // A typed code orders by hotel, then account; otherwise rows are ordered by account alone.
    return s + (typed ? " Order By LOCCODE, CORP_NO" : " Order By CORP_NO");
}

}  // namespace reports::forecast
