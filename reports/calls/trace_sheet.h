#pragma once
// The frame the three trace sheets share, written in this order: the title in
// A2 (size 12) with A2, A3 and `boldBlock` bold; the date range in A3; the
// trace code line in A4; every column of A:BD at width 5, then `widths` from
// column A on; "Arial" over A1:BD1000 and size 8 from A2 (the title too ends
// at size 8).

#include <string>
#include <vector>

#include "platform/workbook/worksheet.h"
#include "reports/calls/trace_reading.h"

namespace reports::calls {

void writeTraceSheetFrame(wb::Worksheet& s, const std::string& title, const std::string& boldBlock,
                          const TraceOptions& o, const std::vector<double>& widths);

}  // namespace reports::calls
