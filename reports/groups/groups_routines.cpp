#include "reports/groups/groups_routines.h"

#include "reports/frame/routines.h"

namespace reports {

void registerGroupRoutines() {}

}  // namespace reports
