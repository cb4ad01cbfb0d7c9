#pragma once
// The options of the sales call statistics, read from the "Sales Call Stats"
// tab of the first report form.

#include "platform/core/date.h"
#include "reports/frame/connect/dialect.h"

namespace reports {
class ReportForm;
}

namespace reports::calls {

struct CallStatsOptions {
    core::Date from;                // RzDateTimeEdit1
    core::Date to;                  // RzDateTimeEdit2
    bool rebuildGoalIndex = true;   // CheckBox17 "Rebuild Call Goal Index"
    bool allCallTypes = false;      // CheckBox26 "Total Goals For All Call Types"
    bool withoutPoints = true;      // CheckBox3 "Print Without Total Points"
    bool totalAllCalls = true;      // CheckBox4 "Print Total Column of All Calls"

    DateRange range() const { return {from, to}; }
    bool hasDates() const { return !from.isNull() && !to.isNull(); }
    // Columns E to G are hidden when points are left out and no total of all calls is asked for.
    bool hidePointColumns() const { return withoutPoints && !totalAllCalls; }
};

CallStatsOptions readCallStatsOptions(const ReportForm& form);

}  // namespace reports::calls
