/*
 * Runs the annual report from start to finish. gatherAnnual visits the selected hotel codes in
 * order and adds a zero row for each hotel found in the hotel list. It reads figures only for a
 * hotel marked to be processed that has an SQL or xBase path. completeFigures must then run before
 * orderHotels, because the sort keys use the finished year cells. runAnnualReport writes the
 * result to a new workbook, and AnnualRep supplies the form's options and its progress label.
 */
#include "reports/annual/annual_report.h"

#include "platform/core/clock.h"
#include "reports/annual/annual_gathering.h"
#include "reports/annual/annual_sheet.h"
#include "reports/annual/annual_totals.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/screen.h"

namespace reports::annual {

AnnualData gatherAnnual(UnitState& unit, const AnnualOptions& o, const Progress& progress) {
    AnnualData data;
    // Captions of a run where no hotel is read: the calendar months of the year.
    data.periods = calendarMonths(o.year);
    // The two-digit suffix joins each period caption in the sheet's header rows.
    data.yearSuffix = yearSuffix(yearText(o.year));
    const core::Date reportDate = core::today();
    Hourglass busy;
    HotelSession session;
    AnnualQueries queries;
    for (const std::string& code : unit.SelectedLocCodes) {
        if (progress) progress(code);
        const HotelStep hotel = ConnectToHotel(unit, session, "AnnualRep", code, queries.all());
        if (hotel.code.empty()) continue;  // not in the hotel list
        // Counts every listed hotel, read or not; the company page prints this count.
        ++data.hotelCount;
        // A row is added even when nothing is read, so an unprocessed hotel still prints, with
        // zeros.
        HotelRow& row = data.addRow(hotel.name, hotel.region, hotel.sortOrder);
        if (hotel.process && (hotel.sqlPath || hotel.xbasePath))
            readAnnualHotel(unit, queries, hotel, o, reportDate, data, row);
    }
    completeFigures(data);
    orderHotels(data, o);
    return data;
}

void runAnnualReport(UnitState& unit, const AnnualOptions& o, wb::Application& app, const Progress& progress) {
    const AnnualData data = gatherAnnual(unit, o, progress);
    ExcelOutput out(app);
    writeAnnualSheet(out.sheet(), data, o);
}

void AnnualRep(TReports& form) {
    const AnnualOptions o = readAnnualOptions(form);
    runAnnualReport(form.unit(), o, wb::Application::shared(),
                    [&form](const std::string& code) { form.setProgress("Label70", code); });
}

}  // namespace reports::annual
