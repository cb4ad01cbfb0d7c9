#include "reports/flash/flash_routines.h"

#include "reports/flash/flash_report.h"
#include "reports/frame/routines.h"

namespace reports {

void registerFlashRoutines() {
    registerReportsRoutine("FlashRep1", [](TReports& f) { flash::FlashRep1(f); });
    // No code or menu runs it; it is reached by name.
    registerReportsRoutine("FlashRep2", [](TReports& f) { flash::FlashRep2(f); });
}

}  // namespace reports
