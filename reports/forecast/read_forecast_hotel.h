#pragma once
// The three reads of a "VA1" hotel: the first LOCINFO row, the budget sums of
// SGBUD and the first RMFORECAST row of each report month's year.

#include <string>

#include "platform/dataset/dataset.h"
#include "reports/forecast/forecast_options.h"
#include "reports/forecast/forecast_rows.h"

namespace reports::forecast {

inline constexpr const char* kLocInfoStatement = "Select * From LocInfo";
// " Where (loccode = 'X')" for a database of several hotels, else "".
std::string hotelCondition(bool multiProperty, const std::string& code);
// The statements read only the columns of the report months.
std::string budgetStatement(const std::string& prefix, const ForecastMonths& months, const std::string& hotelCondition);
std::string forecastStatement(const std::string& prefix, const ForecastMonths& months,
                              const std::string& hotelCondition);

// Each takes the opened result and fills its part of the row.
void readLocInfo(ds::Dataset& locInfo, ForecastRow& row);
// Adds every row of a report month's year; the budget ADR is revenue / rooms
// when both sums are at least 1, else 0.
void readBudget(ds::Dataset& budget, const ForecastMonths& months, ForecastRow& row);
// A month whose year no row has keeps its zeros (and the first month an empty last-updated).
void readForecast(ds::Dataset& forecast, const ForecastMonths& months, ForecastRow& row);

}  // namespace reports::forecast
