/*
 * Reads the two dates and four check boxes of the report form; every flag is set from its box, so
 * the struct's defaults never survive.
 */
#include "reports/calls/call_stats_options.h"

#include "reports/frame/report_form.h"

namespace reports::calls {

CallStatsOptions readCallStatsOptions(const ReportForm& form) {
    CallStatsOptions o;
    o.from = form.date("RzDateTimeEdit1");
    o.to = form.date("RzDateTimeEdit2");
    o.rebuildGoalIndex = form.isTicked("CheckBox17");
    o.allCallTypes = form.isTicked("CheckBox26");
    o.withoutPoints = form.isTicked("CheckBox3");
    o.totalAllCalls = form.isTicked("CheckBox4");
    return o;
}

}  // namespace reports::calls
