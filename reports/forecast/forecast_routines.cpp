#include "reports/forecast/forecast_routines.h"

#include "reports/frame/routines.h"

namespace reports {

void registerForecastRoutines() {}

}  // namespace reports
