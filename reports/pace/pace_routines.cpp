/*
 * Registers each pace report routine under its name with the reports frame: RoomPace6 through the
 * TReports2 registry and the others through the TReports one. It then registers the pace snapshot
 * tool. Each lambda just forwards the frame object to its report function.
 */
#include "reports/pace/pace_routines.h"

#include "reports/frame/routines.h"
#include "reports/pace/check_pace.h"
#include "reports/pace/month_to_date_pace.h"
#include "reports/pace/room_pace.h"
#include "reports/pace/room_pace6.h"
#include "reports/pace/twelve_month_pace.h"

namespace reports {

void registerPaceRoutines() {
    registerReportsRoutine("RoomPace", [](TReports& f) { pace::RoomPace(f); });
    registerReportsRoutine("RoomPace2", [](TReports& f) { pace::RoomPace2(f); });
    registerReportsRoutine("RoomPace3", [](TReports& f) { pace::RoomPace3(f); });
    registerReportsRoutine("RoomPace5", [](TReports& f) { pace::RoomPace5(f); });
    registerReportsRoutine("RoomPace4", [](TReports& f) { pace::RoomPace4(f); });
    registerReports2Routine("RoomPace6", [](TReports2& f) { pace::RoomPace6(f); });
    pace::registerPaceSnapshotTool();
}

}  // namespace reports
