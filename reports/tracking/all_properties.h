#pragma once
// TrackingRep4: production by hotel and account over all selected hotels in
// one list, ranked by rooms across hotels when asked.

#include <vector>

#include "platform/workbook/application.h"
#include "reports/frame/unit_state.h"
#include "reports/tracking/hotel_reading.h"
#include "reports/tracking/tracking_options.h"
#include "reports/tracking/tracking_rows.h"

namespace reports::tracking {

std::vector<TrackingRow> gatherAllProperties(UnitState& unit, const TrackingOptions& o,
                                             const HotelProgress& progress);
void writeAllPropertiesSheet(wb::Worksheet& s, const std::vector<TrackingRow>& rows, const TrackingOptions& o);
// Sets the unit's statement prefix first, as this report always has.
void runTrackingRep4(UnitState& unit, const TrackingOptions& o, wb::Application& app,
                     const HotelProgress& progress = nullptr);

}  // namespace reports::tracking
