#pragma once
// TrackingRep: one line per selected hotel with the rooms, room revenue and
// ADR of its SALES rows, and with "Include Group Actuals" the picked-up group
// rooms and revenue of its DAILYRM nights. SQL hotels through the middleware,
// every other hotel through its xBase tables.

#include <vector>

#include "platform/workbook/application.h"
#include "reports/frame/unit_state.h"
#include "reports/tracking/tracking_options.h"
#include "reports/tracking/tracking_rows.h"

namespace reports::tracking {

std::vector<TrackingRow> gatherByHotel(UnitState& unit, const TrackingOptions& o);
void writeByHotelSheet(wb::Worksheet& s, const std::vector<TrackingRow>& rows, const TrackingOptions& o);
void runTrackingRep(UnitState& unit, const TrackingOptions& o, wb::Application& app);

}  // namespace reports::tracking
