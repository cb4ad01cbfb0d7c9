/*
 * Builds the call count sheet. For each selected SQL hotel it adds one row per sales person, then
 * counts that hotel's calls in the date range into CallCountRows by hotel code and sales id. Rows
 * are sorted and written as one sheet line per hotel and sales person. Because sales people are
 * added before calls, their calls land on those rows; a call with no row starts its own row
 * carrying its call type. runCallStats6 gathers every hotel before the workbook is made.
 */
#include "reports/calls/call_stats6.h"

#include <unordered_map>

#include "platform/core/text.h"
#include "platform/workbook/worksheet.h"
#include "reports/calls/call_sheet_columns.h"
#include "reports/calls/list_sheet.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/screen.h"

namespace reports::calls {

namespace {

// The form label that shows the hotel code being read.
constexpr const char* kProgressLabel = "Label86";

// The rows so far, found by hotel code and sales id (a sales id may hold several rows).
class CallCountRows {
public:
    void add(CallStatRow row) {
        // Takes the position before push_back, so the index entry equals the row's place in rows_.
        index_[key(row.HotelCode, row.SalesId)].push_back(rows_.size());
        rows_.push_back(std::move(row));
    }
    // Adds the call to every row of the hotel and sales id; false when there is none.
    bool count(const std::string& hotel, const std::string& salesId) {
        auto it = index_.find(key(hotel, salesId));
        if (it == index_.end()) return false;
        // Each row of the key gets the call, so a sales id holding several rows counts it on each.
        for (size_t i : it->second) ++rows_[i].Calls;
        return true;
    }
    bool empty() const { return rows_.empty(); }
    // Called once at the end of gathering; index_ is not cleared, so no add or count may follow.
    std::vector<CallStatRow> take() { return std::move(rows_); }

private:
    static std::string key(const std::string& hotel, const std::string& salesId) {
        // The '\0' keeps "AB"+"C" and "A"+"BC" apart.
        return hotel + '\0' + salesId;
    }
    std::vector<CallStatRow> rows_;
    std::unordered_map<std::string, std::vector<size_t>> index_;
};

// Copies the hotel's code, name and region into a row whose counts all start at 0.
CallStatRow hotelRow(const HotelStep& hotel, std::string salesId, std::string person, std::string callType) {
    CallStatRow r;
    r.HotelCode = hotel.code;
    r.HotelName = hotel.name;
    r.SalesId = std::move(salesId);
    r.SalesPersonName = std::move(person);
    r.CallType = std::move(callType);
    r.Region = hotel.region;
    return r;
}

void addSalesPeople(ds::Dataset& mastPer, const HotelStep& hotel, CallCountRows& rows) {
    FieldReader f(mastPer, {"SALES_ID", "SFIRST", "SLAST"});
    // Each MastPer record becomes one row with call type " " and the trimmed first and last names
    // joined by a space.
    for (mastPer.first(); !mastPer.eof(); mastPer.next())
        rows.add(hotelRow(hotel, f.text(0), core::trimmed(f.text(1)) + " " + core::trimmed(f.text(2)), " "));
}

void countCalls(ds::Dataset& calls, const HotelStep& hotel, const TextLookup& people, CallCountRows& rows) {
    FieldReader f(calls, {"SALES_ID", "CALL_TYPE"});
    for (calls.first(); !calls.eof(); calls.next()) {
        const std::string sid = f.text(0);
        // A call whose hotel and sales id already have rows is counted into them. Otherwise it
        // starts a row with Calls 1, and that row's key catches the same sales id's later calls.
        if (rows.count(hotel.code, sid)) continue;
        // The name comes from the MastPer lookup, and the row keeps the call type of this first
        // call.
        CallStatRow r = hotelRow(hotel, sid, salesPersonOf(people, sid), f.text(1));
        r.Calls = 1;
        rows.add(std::move(r));
    }
}

void writeHeading(wb::Worksheet& s, const SalesCallOptions& o) {
    writeTitle(s, "Sales Call Stat Report", 10);
    s.range("A2", "F1000").entireRow().setRowHeight(12.75);
    s.pageSetup().setPrintTitleRows("$1:$5");
    SetListMargins(s.pageSetup());
    SetText(s.range("A3"), DateRangeHeading(o.from, o.to));
    // Sets the broad width of 8 first, so the narrower widths set after it take effect on their
    // columns.
    s.range("A1", "BX1000").entireColumn().setColumnWidth(8);
    SetColumnWidth(s, "A1", 16);
    SetColumnWidth(s, "B1", 2);
    // Columns H to DL are narrowed after the broad width of 8 is set.
    s.range("H1", "DL1").entireColumn().setColumnWidth(2.57);
    SetColumnWidth(s, "C1", 4);
    SetColumnWidth(s, "D1", 16);
    SetColumnWidth(s, "L1", 0.25);
    for (const char* column : {"E", "F", "G"})
        s.range(std::string(column) + "6", std::string(column) + "1000").setNumberFormat("#");
    s.range("J6", "J1000").setNumberFormat(numfmt::kPercentOneDecimal);
    s.range("A1", "F1000").font().setName("Arial");
    s.range("A2", "F1000").font().setSize(9);
    s.range("B2", "F3").setHorizontalAlignment(wb::xl::Center);
    s.range("A4", "F5").setHorizontalAlignment(wb::xl::Right);
    s.range("A2", "B3").font().setSize(10);
}

}  // namespace

std::vector<CallStatRow> gatherCallStats6(UnitState& unit, const SalesCallOptions& o, const HotelProgress& progress) {
    // Checked before the hourglass appears.
    requireDates(o.from, o.to, "sales call statistics");
    Hourglass busy;
    CallCountRows rows;
    HotelSession session;
    sql::ClientQuery qCalls, qSaleCode, qMastPer;
    for (const std::string& code : unit.SelectedLocCodes) {
        // Reports the code before connecting, so the label names the hotel being opened.
        if (progress) progress(code);
        const HotelStep hotel = ConnectToHotel(unit, session, "CallStats6", code, {&qCalls, &qSaleCode, &qMastPer});
        if (!hotel.sqlPath) {
            // An xBase hotel shows an empty row when it has no call table; its tables are not read.
            if (hotel.xbasePath && !hotel.process) rows.add(hotelRow(hotel, "", " ", ""));
            continue;
        }
        // An SQL hotel that is not to be processed adds no row.
        if (!hotel.process) continue;
        readingHotel(hotel, "the sales calls", [&] {
            reopen(qSaleCode, unit.SqlPrefix + "select * From SaleCode ");
            reopen(qMastPer, unit.SqlPrefix + "select * From MastPer ");
            // Sales people come first, so countCalls finds their rows.
            addSalesPeople(qMastPer, hotel, rows);
            reopen(qCalls, salesCallStatement(unit.SqlPrefix, o, ConditionScope::CallCounts));
            // rows covers every hotel gathered so far, so this "No Sales Persons" row appears only
            // while no hotel has added a row yet. Its HotelName is set to the code.
            if (qCalls.isEmpty() && rows.empty()) {
                CallStatRow none = hotelRow(hotel, " ", "No Sales Persons", "");
                none.HotelName = hotel.code;
                rows.add(std::move(none));
            }
            countCalls(qCalls, hotel, salesPersonNames(qMastPer), rows);
        });
    }
    // Moves the rows out before sorting.
    std::vector<CallStatRow> sorted = rows.take();
    sortCallStatRows(sorted);
    return sorted;
}

void writeCallStats6Sheet(wb::Worksheet& s, const std::vector<CallStatRow>& rows, const SalesCallOptions& o) {
    writeHeading(s, o);
    // Data starts on row 6, under print title rows 1 to 5.
    int r = 6;
    if (!rows.empty()) {
        // current starts at the first row, so the first row compares equal and stays on sheet row
        // 6.
        const CallStatRow* current = &rows.front();
        for (const CallStatRow& row : rows) {
            // Rows of one hotel and sales id rewrite the same sheet line, so the last such row's
            // values remain.
            if (row.HotelCode == current->HotelCode) {
                if (row.SalesId != current->SalesId) ++r;  // else the same sheet row again
            } else if (row.Region == current->Region) {
                ++r;
                s.cells(r, 1).entireRow().setRowHeight(5);
                Shade(s.range(s.cells(r, 1), s.cells(r, 6)));
                ++r;
            } else {
                // Example: a region change after row 6 writes on row 13.
                r += 7;  // six empty rows before a new region
            }
            current = &row;
            SetText(s.cells(r, 1), row.HotelName);
            SetText(s.cells(r, 3), row.SalesId);
            SetText(s.cells(r, 4), row.SalesPersonName);
            SetNumber(s.cells(r, 5), static_cast<double>(row.Calls));
        }
    }
    // The column heads go in after the data rows.
    s.range("E4").setValue("Total");
    s.range("E5").setValue("Calls");
    s.range("I4").setHorizontalAlignment(wb::xl::Center);
}

void runCallStats6(UnitState& unit, const SalesCallOptions& o, wb::Application& app, const HotelProgress& progress) {
    // Every hotel is gathered before the workbook is made.
    const std::vector<CallStatRow> rows = gatherCallStats6(unit, o, progress);
    ExcelOutput out(app);
    writeCallStats6Sheet(out.sheet(), rows, o);
}

void CallStats6(TReports& form) {
    // The progress callback shows each hotel code on the form's label.
    runCallStats6(form.unit(), readSalesCallOptions(form), wb::Application::shared(),
                  [&form](const std::string& code) { form.setProgress(kProgressLabel, code); });
}

}  // namespace reports::calls
