#pragma once
// The options of the forecast report (DERO tab) and the three report months
// they give.

#include <array>
#include <string>

namespace reports {
class ReportForm;
}

namespace reports::forecast {

struct ForecastOptions {
    std::string beginMonth;  // "01".."12" as the combo box holds it
    int year = 0;
    bool summary = false;  // "Print Forecast Summary"
    bool details = false;  // "Print Forecast Details"
};

ForecastOptions readForecastOptions(const ReportForm& form);

// The begin month and the next two, a month past December in the next year.
struct ForecastMonths {
    std::array<int, 3> month{};  // 1..12
    std::array<int, 3> year{};
    // Column-name suffixes without a leading zero ("1".."12") and the year texts
    // compared with the tables' YEAR ("2013").
    std::string monthText(int k) const { return std::to_string(month[static_cast<size_t>(k)]); }
    std::string yearText(int k) const { return std::to_string(year[static_cast<size_t>(k)]); }
    // "January".."December".
    std::string monthName(int k) const;
};

// Throws std::invalid_argument, before any hotel is read, for a begin month
// that is not a month: a month past 12 has no column in the tables.
ForecastMonths forecastMonths(const ForecastOptions& o);

}  // namespace reports::forecast
