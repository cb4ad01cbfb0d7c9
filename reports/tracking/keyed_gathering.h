#pragma once
// The gathering that the by-sales-person and the two by-account reports
// share: per hotel, one row for the first SALES record (an empty one when the
// range holds none), then every record added to the row of its hotel name and
// key, a new key starting a row.

#include <functional>
#include <string>
#include <vector>

#include "reports/tracking/hotel_reading.h"
#include "reports/tracking/tracking_rows.h"

namespace reports::tracking {

// How one hotel's records become rows: the key of a record, and the row that a
// record with a new key starts (hotel name, code and region are filled in after).
// Within a hotel the key depends on one field of the record only (`keyField`),
// so the row each value of it leads to is looked up once.
struct RowRule {
    std::string_view SalesRecord::*keyField;
    std::function<std::string(const SalesRecord&)> keyOf;
    std::function<TrackingRow(const SalesRecord&, const std::string& key)> rowOf;
};

std::vector<TrackingRow> gatherKeyedRows(UnitState& unit, const std::string& routine, const std::string& condition,
                                         const HotelReads& reads, const HotelProgress& progress,
                                         const std::function<RowRule(SqlHotel&)>& ruleFor);

// Rows keyed by account name (the look-up of the hotel's account field); a new
// row keeps the sales id and number of the record that started it, and `fill`
// takes what else the report shows from the account found.
RowRule accountRowRule(SqlHotel& h, std::function<void(TrackingRow&, const AccountFacts&)> fill);

}  // namespace reports::tracking
