#include "reports/annual/annual_routines.h"

#include "reports/frame/routines.h"

namespace reports {

void registerAnnualRoutines() {}

}  // namespace reports
