#pragma once
// TrackingRep5: every account of each hotel (of the first segment when one is
// given) with its target rate, a contract rate, their difference and the
// account's production in the range; ranked by region, hotel and rooms when asked.

#include <vector>

#include "platform/workbook/application.h"
#include "reports/frame/unit_state.h"
#include "reports/tracking/hotel_reading.h"
#include "reports/tracking/tracking_options.h"
#include "reports/tracking/tracking_rows.h"

namespace reports::tracking {

std::vector<TrackingRow> gatherAccountRates(UnitState& unit, const TrackingOptions& o, const HotelProgress& progress);
void writeAccountRatesSheet(wb::Worksheet& s, const std::vector<TrackingRow>& rows, const TrackingOptions& o);
void runTrackingRep5(UnitState& unit, const TrackingOptions& o, wb::Application& app,
                     const HotelProgress& progress = nullptr);

}  // namespace reports::tracking
