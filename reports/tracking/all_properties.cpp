/*
 * Lists production by hotel and account across every selected hotel as one list. gatherKeyedRows
 * reads each hotel with the all-properties account statement and builds rows through
 * accountRowRule, which also gives each row its account's referred-by value. Rows can be ranked by
 * rooms over the whole list, not per hotel. runTrackingRep4 sets the statement prefix, gathers the
 * rows and writes them into a new sheet.
 */
#include "reports/tracking/all_properties.h"

#include "reports/tracking/keyed_gathering.h"
#include "reports/tracking/statements.h"
#include "reports/tracking/tracking_sheet.h"

namespace reports::tracking {

std::vector<TrackingRow> gatherAllProperties(UnitState& unit, const TrackingOptions& o,
                                             const HotelProgress& progress) {
    HotelReads reads;
    reads.accountStatement = kAllPropertiesStatement;
    std::vector<TrackingRow> rows =
        gatherKeyedRows(unit, "TrackingRep4", salesSqlCondition(o), reads, progress, [](SqlHotel& h) {
            // The extra step of the rule copies the account's referredBy into each row it builds.
            return accountRowRule(h, [](TrackingRow& row, const AccountFacts& f) { row.referredBy = f.referredBy; });
        });
    // Ranking applies to the combined list, so rooms are compared across hotels.
    if (o.ranked) rankByRooms(rows);
    return rows;
}

void writeAllPropertiesSheet(wb::Worksheet& s, const std::vector<TrackingRow>& rows, const TrackingOptions& o) {
    writeListFrame(s, o, {25, 1, 4, 21, 11, 11, 11, 11});
    int row = 7;  // one list over all hotels: no blank rows
    for (const TrackingRow& r : rows) writeListRow(s, row++, r, true);
    writeListHeadings(s, "E",
                      {{1, "HOTEL NAME"}, {3, "SID"}, {4, "ACCOUNT NAME"}, {5, "ROOMS"}, {6, "ADR"}, {7, "ROOM REV"}});
}

void runTrackingRep4(UnitState& unit, const TrackingOptions& o, wb::Application& app, const HotelProgress& progress) {
    // Replaces whatever prefix the unit held, and the unit keeps it after the report returns.
    unit.SqlPrefix = kReportsSqlPrefix;
    ReportRun run(app);
    const std::vector<TrackingRow> rows = gatherAllProperties(unit, o, progress);
    writeAllPropertiesSheet(run.newSheet(), rows, o);
}

}  // namespace reports::tracking
