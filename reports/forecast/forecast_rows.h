#pragma once
// One row per hotel of the forecast report: what the summary line and the six
// detail lines are written from. Rows stay in the order of the ticked hotels.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/date.h"

namespace reports::forecast {

// The figures of one report month.
struct MonthFigures {
    int64_t forecastRooms = 0, availableRooms = 0, forecastRevenue = 0;
    double forecastAdr = 0;
    int64_t otbRooms = 0, otbRevenue = 0;
    double otbAdr = 0;
    int64_t budgetRooms = 0, budgetRevenue = 0;
    double budgetAdr = 0;
};

struct ForecastRow {
    std::string name, code, region;
    // LOCINFO owner, regional, revenue manager, VP: single blanks until read.
    std::array<std::string, 4> people{" ", " ", " ", " "};
    std::array<MonthFigures, 3> months{};
    // Stay figures of the first month.
    int64_t shortTerm = 0, midTerm = 0, longTerm = 0;
    // RMFORECAST LASTUPDATED of the first month's year; none when no row has that year.
    std::optional<core::DateTime> lastUpdated;
};

using ForecastRows = std::vector<ForecastRow>;

}  // namespace reports::forecast
