/*
 * Gathers the forecast figures of each ticked hotel into one row and writes all rows onto one
 * sheet of a new workbook. gatherForecast walks the selected codes in order and connects each
 * through ConnectToHotel, handing it the same three queries for every hotel. readSqlHotel then
 * sends the LOCINFO, budget and forecast statements in turn, and each reader fills part of one
 * ForecastRow. runDeroSummary computes the months first, so a bad begin month throws before any
 * hotel is read. It gathers under the hourglass and only then opens the output; DEROSummary binds
 * the form's options and its progress label to that run.
 */
#include "reports/forecast/dero_summary.h"

#include <stdexcept>

#include "platform/sql/client_query.h"
#include "reports/forecast/forecast_sheet.h"
#include "reports/forecast/read_forecast_hotel.h"
#include "reports/frame/connect/hotel_connection.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/reading/hotel_reads.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/screen.h"

namespace reports::forecast {

namespace {

constexpr const char* kRoutine = "DEROSummary";
constexpr const char* kProgressLabel = "Label105";

// Closes the previous result before setting and opening the next statement, so one query object
// can serve statement after statement and hotel after hotel.
void send(sql::ClientQuery& q, std::string statement) {
    q.close();
    q.setQuery(std::move(statement));
    q.open();
}

struct ForecastQueries {
    sql::ClientQuery locInfo, budget, forecast;
    std::vector<sql::ClientQuery*> all() { return {&locInfo, &budget, &forecast}; }
};

// LOCINFO is read without a hotel condition. Budget and forecast share the condition built from
// MultiProperty and the hotel code, and all three readers fill the same row.
void readSqlHotel(ForecastQueries& q, const UnitState& unit, const ForecastMonths& months, const HotelStep& hotel,
                  ForecastRow& row) {
    readingHotel(hotel, "the forecast figures", [&] {
        send(q.locInfo, kLocInfoStatement);
        readLocInfo(q.locInfo, row);
        const std::string condition = hotelCondition(unit.MultiProperty, hotel.code);
        send(q.budget, budgetStatement(unit.SqlPrefix, months, condition));
        readBudget(q.budget, months, row);
        send(q.forecast, forecastStatement(unit.SqlPrefix, months, condition));
        readForecast(q.forecast, months, row);
    });
}

}  // namespace

ForecastRows gatherForecast(UnitState& unit, const ForecastMonths& months, const Progress& progress) {
    ForecastRows rows;
    HotelSession session;
    ForecastQueries queries;
    for (const std::string& code : unit.SelectedLocCodes) {
        if (progress) progress(code);
        const HotelStep hotel = ConnectToHotel(unit, session, kRoutine, code, queries.all());
        // Read: a "VA1" hotel. Zeros: a folder without SALES.DBF. Passed over:
        // a folder with it, and a code the hotel list does not know.
        const bool zeroRow = !hotel.process && hotel.unread == Unread::MarkerMissing;
        // A hotel with an SQL path is read. A hotel not processed because its marker is missing
        // still gets a row, with zero figures and blank people. Every other hotel is skipped and
        // gets no row.
        if (!hotel.sqlPath && !zeroRow) continue;
        ForecastRow row;
        row.name = hotel.name;
        row.code = hotel.code;
        row.region = hotel.region;
        // Without an SQL path the row keeps its defaults: every MonthFigures zero, the people
        // single blanks, and no lastUpdated.
        if (hotel.sqlPath) readSqlHotel(queries, unit, months, hotel, row);
        rows.push_back(std::move(row));
    }
    return rows;
}

void runDeroSummary(UnitState& unit, const ForecastOptions& o, wb::Application& app, const Progress& progress) {
    const ForecastMonths months = forecastMonths(o);
    ForecastRows rows;
    {
        // The hourglass is scoped to the gathering, so it ends before the sheet is written.
        Hourglass busy;
        rows = gatherForecast(unit, months, progress);
    }
    ExcelOutput out(app);
    writeForecastSheet(out.sheet(), rows, months, o);
}

void DEROSummary(TReports& form) {
    runDeroSummary(form.unit(), readForecastOptions(form), wb::Application::shared(),
                   [&form](const std::string& code) { form.setProgress(kProgressLabel, code); });
}

}  // namespace reports::forecast
