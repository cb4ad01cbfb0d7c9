#include "reports/pace/pace_routines.h"

#include "reports/frame/routines.h"
#include "reports/pace/check_pace.h"
#include "reports/pace/room_pace.h"

namespace reports {

void registerPaceRoutines() {
    registerReportsRoutine("RoomPace", [](TReports& f) { pace::RoomPace(f); });
    registerReportsRoutine("RoomPace2", [](TReports& f) { pace::RoomPace2(f); });
    pace::registerPaceSnapshotTool();
}

}  // namespace reports
