/*
 * Gathers the flash report into a FlashGrid, one selected hotel code at a time. Each code is
 * connected through one shared session. Codes the connection step skips are passed over, and the
 * rest are read from SQL or xBase into the grid. The grid is then finished (call figures, sort,
 * sales-run totals) and written to a new workbook. FlashRep1 and FlashRep2 read the form, refuse
 * months out of order, and report progress in a label. FlashRep2 gathers and writes with fixed
 * values for five options.
 */
#include "reports/flash/flash_report.h"

#include <stdexcept>

#include "reports/flash/flash_sheet.h"
#include "reports/flash/read_flash_hotel.h"
#include "reports/frame/call_codes.h"
#include "reports/frame/connect/hotel_connection.h"
#include "reports/frame/date_order.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/reading/hotel_reads.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/screen.h"

namespace reports::flash {

namespace {

// The form label that shows the code of the hotel being processed.
constexpr const char* kProgressLabel = "Label46";


// A code the connection step skipped (no entry in the hotel list).
bool skipped(const HotelStep& h) { return !h.process && !h.sqlPath && !h.xbasePath; }

template <class Read>
void readHotel(const HotelStep& hotel, Read&& read) {
    readingHotel(hotel, "the flash report figures", read);
}

// The call-code check captures the unit by reference, so the unit must outlive the HotelRead.
// allCallTypes is copied at creation.
HotelRead hotelRead(const UnitState& unit, const FlashOptions& o, const FlashPeriod& p, const HotelStep& hotel) {
    return {o, p, hotel.code, unit.MultiProperty,
            [&unit, all = o.allCallTypes](const std::string& code) { return Check_CallCode(unit, all, code); }};
}

// Call figures are finished before the sort, and sales runs are totalled only after it.
void finish(FlashGrid& grid) {
    grid.finishCallFigures();
    grid.sortRows();
    grid.totalSalesRuns();
}

// Aggregate initialisation: the order here must follow the field order of FlashSheetOptions.
FlashSheetOptions sheetOptions(const FlashOptions& o) {
    return {o.status, o.catering, o.transient, o.hidePoints, o.removeFormatting, o.callTotalsHeadingOff};
}

// FlashRep2 never reads these options: it runs as FlashRep1 would with them fixed.
FlashOptions fixedForFlashRep2(FlashOptions o) {
    // Works on a copy, so the caller's options keep the form's values.
    o.actualsThrough = {};
    o.netConsumption = false;
    o.transient = false;
    o.groupGoalsOnly = true;
    o.catering = true;
    return o;
}

Progress labelProgress(TReports& form) {
    return [&form](const std::string& code) { form.setProgress(kProgressLabel, code); };
}

std::string monthYear(const std::string& month, int year) { return month + "/" + std::to_string(year); }

// An ending month before the beginning month would read nothing and show zeros:
// refused before any hotel, as the frame refuses dates out of order.
bool monthsInOrder(const TReports& form, const FlashOptions& o) {
    // A month that is not "01".."12" throws here, before the order is checked.
    const FlashPeriod p = flashPeriod(o);
    // Equal months pass, so a single-month range is accepted.
    if (!(p.last < p.first)) return true;
    screen().beep();
    screen().message(DateFieldName(form, "ComboBox1", true) + " " + monthYear(o.beginMonth, o.beginYear) +
                     " is after " + DateFieldName(form, "ComboBox3", false) + " " + monthYear(o.endMonth, o.endYear) +
                     ". Please choose the dates in order.");
    return false;
}

}  // namespace

FlashResult gatherFlashRep1(UnitState& unit, const FlashOptions& o, const Progress& progress) {
    // The period is computed first, so a bad month throws before Hourglass or any hotel
    // connection.
    FlashResult result{{}, flashPeriod(o)};
    Hourglass busy;
    GoalLoad_Fields(unit);
    // One session serves every hotel of the loop.
    HotelSession session;
    // The same query set is handed to each connection and reused by every SQL read.
    FlashQueries queries;
    for (const std::string& code : unit.SelectedLocCodes) {
        if (progress) progress(code);
        const HotelStep hotel = ConnectToHotel(unit, session, "FlashRep1", code, queries.all());
        // A code with no process, SQL path or xBase path has no entry in the hotel list, so it
        // adds nothing to the grid.
        if (skipped(hotel)) continue;
        const HotelIdentity identity{hotel.code, hotel.name, hotel.region};
        const HotelRead read = hotelRead(unit, o, result.period, hotel);
        readHotel(hotel, [&] {
            // A SQL hotel is read wholly by readSqlHotel and gets none of the xBase extras below.
            if (hotel.sqlPath) {
                readSqlHotel(queries, unit.SqlPrefix, read, result.grid, identity);
                return;
            }
            // An xBase hotel: the placeholder row when it has no call table,
            // then the goals and new accounts that land on rows of its name.
            if (!hotel.process) result.grid.addPlaceholder(identity);
            readXbaseExtras(unit.HotelDataPath, read, result.grid, identity);
        });
    }
    finish(result.grid);
    return result;
}

FlashResult gatherFlashRep2(UnitState& unit, const FlashOptions& given, const Progress& progress) {
    const FlashOptions o = fixedForFlashRep2(given);
    FlashResult result{{}, flashPeriod(o)};
    Hourglass busy;
    GoalLoad_Fields(unit);
    HotelSession session;
    for (const std::string& code : unit.SelectedLocCodes) {
        if (progress) progress(code);
        // No query set is passed, so the connection step prepares none for FlashRep2.
        const HotelStep hotel = ConnectToHotel(unit, session, "FlashRep2", code);
        if (skipped(hotel)) continue;
        readHotel(hotel, [&] {
            // The connection step stops before the HOTELS2 probe of a folder without its call table.
            const bool callsData = hotel.process;
            // Must come before hotelRead on the next line, which copies unit.MultiProperty into
            // the read it builds.
            if (!callsData) unit.MultiProperty = xbaseHoldsSeveralHotels(unit.HotelDataPath);
            readXbaseHotel(unit.HotelDataPath, callsData, hotelRead(unit, o, result.period, hotel), result.grid,
                           {hotel.code, hotel.name, hotel.region});
        });
    }
    finish(result.grid);
    return result;
}

void runFlashRep1(UnitState& unit, const FlashOptions& o, wb::Application& app, const Progress& progress) {
    const FlashResult r = gatherFlashRep1(unit, o, progress);
    ExcelOutput out(app);
    writeFlashSheet(out, r.grid, r.period, sheetOptions(o), kFlashRep1Style);
}

void runFlashRep2(UnitState& unit, const FlashOptions& o, wb::Application& app, const Progress& progress) {
    const FlashResult r = gatherFlashRep2(unit, o, progress);
    ExcelOutput out(app);
    // The sheet options come from the fixed options too, so catering is on for FlashRep2 whatever
    // the form says.
    writeFlashSheet(out, r.grid, r.period, sheetOptions(fixedForFlashRep2(o)), kFlashRep2Style);
}

void FlashRep1(TReports& form) {
    const FlashOptions o = readFlashOptions(form);
    // A refused range returns after the message, with nothing gathered or written.
    if (!monthsInOrder(form, o)) return;
    runFlashRep1(form.unit(), o, wb::Application::shared(), labelProgress(form));
}

void FlashRep2(TReports& form) {
    const FlashOptions o = readFlashOptions(form);
    if (!monthsInOrder(form, o)) return;
    runFlashRep2(form.unit(), o, wb::Application::shared(), labelProgress(form));
}

}  // namespace reports::flash
