/*
 * Registers the two forecast routines under their names, DEROSummary on the first report form and
 * DERO_Wow on the second.
 */
#include "reports/forecast/forecast_routines.h"

#include "reports/forecast/dero_summary.h"
#include "reports/forecast/dero_wow.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/routines.h"

namespace reports {

void registerForecastRoutines() {
    registerReportsRoutine("DEROSummary", [](TReports& f) { forecast::DEROSummary(f); });
    registerReports2Routine("DERO_Wow", [](TReports2& f) { forecast::DERO_Wow(f); });
}

}  // namespace reports
