/*
 * Builds the sales call discrepancy sheet. For each selected hotel it connects, reads the sales
 * person names, and reads the SALECALL rows whose call date lies in the option range. It keeps the
 * rows where the code, date or sales person change date also falls in that range. When the server
 * refuses the statement, the field catalogue is checked: a hotel whose table lacks CODE_CHG is
 * reported by its code and skipped, and any other error still propagates. All hotels are gathered
 * before the workbook is created, then the lines go from row 7 under two heading rows.
 */
#include "reports/calls/call_discrepancy.h"

#include <exception>

#include "platform/core/text.h"
#include "platform/sql/errors.h"
#include "reports/calls/call_sheet_columns.h"
#include "reports/calls/list_sheet.h"
#include "reports/frame/connect/dialect.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/report_form.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/screen.h"

namespace reports::calls {

namespace {

// The change-date column that decides whether a hotel's calls can be read at all; it is checked in
// the result's fields and, after a refused statement, in the catalogue.
constexpr const char* kChangeColumn = "CODE_CHG";

core::Date dateOrZero(const core::Value& v) {
    const core::Date d = v.toDate();
    return d.isNull() ? zeroDate() : d;
}

// A date's text, empty when the date is not after the zero date.
std::string changeText(const core::Value& v) { return dateOrZero(v) > zeroDate() ? v.toString() : std::string(); }

// Whether the hotel's SALECALL is known to lack CODE_CHG, asked of the field
// catalogue after the statement failed. Unknown (the table is not listed, or
// the catalogue cannot be read) counts as no.
bool catalogueLacksChangeColumn(sql::ClientQuery& q, const std::string& sqlPrefix) {
    try {
        // Reuses the calls query; openCalls only asks this after its own statement failed, so
        // there is no result on the query to keep.
        reopen(q, sqlPrefix + "Select * from #fields Where (upper(table_name) = 'SALECALL')");
        if (q.isEmpty()) return false;
        FieldReader f(q, {"FIELD_NAME"});
        // Any catalogue row naming CODE_CHG, compared without case, means the column exists, so
        // the failure had some other cause.
        for (q.first(); !q.eof(); q.next())
            if (core::equalsNoCase(f.text(0), kChangeColumn)) return false;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Timeouts, lost connections and access refusals say nothing about the table's columns, so
// openCalls passes them on without asking the catalogue.
bool isTransportFailure(const sql::SqlError& e) {
    return dynamic_cast<const sql::TimeoutError*>(&e) || dynamic_cast<const sql::ConnectionError*>(&e) ||
           dynamic_cast<const sql::AccessError*>(&e);
}

// Opens the statement; false when the server refused it because SALECALL lacks CODE_CHG.
bool openCalls(sql::ClientQuery& q, const std::string& sqlPrefix, const DiscrepancyOptions& o) {
    try {
        reopen(q, discrepancyStatement(sqlPrefix, o));
        return true;
    } catch (const sql::SqlError& e) {
        if (isTransportFailure(e)) throw;
        // Captured before the catalogue query runs, so the original server error is what gets
        // rethrown when CODE_CHG is present or its absence is unknown.
        const std::exception_ptr failure = std::current_exception();
        if (catalogueLacksChangeColumn(q, sqlPrefix)) return false;
        std::rethrow_exception(failure);
    }
}

// Sheet column numbers for each field. Columns 6 and 11 stay empty as narrow separators (F and K
// get widths 2 and 3). Column 8 takes the blank field, which takeDiscrepancies never sets.
std::vector<LineCell> lineCells(const DiscrepancyLine& l) {
    return {{1, l.hotel},           {2, l.salesId},         {3, l.salesPerson}, {4, l.originalSalesId},
            {5, l.salesIdChanged},  {7, l.callCode},        {8, l.blank},       {9, l.originalCode},
            {10, l.codeChanged},    {12, l.callDate},       {13, l.originalDate}, {14, l.dateChanged},
            {15, l.account},        {16, l.contact}};
}

// Row 5 names each column and row 6 finishes the two-word headings under the same letters, e.g.
// ORIG in D5 over SID in D6.
void writeHeadings(wb::Worksheet& s) {
    const std::pair<const char*, const char*> row5[] = {
        {"A5", "HOTEL NAME"}, {"B5", "SID"},      {"C5", "SALES PERSON"}, {"D5", "ORIG"},         {"E5", "SALES ID"},
        {"G5", "CALL"},       {"I5", "ORIG"},     {"J5", "CODE CHG"},     {"L5", "CURRENT"},      {"M5", "ORIG"},
        {"N5", "DATE CHG"},   {"O5", "ACCOUNT NAME"}, {"P5", "CONTACT NAME"}};
    const std::pair<const char*, const char*> row6[] = {{"D6", "SID"},       {"E6", "CHG DATE"},  {"G6", "CODE"},
                                                        {"I6", "CALL CODE"}, {"J6", "DATE"},      {"L6", "CALL DATE"},
                                                        {"M6", "CALL DATE"}, {"N6", "DATE"}};
    for (const auto& [cell, text] : row5) s.range(cell).setValue(text);
    for (const auto& [cell, text] : row6) s.range(cell).setValue(text);
}

}  // namespace

core::Date zeroDate() { return core::Date::fromSerial(0); }

DiscrepancyOptions readDiscrepancyOptions(const ReportForm& form) {
    // An empty edit becomes the zero date. With an empty beginning date, an empty change date
    // (also mapped to zero) falls inside the range.
    auto orZero = [](core::Date d) { return d.isNull() ? zeroDate() : d; };
    return {orZero(form.date("RzDateTimeEdit7")), orZero(form.date("RzDateTimeEdit8"))};
}

// Selects only the twelve fields takeDiscrepancies reads, limited to from..to by call date; the
// change dates are filtered afterwards in takeDiscrepancies.
std::string discrepancyStatement(const std::string& sqlPrefix, const DiscrepancyOptions& o) {
    return sqlPrefix + "select acct_name, c_first, c_last, sales_id, call_type, code_chg, " +
           "date_chg, sid_chg, \"DATE\", orig_date, orig_sid, orig_code " + " From SaleCall " +
           SqlDateRange("\"date\"", {o.from, o.to});
}

bool takeDiscrepancies(ds::Dataset& calls, const TextLookup& people, const std::string& hotel,
                       const DiscrepancyOptions& o, std::vector<DiscrepancyLine>& lines) {
    // Nothing is appended for a result without CODE_CHG; gatherDiscrepancies turns this false into
    // a message naming the hotel.
    if (!calls.hasField(kChangeColumn)) return false;
    FieldReader f(calls, {"ACCT_NAME", "C_FIRST", "C_LAST", "SALES_ID", "CALL_TYPE", kChangeColumn, "DATE_CHG",
                          "SID_CHG", "DATE", "ORIG_DATE", "ORIG_SID", "ORIG_CODE"});
    auto inRange = [&](size_t field) {
        const core::Date d = dateOrZero(f.value(field));
        return o.from <= d && d <= o.to;
    };
    for (calls.first(); !calls.eof(); calls.next()) {
        // Fields 5, 6 and 7 are CODE_CHG, DATE_CHG and SID_CHG; a single change date inside the
        // closed range is enough to keep the call.
        if (!inRange(5) && !inRange(6) && !inRange(7)) continue;
        DiscrepancyLine l;
        l.hotel = hotel;
        l.salesId = f.text(3);
        l.salesPerson = salesPersonOf(people, l.salesId);
        l.callCode = f.text(4);
        l.callDate = f.text(8);
        l.originalCode = f.text(11);
        l.originalSalesId = f.text(10);
        // Change dates show only when after the zero date, so a kept row can still have empty
        // cells for changes that never happened.
        l.originalDate = changeText(f.value(9));
        l.codeChanged = changeText(f.value(5));
        l.dateChanged = changeText(f.value(6));
        l.salesIdChanged = changeText(f.value(7));
        l.account = f.text(0);
        // Only the first name is trimmed before the single space; the last name goes in as read.
        l.contact = core::trimmed(f.text(1)) + " " + f.text(2);
        lines.push_back(std::move(l));
    }
    return true;
}

std::vector<DiscrepancyLine> gatherDiscrepancies(UnitState& unit, const DiscrepancyOptions& o) {
    std::vector<DiscrepancyLine> lines;
    HotelSession session;
    sql::ClientQuery qCalls, qMastPer;
    for (const std::string& code : unit.SelectedLocCodes) {
        const HotelStep hotel = ConnectToHotel(unit, session, "SalesCallDiscrepancy", code, {&qCalls, &qMastPer});
        // Hotels the connection step declines are skipped without a message, unlike those missing
        // CODE_CHG.
        if (!hotel.process) continue;
        readingHotel(hotel, "the sales calls", [&] {
            reopen(qMastPer, "Select * From Mastper");
            const TextLookup people = salesPersonNames(qMastPer);
            // Short-circuit: when openCalls returns false, the refused result is never read. Both
            // false paths end in the same message with the hotel code.
            const bool taken =
                openCalls(qCalls, unit.SqlPrefix, o) && takeDiscrepancies(qCalls, people, hotel.name, o, lines);
            if (!taken) screen().message(hotel.code);
        });
    }
    return lines;
}

void writeDiscrepancySheet(wb::Worksheet& s, const std::vector<DiscrepancyLine>& lines,
                           const DiscrepancyOptions& o) {
    writeTitle(s, "Sales Call Discrepancy Report", 12);
    SetBold(s.range("A5", "BD6"));
    SetText(s.range("A3"), DateRangeHeading(o.from, o.to));
    SetColumnWidth(s, "A1", 22);
    // Columns A to P, from the date line down, are set to 8 point, which covers headings and lines
    // alike.
    s.range("A3", "P1000").font().setSize(8);
    const std::pair<const char*, double> widths[] = {{"B1", 4},  {"C1", 14}, {"D1", 5}, {"F1", 2}, {"G1", 7},
                                                     {"H1", 1},  {"I1", 9},  {"J1", 9}, {"K1", 3}, {"L1", 9},
                                                     {"M1", 9},  {"N1", 9},  {"O1", 22}, {"P1", 15}};
    for (const auto& [cell, width] : widths) SetColumnWidth(s, cell, width);
    // Centres the heading and data area first; column C is set left afterwards so the sales person
    // names override the centring.
    s.range("A5", "N500").setHorizontalAlignment(wb::xl::Center);
    s.range("C5", "C500").setHorizontalAlignment(wb::xl::Left);
    writeHotelLines(s, 7, lines, lineCells);
    writeHeadings(s);
}

void runSalesCallDiscrepancy(UnitState& unit, const DiscrepancyOptions& o, wb::Application& app) {
    Hourglass busy;  // until the sheet is written; the session gives back the cursor
    const std::vector<DiscrepancyLine> lines = gatherDiscrepancies(unit, o);
    ExcelOutput out(app);
    writeDiscrepancySheet(out.sheet(), lines, o);
}

void SalesCallDiscrepancy(TReports& form) {
    runSalesCallDiscrepancy(form.unit(), readDiscrepancyOptions(form), wb::Application::shared());
}

}  // namespace reports::calls
