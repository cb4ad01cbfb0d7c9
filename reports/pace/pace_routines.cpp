#include "reports/pace/pace_routines.h"

#include "reports/frame/routines.h"

namespace reports {

void registerPaceRoutines() {}

}  // namespace reports
