/*
 * Produces the sales call report. Each selected SQL hotel is connected in turn, its sales person
 * and call type lookups are read, and its calls in the option range become rows with names and
 * descriptions attached. Each row is written as a shaded call row over a merged memo row, with a
 * thin shaded spacer row whenever the hotel changes. The workbook is then handed over with a beep
 * and a message. Memo length is counted in UTF-8 characters for the row height and in UTF-16 units
 * for the cell limit.
 */
#include "reports/calls/call_report.h"

#include <algorithm>

#include "platform/workbook/worksheet.h"
#include "reports/calls/list_sheet.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/screen.h"

namespace reports::calls {

namespace {

constexpr const char* kProgressLabel = "Label86";
// Row 6 stays empty because every row is preceded by an increment, so the first call lands on row
// 7.
constexpr int kFirstSheetRow = 6;

// UTF-8 continuation bytes have the form 10xxxxxx; skipping them counts each character once, by
// its lead byte.
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t characterCount(std::string_view text) {
    // For example, "café" is five bytes but four characters.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !isContinuationByte(c); }));
}

void appendCalls(ds::Dataset& calls, const std::string& hotel, const TextLookup& people, const TextLookup& types,
                 std::vector<CallReportRow>& rows) {
    FieldReader f(calls, {"DATE", "POSTED_ON", "SALES_ID", "CALL_TYPE", "ACCT_NAME", "C_FIRST", "C_LAST", "C_PHONE",
                          "TRACE", "MEMO"});
    for (calls.first(); !calls.eof(); calls.next()) {
        CallReportRow r;
        r.hotel = hotel;
        r.callDate = f.text(0);
        r.datePosted = f.text(1);
        const std::string sid = f.text(2);
        const std::string* person = people.find(sid);
        // An unknown sales id still appears, e.g. as "12-Unknown Sales Person".
        r.salesPerson = sid + "-" + (person ? *person : std::string("Unknown Sales Person"));
        const std::string type = f.text(3);
        const std::string* description = types.find(type);
        r.callType = type + "-" + (description ? *description : std::string("Unknown Call Type"));
        r.account = f.text(4);
        r.firstName = f.text(5);
        r.lastName = f.text(6);
        r.phone = f.text(7);
        r.trace = f.text(8);
        r.memo = f.text(9);
        rows.push_back(std::move(r));
    }
}

void writeHeading(wb::Worksheet& s, const SalesCallOptions& o) {
    s.range("E1").setValue("Sales Call Report");
    s.range("E1", "E4").font().setSize(10);
    s.range("E1", "E4").font().setFontStyle("Bold");
    SetListMargins(s.pageSetup());
    s.pageSetup().setPrintTitleRows("$1:$5");
    s.pageSetup().setZoom(80);
    s.range("A6", "CM4000").entireRow().setRowHeight(12.75);
    s.range("A6", "CM4000").setVerticalAlignment(wb::xl::Top);
    SetText(s.range("E2"), DateRangeHeading(o.from, o.to));
    s.range("E1", "E4").setHorizontalAlignment(wb::xl::Center);
    // The option lines compare the texts exactly as typed.
    if (o.bestFaceToFace == "YES") {
        s.range("E3").setValue("Best Face to Face Calls");
        if (!o.salesPerson.empty()) SetText(s.range("E4"), "Sales Person: " + o.salesPerson);
    }
    if (o.bestFaceToFace.empty() && !o.salesPerson.empty()) SetText(s.range("E3"), "Sales Person: " + o.salesPerson);
    // Every column gets width 8 first; the nine widths below then override columns A to I.
    s.range("A1", "BD3000").entireColumn().setColumnWidth(8);
    s.range("B5", "E3000").setWrapText(true);
    s.range("A5", "J5").font().setFontStyle("Bold");
    s.range("A5").setValue("HOTEL");
    s.range("A5", "C3000").setHorizontalAlignment(wb::xl::Left);
    const char* headings[] = {"CALL DATE", "DATE POSTED", "SALES PERSON", "CALL TYPE", "ACCOUNT",
                              "FIRST NAME", "LAST NAME",  "PHONE",        "TRACE"};
    // Headings go in B5 to J5, beside HOTEL in A5.
    for (int i = 0; i < 9; ++i) s.cells(5, 2 + i).setValue(headings[i]);
    const double widths[] = {13, 10, 10, 12, 12, 22, 11, 11, 11};
    for (int i = 0; i < 9; ++i) s.cells(1, 1 + i).entireColumn().setColumnWidth(widths[i]);
    s.range("A1", "CM1000").font().setName("Arial");
    s.range("A5", "K5").font().setSize(8);
    s.range("A6", "DL1000").font().setSize(8);
}

void writeCallRow(wb::Worksheet& s, int r, const CallReportRow& row) {
    const std::string* values[] = {&row.hotel,   &row.callDate,  &row.datePosted, &row.salesPerson, &row.callType,
                                   &row.account, &row.firstName, &row.lastName,   &row.phone,       &row.trace};
    for (int c = 0; c < 10; ++c) SetText(s.cells(r, c + 1), *values[c]);
    Shade(s.range(s.cells(r, 1), s.cells(r, 10)));
}

void writeMemoRow(wb::Worksheet& s, int r, const std::string& memo) {
    // The memo spans columns B to H of the row below its call.
    s.range(s.cells(r, 2), s.cells(r, 8)).setMergeCells(true);
    SetText(s.cells(r, 2), memoCellText(memo));
    s.cells(r, 1).entireRow().setRowHeight(memoRowHeight(characterCount(memo)));
}

}  // namespace

double memoRowHeight(size_t memoCharacters) {
    // Example: 200 characters gives 28, 201 gives 201/10 + 10 = 30 with integer division, and 3650
    // or more reaches the cap of 375.
    if (memoCharacters <= 200) return 28;
    return static_cast<double>(std::min<size_t>(memoCharacters / 10 + 10, 375));
}

std::string memoCellText(std::string_view memo) {
    // Characters beyond the basic plane count twice, as the spreadsheet counts them.
    size_t units = 0;
    for (size_t i = 0; i < memo.size(); ++i) {
        if (isContinuationByte(memo[i])) continue;
        // A lead byte of 0xF0 or above starts a four-byte sequence, a character outside the basic
        // plane, which counts as two units.
        const size_t add = static_cast<unsigned char>(memo[i]) >= 0xF0 ? 2 : 1;
        // The cut falls at the lead byte offset i, so the text never ends in half a character.
        if (units + add > wb::kMaxCellTextLength) return std::string(memo.substr(0, i));
        units += add;
    }
    return std::string(memo);
}

std::vector<CallReportRow> gatherCallReport(UnitState& unit, const SalesCallOptions& o,
                                            const HotelProgress& progress) {
    requireDates(o.from, o.to, "sales call report");
    Hourglass busy;
    std::vector<CallReportRow> rows;
    HotelSession session;
    sql::ClientQuery qCalls, qSaleCode, qMastPer;
    for (const std::string& code : unit.SelectedLocCodes) {
        // Reported before connecting, so the label names the hotel now being worked on.
        if (progress) progress(code);
        const HotelStep hotel = ConnectToHotel(unit, session, "CallReport", code, {&qCalls, &qSaleCode, &qMastPer});
        if (!hotel.process || !hotel.sqlPath) continue;  // xBase hotels contribute nothing
        readingHotel(hotel, "the sales calls", [&] {
            reopen(qSaleCode, unit.SqlPrefix + "select * From SaleCode ");
            reopen(qMastPer, unit.SqlPrefix + "select * From MastPer ");
            const TextLookup people = salesPersonNames(qMastPer);
            const TextLookup types = codeDescriptions(qSaleCode, "SALE_CODE", "SALE_DESC");
            reopen(qCalls, salesCallStatement(unit.SqlPrefix, o, ConditionScope::CallList));
            appendCalls(qCalls, hotel.name, people, types, rows);
        });
    }
    return rows;
}

void writeCallReportSheet(wb::Worksheet& s, const std::vector<CallReportRow>& rows, const SalesCallOptions& o) {
    writeHeading(s, o);
    int r = kFirstSheetRow;  // stays empty
    // Starting from the first row's hotel means no spacer row goes in before the first hotel.
    std::string previousHotel = rows.empty() ? std::string() : rows.front().hotel;
    for (const CallReportRow& row : rows) {
        if (row.hotel != previousHotel) {
            ++r;
            s.cells(r, 1).entireRow().setRowHeight(8);
            // The spacer is shaded across 46 columns at level 25, wider than the ten data columns.
            Shade(s.range(s.cells(r, 1), s.cells(r, 46)), 25);
            previousHotel = row.hotel;
        }
        ++r;
        writeCallRow(s, r, row);
        ++r;
        writeMemoRow(s, r, row.memo);
    }
    // The print area ends two rows past the last memo row. Example: one hotel with two calls ends
    // at row 10, giving A1:J12; with no rows it is A1:J8.
    s.pageSetup().setPrintArea("A1:J" + std::to_string(r + 2));
}

void runCallReport(UnitState& unit, const SalesCallOptions& o, wb::Application& app, const HotelProgress& progress) {
    const std::vector<CallReportRow> rows = gatherCallReport(unit, o, progress);
    ExcelOutput out(app);
    writeCallReportSheet(out.sheet(), rows, o);
    // Released before the beep and message, so the workbook is handed over first.
    out.release();
    screen().beep();
    screen().message("All Finished!");
}

void CallReport(TReports& form) {
    runCallReport(form.unit(), readSalesCallOptions(form), wb::Application::shared(),
                  [&form](const std::string& code) { form.setProgress(kProgressLabel, code); });
}

}  // namespace reports::calls
