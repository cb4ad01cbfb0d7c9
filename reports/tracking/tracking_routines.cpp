#include "reports/tracking/tracking_routines.h"

#include "reports/frame/routines.h"

namespace reports {

void registerTrackingRoutines() {}

}  // namespace reports
