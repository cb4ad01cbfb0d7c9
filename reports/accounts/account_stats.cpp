/*
 * Counts each selected hotel's accounts, the accounts with a next trace on or after a date, and
 * the inactive accounts. The counts go into one HotelLine per hotel, and writeStatsSheet lays
 * those lines out. The run entry replaces a null date before gathering, so the counts and the
 * sheet's date line use the same date.
 */
#include "reports/accounts/account_stats.h"

#include "reports/accounts/account_reading.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/screen.h"

namespace reports::accounts {

std::vector<HotelLine> gatherAccountStats(UnitState& unit, core::Date traceDate) {
    HotelSession session;
    sql::ClientQuery qAccounts;
    std::vector<HotelLine> lines;
    forEachHotel(unit, session, "AccountStats", {&qAccounts}, "the accounts", [&](const HotelStep& hotel) {
        reopen(qAccounts, unit.SqlPrefix + "Select AcctStatus, Last_Call, Next_Trace From Account ");
        FieldReader c(qAccounts, {"ACCTSTATUS", "NEXT_TRACE"});
        int64_t accounts = 0, traces = 0, inactive = 0;
        for (qAccounts.first(); !qAccounts.eof(); qAccounts.next()) {
            ++accounts;
            const core::Date next = c.value(1).toDate();
            // A null trace date never counts. With a date of 1 June, a trace on 1 June counts and
            // one on 31 May does not.
            if (!next.isNull() && next >= traceDate) ++traces;
            // Only the exact text "Inactive" counts.
            if (c.text(0) == "Inactive") ++inactive;
        }
        // Keys 3 to 5 put the counts under the ACCOUNTS, w/TRACES and InActives heads in C to E,
        // and keys 6 to 8 hold a single space.
        lines.push_back({hotel.name,
                         {{3, std::to_string(accounts)}, {4, std::to_string(traces)}, {5, std::to_string(inactive)},
                          {6, " "}, {7, " "}, {8, " "}}});
    });
    qAccounts.close();
    return lines;
}

void writeAccountStatsSheet(wb::Worksheet& s, const std::vector<HotelLine>& lines, core::Date traceDate) {
    StatsSheet sheet;
    sheet.title = "List Account/Trace Stats";
    sheet.dateLine = "Accounts with Traces On/After " + core::shortDate(traceDate);
    sheet.widths = {{"A", 25}, {"B", 1}, {"C", 10}, {"D", 10}, {"E", 10}};
    sheet.rightFromB5 = true;
    sheet.heads = {"HOTEL NAME", nullptr, "ACCOUNTS", "w/TRACES", "InActives"};
    writeStatsSheet(s, sheet, lines);
}

void runAccountStats(UnitState& unit, core::Date traceDate, wb::Application& app) {
    Hourglass busy;  // until the sheet is written
    // A null date becomes serial 0, so every non-null trace date at or after that zero date
    // counts.
    traceDate = orZeroDate(traceDate);
    const std::vector<HotelLine> lines = gatherAccountStats(unit, traceDate);
    ExcelOutput out(app);
    writeAccountStatsSheet(out.sheet(), lines, traceDate);
}

void AccountStats(TReports& form) {
    runAccountStats(form.unit(), form.date("DateTimePicker1"), wb::Application::shared());
}

}  // namespace reports::accounts
