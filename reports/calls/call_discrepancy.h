#pragma once
// The sales call discrepancy report (code "8", no visible menu item): the calls
// dated in a range whose call code, call date or sales person was changed in
// that range, current values beside the values first entered and the dates of
// the changes. Every hotel is read through the middleware.

#include <string>
#include <vector>

#include "platform/core/date.h"
#include "platform/dataset/dataset.h"
#include "platform/workbook/application.h"
#include "reports/calls/list_reading.h"
#include "reports/frame/unit_state.h"

namespace reports {
class ReportForm;
class TReports;
}

namespace reports::calls {

// The dates as the report uses them: an empty edit gives the zero date
// (30 December 1899), which an empty date field equals too.
struct DiscrepancyOptions {
    core::Date from;  // RzDateTimeEdit7 "Beginning Date:"
    core::Date to;    // RzDateTimeEdit8 "Ending Date:"
};
DiscrepancyOptions readDiscrepancyOptions(const ReportForm& form);
core::Date zeroDate();

struct DiscrepancyLine {
    std::string hotel, salesId, salesPerson, callCode, blank, callDate, originalCode, originalSalesId,
        originalDate, codeChanged, dateChanged, salesIdChanged, account, contact;
};

std::string discrepancyStatement(const std::string& sqlPrefix, const DiscrepancyOptions& o);

// The qualifying calls of one hotel's result, in the order returned. False (and
// nothing taken) when the result has no CODE_CHG column.
bool takeDiscrepancies(ds::Dataset& calls, const TextLookup& people, const std::string& hotel,
                       const DiscrepancyOptions& o, std::vector<DiscrepancyLine>& lines);

// The lines of the selected hotels; a hotel whose call table lacks CODE_CHG is
// shown by its code in a message and skipped.
std::vector<DiscrepancyLine> gatherDiscrepancies(UnitState& unit, const DiscrepancyOptions& o);

void writeDiscrepancySheet(wb::Worksheet& s, const std::vector<DiscrepancyLine>& lines,
                           const DiscrepancyOptions& o);

// Gather and write into a new workbook of `app`, handed over at the end, all
// under the hourglass.
void runSalesCallDiscrepancy(UnitState& unit, const DiscrepancyOptions& o, wb::Application& app);
void SalesCallDiscrepancy(TReports& form);

}  // namespace reports::calls
