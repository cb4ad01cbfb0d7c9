#pragma once
// The annual group report's worksheet: heading and sheet formats, hotel blocks
// three to a page under region or sorted page headings, in the budget layout
// (booked, comparison, variances) or the definite/tentative layout, then the
// company totals page and, last, the first page's period header row (row 5).

#include <string>

#include "platform/workbook/worksheet.h"
#include "reports/annual/annual_options.h"
#include "reports/annual/annual_rows.h"

namespace reports::annual {

// "Region " + code without a region list, or for a code that is not a whole
// number within the list; else the list's description at code - 1.
std::string regionCaption(const std::string& code);

// The room caption of the workbook heading (G2).
std::string roomCaption(bool useActuals, bool net, bool printActuals);

// Writes the whole sheet from the completed, ordered data.
void writeAnnualSheet(wb::Worksheet& sheet, const AnnualData& data, const AnnualOptions& o);

}  // namespace reports::annual
