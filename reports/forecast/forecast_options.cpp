/*
 * Reads the forecast options off the form as its controls hold them, and turns the begin month
 * into the report's three months. forecastMonths checks the month and rolls past December into the
 * next year.
 */
#include "reports/forecast/forecast_options.h"

#include <stdexcept>

#include "platform/core/text.h"
#include "reports/frame/report_form.h"

namespace reports::forecast {

namespace {

constexpr const char* kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};

}  // namespace

ForecastOptions readForecastOptions(const ReportForm& form) {
    ForecastOptions o;
    o.beginMonth = form.text("ComboBox8");
    o.year = form.value("RzSpinEdit8");
    o.summary = form.isTicked("CheckBox31");
    o.details = form.isTicked("CheckBox30");
    return o;
}

// Indexes with month minus one, so the month must lie in 1..12, which forecastMonths ensures.
std::string ForecastMonths::monthName(int k) const { return kMonthNames[month[static_cast<size_t>(k)] - 1]; }

ForecastMonths forecastMonths(const ForecastOptions& o) {
    int64_t begin = 0;
    // " 11 " trims to 11 and is accepted; "13", "0" or "ab" throws.
    if (!core::parseInt(core::trimmed(o.beginMonth), begin) || begin < 1 || begin > 12)
        throw std::invalid_argument("The begin month \"" + o.beginMonth + "\" is not a month (01 to 12).");
    ForecastMonths m;
    for (int k = 0; k < 3; ++k) {
        const int n = static_cast<int>(begin) + k;
        // Begin 11 of 2024 gives months 11, 12, 1 with years 2024, 2024, 2025.
        m.month[static_cast<size_t>(k)] = n > 12 ? n - 12 : n;
        m.year[static_cast<size_t>(k)] = n > 12 ? o.year + 1 : o.year;
    }
    return m;
}

}  // namespace reports::forecast
