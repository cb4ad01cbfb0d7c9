#pragma once
// TrackingRep3: each hotel's accounts with the most rooms, at most N per hotel,
// generic accounts left out on request, ranked through the form's kbmMemTable4.

#include <vector>

#include "platform/dataset/memtable.h"
#include "platform/workbook/application.h"
#include "reports/frame/unit_state.h"
#include "reports/tracking/hotel_reading.h"
#include "reports/tracking/tracking_options.h"
#include "reports/tracking/tracking_rows.h"

namespace reports::tracking {

std::vector<TrackingRow> gatherTopAccounts(UnitState& unit, const TrackingOptions& o, const HotelProgress& progress);
// kbmMemTable4 made afresh from the rows (generic ones left out when asked),
// sorted on LOCNAME;LOCCODE;ROOMS:D.
void fillRankTable(ds::MemTable& table, const std::vector<TrackingRow>& rows, bool excludeGeneric);
// The sheet: at most `perHotel` records of each hotel of the sorted table.
void writeTopAccountsSheet(wb::Worksheet& s, const ds::MemTable& ranked, int perHotel, const TrackingOptions& o);
void runTrackingRep3(UnitState& unit, const TrackingOptions& o, int perHotel, ds::MemTable& rankTable,
                     wb::Application& app, const HotelProgress& progress = nullptr);

}  // namespace reports::tracking
