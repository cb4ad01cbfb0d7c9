/*
 * Builds one row per selected hotel with the rooms and room revenue of its SALES rows and, when
 * group actuals are asked for, the picked-up rooms and revenue of its DAILYRM nights.
 * gatherByHotel connects to each hotel in turn and reuses two SQL queries across hotels. SQL
 * hotels are summed through readSqlHotel and the rest through their xBase tables, all through
 * sumRecords. writeByHotelSheet lays the rows out; with group actuals the title moves to column G
 * and a second block of three columns appears.
 */
#include "reports/tracking/by_hotel.h"

#include "platform/xbase/table.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/tracking/hotel_reading.h"
#include "reports/tracking/statements.h"
#include "reports/tracking/tracking_sheet.h"

namespace reports::tracking {

namespace {

// Adds the two whole-number columns of every record; with `skipCancelled`,
// nights whose CANCEL is "Y" add nothing (every status counts).
void sumRecords(ds::Dataset& d, const char* roomsField, const char* revenueField, bool skipCancelled,
                int64_t& rooms, int64_t& revenue) {
    // Field indexes are looked up once before the walk.
    const int r = d.fieldByName(roomsField).index(), v = d.fieldByName(revenueField).index();
    // -1 means no CANCEL check, so every record counts.
    const int cancel = skipCancelled ? d.fieldByName("CANCEL").index() : -1;
    for (d.first(); !d.eof(); d.next()) {
        // Only the exact text "Y" skips a night; any other value counts.
        if (cancel >= 0 && d.value(cancel).toString() == "Y") continue;
        // Adds to whatever the totals already hold, so the caller must pass totals that start at
        // the value it wants to add to.
        rooms += d.value(r).toInt();
        revenue += d.value(v).toInt();
    }
}

void readSqlHotel(UnitState& unit, const TrackingOptions& o, const std::string& code, sql::ClientQuery& qSales,
                  sql::ClientQuery& qDailyRm, TrackingRow& row) {
    const std::string salesWhere = hotelCondition(salesSqlCondition(o), unit.MultiProperty, code);
    // Each query is reopened for this hotel and closed after summing, so the same query object
    // serves the next hotel.
    reopen(qSales, hotelSalesStatement(unit.SqlPrefix, salesWhere));
    sumRecords(qSales, "ROOMS", "RMREV", false, row.rooms, row.revenue);
    qSales.close();
    // Without group actuals, DAILYRM is never opened and the group totals stay as they were.
    if (!o.groupActuals) return;
    const std::string nightsWhere = hotelCondition(groupNightsCondition(o), unit.MultiProperty, code);
    reopen(qDailyRm, groupNightsStatement(unit.SqlPrefix, nightsWhere));
    sumRecords(qDailyRm, "PICK_UP", "ACT_RM_REV", true, row.groupRooms, row.groupRevenue);
    qDailyRm.close();
}

void readXbaseHotel(UnitState& unit, const TrackingOptions& o, const std::string& code, TrackingRow& row) {
    xbase::Table sales(unit.HotelDataPath, "SALES.DBF");
    // Opened read-only; the filter then limits the walk to the range and, in a multi-property
    // database, to this hotel's code.
    sales.setReadOnly(true);
    sales.open();
    sales.setFilter(salesXbaseFilter(o, unit.MultiProperty, code));
    sumRecords(sales, "ROOMS", "RMREV", false, row.rooms, row.revenue);
    if (!o.groupActuals) return;
    xbase::Table nights(unit.HotelDataPath, "DAILYRM.DBF");
    nights.setReadOnly(true);
    nights.open();
    std::string filter = XbaseDateRange("trans_date", o.range());
    // The location filter is added only in a multi-property database; otherwise every night in the
    // range counts.
    if (unit.MultiProperty) filter = XbaseLocCodeFilter(filter, code);
    nights.setFilter(filter);
    sumRecords(nights, "PICK_UP", "ACT_RM_REV", true, row.groupRooms, row.groupRevenue);
}

}  // namespace

std::vector<TrackingRow> gatherByHotel(UnitState& unit, const TrackingOptions& o) {
    std::vector<TrackingRow> rows;
    HotelSession session;
    sql::ClientQuery qSales, qDailyRm;
    for (const std::string& code : unit.SelectedLocCodes) {
        // Both queries are handed over with the connection step for each hotel.
        const HotelStep hotel = ConnectToHotel(unit, session, "TrackingRep", code, {&qSales, &qDailyRm});
        TrackingRow row;
        row.hotel = hotel.name;
        row.hotelCode = hotel.code;
        row.region = hotel.region;
        // Hotels that are not processed are dropped, except xBase hotels.
        if (!hotel.process) {
            // An xBase hotel without SALES.DBF still shows, with zeros.
            if (hotel.xbasePath) rows.push_back(std::move(row));
            continue;
        }
        // Rows come from SQL only when the hotel has an SQL path, otherwise from its xBase tables.
        readingHotel(hotel, "the tracking rows", [&] {
            if (hotel.sqlPath) readSqlHotel(unit, o, hotel.code, qSales, qDailyRm, row);
            else readXbaseHotel(unit, o, hotel.code, row);
        });
        rows.push_back(std::move(row));
    }
    return rows;
}

void writeByHotelSheet(wb::Worksheet& s, const std::vector<TrackingRow>& rows, const TrackingOptions& o) {
    const bool group = o.groupActuals;
    // With group actuals the title moves to G2, over the wider two-block layout.
    s.range(group ? "G2" : "E2").setValue(kTitle);
    SetSize(s.range("E2"), 12);
    SetSize(s.range("G2"), 12);
    SetSize(s.range("E3", "E5"), 10);
    for (auto [a, b] : {std::pair{"E2", "E5"}, {"G2", "G5"}, {"A5", "BD6"}}) SetBold(s.range(a, b));
    SetListMargins(s.pageSetup());
    s.pageSetup().setPrintTitleRows("$1:$6");
    SetText(s.range(group ? "G3" : "E3"), DateRangeHeading(o.from, o.to));
    setColumns(s, {25, 1, 4, 10, 10, 10, 0, 10, 10, 10}, 1000);
    s.range("A2", "BD5").setHorizontalAlignment(wb::xl::Center);
    s.range("A6", "BD6").setHorizontalAlignment(wb::xl::Right);
    setNumberFormats(s, {{"E5", "E1000", numfmt::kDollarCents},
                         {"I5", "I1000", numfmt::kDollarCents},
                         {"D6", "D1000", numfmt::kWholeRedParens},
                         {"H6", "H1000", numfmt::kWholeRedParens},
                         {"F6", "F1000", numfmt::kDollarsRedParens},
                         {"J6", "J1000", numfmt::kDollarsRedParens}});
    if (!rows.empty()) {
        // Data rows start at sheet row 6; each record's hotel is passed to next, which picks that
        // record's row.
        HotelRows at(6, rows.front().hotel);
        for (const TrackingRow& r : rows) {
            const int row = at.next(r.hotel);
            SetText(s.cells(row, 1), r.hotel);
            s.cells(row, 4).setValue(r.rooms);
            s.cells(row, 5).setValue(adr(r.revenue, r.rooms));
            s.cells(row, 6).setValue(r.revenue);
            // Without group actuals, columns 8 to 10 stay empty.
            if (!group) continue;
            s.cells(row, 8).setValue(r.groupRooms);
            s.cells(row, 9).setValue(adr(r.groupRevenue, r.groupRooms));
            s.cells(row, 10).setValue(r.groupRevenue);
        }
    }
    // Headings go in after the data rows.
    alignHeadingRow(s, 6, "D", "F");
    // For example, segment "CORP" gives "Tracking-CORP"; no segment gives plain "Tracking".
    SetText(s.range("E5"), o.segment.empty() ? std::string("Tracking") : "Tracking-" + o.segment);
    s.range("E5").setHorizontalAlignment(wb::xl::Center);
    writeRowTexts(s, 6, {{1, "HOTEL NAME"}, {4, "ROOMS"}, {5, "ADR"}, {6, "ROOM REV"}});
    if (group) {
        s.range("I5").setValue("Group Actuals");
        s.range("I5").setHorizontalAlignment(wb::xl::Center);
        writeRowTexts(s, 6, {{8, "ROOMS"}, {9, "ADR"}, {10, "ROOM REV"}});
    }
}

void runTrackingRep(UnitState& unit, const TrackingOptions& o, wb::Application& app) {
    // The run object is created before gathering, so it spans both the reading and the writing of
    // the sheet.
    ReportRun run(app);
    const std::vector<TrackingRow> rows = gatherByHotel(unit, o);
    writeByHotelSheet(run.newSheet(), rows, o);
}

}  // namespace reports::tracking
