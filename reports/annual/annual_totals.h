#pragma once
// After the hotel loop: year cells, total and rate lines, company totals, and
// the sort passes that decide the order in which the hotels are printed.

#include "reports/annual/annual_options.h"
#include "reports/annual/annual_rows.h"

namespace reports::annual {

// rate = revenue / rooms when both are above 0, else 0.
double guardedRate(double revenue, double rooms);

// Year cells, totals, rates of every row and the company totals.
void completeFigures(AnnualData& data);

// Up to three stable passes by the ticked sort boxes; with none the rows keep
// the order of the selection.
void orderHotels(AnnualData& data, const AnnualOptions& o);

}  // namespace reports::annual
