#pragma once
// TrackingRep2: rooms, room revenue and ADR per hotel and sales person.

#include <vector>

#include "platform/workbook/application.h"
#include "reports/frame/unit_state.h"
#include "reports/tracking/tracking_options.h"
#include "reports/tracking/tracking_rows.h"

namespace reports::tracking {

std::vector<TrackingRow> gatherBySalesPerson(UnitState& unit, const TrackingOptions& o);
void writeBySalesPersonSheet(wb::Worksheet& s, const std::vector<TrackingRow>& rows, const TrackingOptions& o);
void runTrackingRep2(UnitState& unit, const TrackingOptions& o, wb::Application& app);

}  // namespace reports::tracking
