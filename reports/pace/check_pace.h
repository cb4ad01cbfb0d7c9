#pragma once
// The pace snapshot tool (report code "25", Tools > Check Pace, administrator
// mode): for every ticked "VA1" hotel and every hotel code its HOTELS2 lists,
// stores this month's rooms (PACERMS), rooms-by-status (PACERMS2) and catering
// (PACEFB) snapshots, each once per code and month.
//
// A hotel's new rows, all codes and all three tables, go in one post that the
// query service applies all or nothing: a refusal leaves the hotel as it was
// and stops the tool; a later run writes what is still missing.

#include <functional>
#include <string>

#include "reports/frame/connect/hotel_connection.h"
#include "reports/frame/unit_state.h"

namespace reports {
class TReports;
}

namespace reports::pace {

// What the tool works with, without a form (tests build one directly).
struct SnapshotRun {
    UnitState& unit;
    HotelSession& session;
    // Sets a progress label of the form; empty without a form.
    std::function<void(const std::string& label, const std::string& text)> progress;
    // Makes each new SGUID; empty: the session's GUID maker.
    std::function<std::string()> newGuid;
};

// Rows written by one run, per table.
struct SnapshotsWritten {
    int paceRms = 0;
    int paceRms2 = 0;
    int paceFb = 0;
};

SnapshotsWritten TakePaceSnapshots(const SnapshotRun& run);

// The routine of report code "25".
void CheckPace(TReports& form);

// Registers CheckPace with the first report form.
void registerPaceSnapshotTool();

}  // namespace reports::pace
