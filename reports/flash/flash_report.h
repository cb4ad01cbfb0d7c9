#pragma once
// The sales results flash report of the first report form:
//
//   FlashRep1  report code "10": "VA1" hotels by SQL, others from their folders
//   FlashRep2  xBase folders only; no code or menu runs it, registered by name
//
// Each reads its options from the form, gathers hotel by hotel into the work
// table, sorts and totals it, and writes a new workbook. The run functions do
// the same without a form.

#include <functional>
#include <string>

#include "platform/workbook/application.h"
#include "reports/flash/flash_grid.h"
#include "reports/flash/flash_options.h"
#include "reports/frame/unit_state.h"

namespace reports {
class TReports;
}

namespace reports::flash {

// Receives each hotel code as its hotel is processed.
using Progress = std::function<void(const std::string& code)>;

struct FlashResult {
    FlashGrid grid;  // sorted, with the sales people's totals
    FlashPeriod period;
};

// Both gather under the hourglass, which is back to what it was when they return.
// A month that is not a month fails before any hotel is read.
FlashResult gatherFlashRep1(UnitState& unit, const FlashOptions& options, const Progress& progress = {});
// Leaves the connection globals as they are; SelectedCallCodes as the unit holds them.
FlashResult gatherFlashRep2(UnitState& unit, const FlashOptions& options, const Progress& progress = {});

void runFlashRep1(UnitState& unit, const FlashOptions& options, wb::Application& app, const Progress& progress = {});
void runFlashRep2(UnitState& unit, const FlashOptions& options, wb::Application& app, const Progress& progress = {});

void FlashRep1(TReports& form);
void FlashRep2(TReports& form);

}  // namespace reports::flash
