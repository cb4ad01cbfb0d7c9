#pragma once
// The forecast report's one sheet: the summary (one line per hotel) and the
// details (six lines per hotel), the details below the summary when both are
// asked for, each with its own headings; neither leaves the sheet blank.

#include "platform/workbook/worksheet.h"
#include "reports/forecast/forecast_options.h"
#include "reports/forecast/forecast_rows.h"

namespace reports::forecast {

void writeForecastSheet(wb::Worksheet& s, const ForecastRows& rows, const ForecastMonths& months,
                        const ForecastOptions& o);

}  // namespace reports::forecast
