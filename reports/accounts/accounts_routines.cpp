#include "reports/accounts/accounts_routines.h"

#include "reports/frame/routines.h"

namespace reports {

void registerAccountRoutines() {}

}  // namespace reports
