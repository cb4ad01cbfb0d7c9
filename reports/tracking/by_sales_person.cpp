/*
 * Builds the by-sales-person tracking sheet. gatherBySalesPerson runs the shared keyed gathering
 * with each hotel's MASTPER names loaded first. writeBySalesPersonSheet lays the rows between the
 * list frame and the headings, and runTrackingRep2 calls the two in that order on a new sheet.
 */
#include "reports/tracking/by_sales_person.h"

#include "reports/tracking/keyed_gathering.h"
#include "reports/tracking/tracking_sheet.h"

namespace reports::tracking {

std::vector<TrackingRow> gatherBySalesPerson(UnitState& unit, const TrackingOptions& o) {
    HotelReads reads;
    reads.people = true;
    // The key is the raw sales id, not the name, so two ids with one name keep separate rows;
    // `people` refers to this hotel's names and is used only while the hotel is read.
    return gatherKeyedRows(unit, "TrackingRep2", salesSqlCondition(o), reads, nullptr, [](SqlHotel& h) {
        const KeyedTexts& people = h.people;
        return RowRule{&SalesRecord::salesId, [](const SalesRecord& r) { return std::string(r.salesId); },
                       [&people](const SalesRecord& r, const std::string&) {
                           TrackingRow row;
                           row.salesId = r.salesId;
                           // An id missing from MASTPER, including the empty id of a hotel with no
                           // records, is labelled "Unknown Sales Person", because an empty key is
                           // never stored.
                           row.label = salesPersonOf(people, r.salesId);
                           return row;
                       }};
    });
}

void writeBySalesPersonSheet(wb::Worksheet& s, const std::vector<TrackingRow>& rows, const TrackingOptions& o) {
    writeListFrame(s, o, {25, 1, 4, 11, 12, 11, 11});
    // With no rows only the frame and headings are written; row placement starts from the first
    // row's hotel.
    if (!rows.empty()) {
        HotelRows at(6, rows.front().hotel);
        for (const TrackingRow& r : rows) writeListRow(s, at.next(r.hotel), r);
    }
    writeListHeadings(s, "D", {{1, "HOTEL NAME"}, {4, "SALESPERSON"}, {5, "ROOMS"}, {6, "ADR"}, {7, "ROOM REV"}});
}

void runTrackingRep2(UnitState& unit, const TrackingOptions& o, wb::Application& app) {
    ReportRun run(app);
    const std::vector<TrackingRow> rows = gatherBySalesPerson(unit, o);
    writeBySalesPersonSheet(run.newSheet(), rows, o);
}

}  // namespace reports::tracking
