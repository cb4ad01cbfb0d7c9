#include "reports/flash/flash_routines.h"

#include "reports/frame/routines.h"

namespace reports {

void registerFlashRoutines() {}

}  // namespace reports
