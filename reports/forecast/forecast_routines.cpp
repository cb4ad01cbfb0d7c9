#include "reports/forecast/forecast_routines.h"

#include "reports/forecast/dero_summary.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/routines.h"

namespace reports {

void registerForecastRoutines() {
    registerReportsRoutine("DEROSummary", [](TReports& f) { forecast::DEROSummary(f); });
}

}  // namespace reports
