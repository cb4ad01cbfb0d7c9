#pragma once
// The production and consumption goal lists (report code "19"): every goal
// record of the year from each ticked hotel's xBase folder, as three lines
// (rooms, revenue, ADR) per record with the sales person and segment names.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/workbook/worksheet.h"
#include "reports/frame/unit_state.h"

namespace reports {
class TReports;
}

namespace reports::annual {

struct GoalListOptions {
    bool production = false;  // RzRadioButton24, else consumption goals
    int year = 0;             // RzSpinEdit5
};

using MonthFigures = std::array<double, 14>;  // months 1..12, 13 the total

struct GoalLine {
    std::string hotelCode, hotelName, salesId, salesPerson, segment, segmentName, type;
    MonthFigures rooms{}, revenue{}, adr{};
};

inline constexpr const char* kNoGoals = "No Goals For This Property";

std::vector<GoalLine> gatherGoalLines(UnitState& unit, const GoalListOptions& o,
                                      const std::function<void(const std::string&)>& progress = {});
void writeGoalListSheet(wb::Worksheet& sheet, const std::vector<GoalLine>& lines, const GoalListOptions& o);

void PrintGoals(TReports& form);

}  // namespace reports::annual
