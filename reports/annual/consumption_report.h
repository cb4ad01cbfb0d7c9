#pragma once
// Consumption by sales person against goals (report code "30"): per hotel the
// month ranges, DAILYRM room blocks, optional transient SALES, names and CGOALS
// goals into the consumption table, in either dialect; then the form's grid and
// a workbook with the heading and the rows.

#include <functional>
#include <string>

#include "platform/workbook/application.h"
#include "reports/annual/consumption_table.h"
#include "reports/frame/connect/dialect.h"
#include "reports/frame/unit_state.h"

namespace reports {
class ReportForm;
class TReports;
}

namespace reports::annual {

struct ConsumptionOptions {
    int year = 0;                 // RzSpinEdit7
    bool net = true;              // RzRadioButton26 "Net Rooms:"
    StatusRestriction status = StatusRestriction::None;  // CheckBox3 / CheckBox4
    std::string goalSegment;      // RzButtonEditSegment
    bool transient = false;       // CheckBox6
};
ConsumptionOptions readConsumptionOptions(const ReportForm& form);

// Where one hotel's rows are looked for.
struct ConsumptionScope {
    DateRange range;  // begin of month 1 .. end of month 12
    StatusRestriction status = StatusRestriction::None;
    bool multiProperty = false;
    std::string code;
};
std::string blockStatement(const std::string& sqlPrefix, const ConsumptionScope& s);
std::string blockFilter(const ConsumptionScope& s);
std::string transientStatement(const std::string& sqlPrefix, const ConsumptionScope& s);
std::string transientFilter(const ConsumptionScope& s);
std::string goalStatement(const std::string& year, const ConsumptionScope& s);
std::string goalFilter(const std::string& year, const ConsumptionScope& s);

using Progress = std::function<void(const std::string& code)>;

ConsumptionTable gatherConsumption(UnitState& unit, const ConsumptionOptions& o, const Progress& progress = {});

// The heading and formats, then the field names in row 6 and the rows from row 7.
void writeConsumptionSheet(wb::Worksheet& sheet, const ConsumptionTable& table, const ConsumptionOptions& o);

void ConsumptionvsGoals(TReports& form);

}  // namespace reports::annual
