#pragma once
// The sales call report (code "26" without "Print Stats Only"): every call of
// the date range, hotel by hotel, as a shaded call row over a merged memo row,
// with a thin coloured row between hotels. "VA1" hotels only.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/workbook/application.h"
#include "reports/calls/list_reading.h"
#include "reports/calls/sales_call_options.h"
#include "reports/frame/unit_state.h"

namespace reports {
class TReports;
}

namespace reports::calls {

// One call, every value as its field's text.
struct CallReportRow {
    std::string hotel, callDate, datePosted, salesPerson, callType, account, firstName, lastName, phone, trace,
        memo;
};

// The calls of the selected hotels in reading order, under the hourglass
// (restored before this returns).
std::vector<CallReportRow> gatherCallReport(UnitState& unit, const SalesCallOptions& o,
                                            const HotelProgress& progress = {});

// Height of a memo row: 28 up to 200 characters, else length / 10 + 10, at most 375.
double memoRowHeight(size_t memoCharacters);
// The memo as a cell holds it: cut to 32,767 characters as the spreadsheet counts them.
std::string memoCellText(std::string_view memo);

void writeCallReportSheet(wb::Worksheet& s, const std::vector<CallReportRow>& rows, const SalesCallOptions& o);

// Gather, write into a new workbook of `app`, hand it over, beep, "All Finished!".
void runCallReport(UnitState& unit, const SalesCallOptions& o, wb::Application& app,
                   const HotelProgress& progress = {});
void CallReport(TReports& form);

}  // namespace reports::calls
