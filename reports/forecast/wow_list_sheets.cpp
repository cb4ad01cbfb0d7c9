// The activity, top accounts, groups and agreements sheets.

#include <unordered_map>

#include "reports/forecast/wow_sheet_layout.h"
#include "reports/forecast/wow_sheets.h"
#include "reports/frame/connect/databases_read.h"
#include "reports/frame/excel/excel_output.h"

namespace reports::forecast {

namespace {

// The plain range line from the form's start and end dates, used by every sheet here except Top
// Accounts when it runs year to date.
std::string dateLine(const WowOptions& o) { return dateRangeLine(o.from, o.to); }

// Applies one number format to each listed range, each given as its first and last cell.
void formatColumns(wb::Worksheet& s, std::initializer_list<std::pair<const char*, const char*>> columns,
                   const char* format) {
    for (const auto& [from, to] : columns) s.range(from, to).setNumberFormat(format);
}

// "Mon".."Sun"; "" for no date.
std::string weekday(core::Date d) {
    // Indexed by dayOfWeek() minus one, so a value of 1 reads "Mon" and 7 reads "Sun".
    static const char* const names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    return d ? names[d.dayOfWeek() - 1] : "";
}

}  // namespace

// Seven names in the order the sheets are written; only the fourth follows actuals, matching the
// title writeInHouseSheet gives that sheet.
std::vector<std::string> wowSheetNames(bool actuals) {
    return {"Activity Stats", "Top Accounts", "Key Accounts2", actuals ? "Group Actuals" : "Top Inhouse Groups",
            "Groups Booked", "New LNR ES Contracts", "Key Accounts"};
}

// Row 5 holds "HOTEL" and the call codes from column C; each hotel then gets one row from row 6,
// with the count of each call type under that type's column.
void writeActivitySheet(wb::Worksheet& s, const std::vector<CallCount>& calls, const WowOptions& o) {
    startListSheet(s, "E", "Sales Activity Report", dateLine(o), {25});
    s.range("A5", "M5").font().setFontStyle("Bold");
    s.range("A5").setValue("HOTEL");
    s.range("A5", "B3000").setHorizontalAlignment(wb::xl::Left);
    s.range("C4", "P5").setHorizontalAlignment(wb::xl::Right);
    setListFonts(s, "M5");
    // The column of a call type: the last place it has among the ticked ones, from C on.
    std::unordered_map<std::string, int> column;
    // Later duplicates overwrite earlier ones: for ticked codes {"AP","PH","AP"}, AP lands in
    // column 5 (E) and PH in column 4 (D).
    for (size_t i = 0; i < o.callCodes.size(); ++i) column[o.callCodes[i]] = static_cast<int>(i) + 3;
    int row = 6;
    // The first hotel keeps row 6 unshaded; the flag is only read on a change of hotel, so the
    // second hotel's row is shaded across A to O, the third is not, and so on.
    bool shade = true;
    // A hotel's row ends where the code changes: two hotels may share a name.
    const std::string* hotel = calls.empty() ? nullptr : &calls.front().hotelCode;
    for (const CallCount& c : calls) {
        // Counts of one hotel must be adjacent, because a code met again after another hotel
        // starts a new row. hotel is null only when calls is empty, and then the loop never
        // dereferences it.
        if (c.hotelCode != *hotel) {
            ++row;
            if (shade) Shade(s.range("A" + std::to_string(row), "O" + std::to_string(row)));
            shade = !shade;
            hotel = &c.hotelCode;
        }
        // Written once for each count of the hotel; every write on the same row puts the same name
        // in column A.
        SetText(s.cells(row, 1), c.hotel);
        // A type no ticked code names stays off the sheet (the run names it in a notice).
        if (auto it = column.find(c.callType); it != column.end()) SetNumber(s.cells(row, it->second), double(c.count));
    }
    // With no calls, row stays 6, so the print area still runs to row 8.
    setPrintRows(s, row);
    // Each entry of o.callCodes is written over its own position in row 5, one column per entry
    // starting at C.
    for (size_t i = 0; i < o.callCodes.size(); ++i) SetText(s.cells(5, static_cast<int>(i) + 3), o.callCodes[i]);
}

// Title in column C; with "YTD" the date line starts on 1 January of the start date's year. Rows
// come in hotel blocks below header row 5 with rooms in D, so each hotel total puts revenue in E
// and the rate in F, the two columns formatted here.
void writeTopAccountsSheet(wb::Worksheet& s, const std::vector<TopAccount>& rows, const WowOptions& o) {
    startListSheet(s, "C", "Top Accounts", o.yearToDate ? yearToDateLine(o.from.year(), o.to) : dateLine(o), {30, 30});
    s.range("A5", "P5").font().setFontStyle("Bold");
    writeRowTexts(s, 5, 1, {"HOTEL", "ACCOUNT", "SALES ID", "ROOMS", "RM REV", "ADR"});
    s.range("A5", "C3000").setHorizontalAlignment(wb::xl::Left);
    s.range("D4", "P5").setHorizontalAlignment(wb::xl::Right);
    setListFonts(s, "K5");
    s.range("E1", "E1500").setNumberFormat(numfmt::kWhole);
    s.range("F1", "F1500").setNumberFormat(numfmt::kDollarCents);
    // With two rows of hotel X and one of hotel Y, writeHotelBlocks writes rows 6 and 7, X's total
    // on 8, leaves 9 empty, writes Y on 10 and its total on 11, and returns 11.
    const int last = writeHotelBlocks(s, rows, 5, 4, [&](int r, const TopAccount& a) {
        SetText(s.cells(r, 1), a.hotelName);
        SetText(s.cells(r, 2), a.accountName);
        SetText(s.cells(r, 3), a.salesId);
        SetNumber(s.cells(r, 4), double(a.rooms));
        SetNumber(s.cells(r, 5), a.revenue);
        SetNumber(s.cells(r, 6), a.adr);
    });
    setPrintRows(s, last);
}

void writeInHouseSheet(wb::Worksheet& s, const std::vector<TopGroup>& rows, const WowOptions& o) {
    startListSheet(s, "C", o.actuals ? "Group Actuals" : "Top Inhouse Groups", dateLine(o), {29, 30});
    s.range("A5", "J6").font().setFontStyle("Bold");
    writeRowTexts(s, 5, 4, {"ARRIVAL", "ARRIVAL", "DEPART"});
    s.range("I5").setValue(o.actuals ? "ACTUALS" : "NET");
    writeRowTexts(s, 6, 1,
                  {"HOTEL", "GROUP", "BOOKED BY", "DATE", "DOW", "DATE", "STATUS", "ROOMS", "RM REV", "ADR", "LOS"});
    s.range("A5", "C3000").setHorizontalAlignment(wb::xl::Left);
    s.range("D5", "F2000").setHorizontalAlignment(wb::xl::Center);
    s.range("G6", "K6").setHorizontalAlignment(wb::xl::Right);
    setListFonts(s, "K5");
    s.range("G1", "I1500").setNumberFormat(numfmt::kWhole);
    s.range("J1", "J1500").setNumberFormat(numfmt::kDollarCents);
    const int last = writeHotelBlocks(s, rows, 6, 8, [&](int r, const TopGroup& g) {
        SetText(s.cells(r, 1), g.hotelName);
        SetText(s.cells(r, 2), g.bookName);
        SetText(s.cells(r, 3), g.salesId);
        writeDate(s.cells(r, 4), g.arrival);
        // An arrival without a date leaves the weekday cell empty.
        SetText(s.cells(r, 5), weekday(g.arrival));
        writeDate(s.cells(r, 6), g.departure);
        SetText(s.cells(r, 7), g.status);
        SetNumber(s.cells(r, 8), double(g.rooms));
        SetNumber(s.cells(r, 9), g.revenue);
        SetNumber(s.cells(r, 10), g.adr);
        SetNumber(s.cells(r, 11), double(g.los));
    });
    setPrintRows(s, last);
}

// Same layout as the in-house sheet, with arrival and definite dates in D and E; rooms sit in F,
// so hotel totals put revenue in G and the rate in H.
void writeBookedSheet(wb::Worksheet& s, const std::vector<TopGroup>& rows, const WowOptions& o) {
    startListSheet(s, "C", "Groups Booked", dateLine(o), {30, 30});
    s.range("A5", "J6").font().setFontStyle("Bold");
    writeRowTexts(s, 5, 4, {"ARRIVAL", "DEFINITE"});
    writeRowTexts(s, 6, 1, {"HOTEL", "GROUP", "BOOKED BY", "DATE", "DATE", "ROOMS", "RM REV", "ADR", "LOS", "STATUS"});
    s.range("A5", "C3000").setHorizontalAlignment(wb::xl::Left);
    s.range("D5", "E1500").setHorizontalAlignment(wb::xl::Center);
    s.range("F6", "K6").setHorizontalAlignment(wb::xl::Right);
    setListFonts(s, "K5");
    formatColumns(s, {{"F1", "F1500"}, {"G1", "G1500"}}, numfmt::kWhole);
    s.range("H1", "H1500").setNumberFormat(numfmt::kDollarCents);
    const int last = writeHotelBlocks(s, rows, 6, 6, [&](int r, const TopGroup& g) {
        SetText(s.cells(r, 1), g.hotelName);
        SetText(s.cells(r, 2), g.bookName);
        SetText(s.cells(r, 3), g.salesId);
        // A hotel's placeholder row keeps both date cells empty but still writes its rooms,
        // revenue, rate and length of stay.
        if (g.bookName != kNoGroupsBooked) {
            writeDate(s.cells(r, 4), g.arrival);
            writeDate(s.cells(r, 5), g.definite);
        }
        SetNumber(s.cells(r, 6), double(g.rooms));
        SetNumber(s.cells(r, 7), g.revenue);
        SetNumber(s.cells(r, 8), g.adr);
        SetNumber(s.cells(r, 9), double(g.los));
        SetText(s.cells(r, 10), g.status);
    });
    setPrintRows(s, last);
}

// Lists agreements hotel by hotel without per-hotel totals. One grand total follows, and
// agreements that may also appear under another hotel are marked and subtotalled beneath it.
void writeAgreementsSheet(wb::Worksheet& s, const std::vector<Agreement>& rows, const std::string& note,
                          const WowOptions& o) {
    startListSheet(s, "C", "New LNR ES Contracts", dateLine(o), {30, 30});
    s.range("A5", "J6").font().setFontStyle("Bold");
    setListFonts(s, "K5");
    s.range("A5", "C3000").setHorizontalAlignment(wb::xl::Left);
    s.range("D5", "F1500").setHorizontalAlignment(wb::xl::Center);
    s.range("F6", "K6").setHorizontalAlignment(wb::xl::Right);
    s.range("G1", "H1500").setNumberFormat(numfmt::kWhole);
    s.range("I1", "I1500").setNumberFormat(numfmt::kDollarCents);
    writeRowTexts(s, 5, 4, {"CREATE", "START", "END"});
    writeRowTexts(s, 6, 1,
                  {"HOTEL", "ACCOUNT", "SALES BY", "DATE", "DATE", "DATE", "ROOMS", "RM REV", "ADR", "LOS", "DOW"});
    int row = 5;
    int64_t rooms = 0, repeated = 0, repeatedRooms = 0;
    double revenue = 0, repeatedRevenue = 0;
    const std::string* hotel = nullptr;
    for (const Agreement& a : rows) {
        // From the base of 5, the first hotel's first row is 7, right under header row 6; each
        // later change of hotel code skips one row, and other rows follow directly.
        row += !hotel || a.hotelCode != *hotel ? 2 : 1;  // one empty row before each hotel
        hotel = &a.hotelCode;
        // A row that may repeat carries kMayRepeatMark after the hotel name, which ties it to the
        // subtotal line under the total.
        SetText(s.cells(row, 1), a.mayRepeat ? a.hotelName + kMayRepeatMark : a.hotelName);
        SetText(s.cells(row, 2), a.accountName);
        SetText(s.cells(row, 3), a.salesId);
        writeDate(s.cells(row, 4), a.created);
        writeDate(s.cells(row, 5), a.start);
        writeDate(s.cells(row, 6), a.end);
        SetNumber(s.cells(row, 7), double(a.rooms));
        SetNumber(s.cells(row, 8), a.revenue);
        SetNumber(s.cells(row, 9), a.adr);
        // Length of stay and weekdays arrive as text and are written as text, unlike on the group
        // sheets.
        SetText(s.cells(row, 10), a.los);
        SetText(s.cells(row, 11), a.dow);
        rooms += a.rooms;
        revenue += a.revenue;
        if (a.mayRepeat) {
            ++repeated;
            repeatedRooms += a.rooms;
            repeatedRevenue += a.revenue;
        }
    }
    // One empty row comes before the total, so after a last data row of 12 the total lands on 14.
    // With no rows, row becomes 7 and nothing is written.
    row += 2;
    if (!rows.empty()) {
        s.cells(row, 4).setValue("Total");
        SetNumber(s.cells(row, 7), double(rooms));
        SetNumber(s.cells(row, 8), revenue);
        // The rate is written only over positive figures, so a zero room count never divides: 120
        // rooms and 18000 revenue give 150.
        if (rooms > 0 && revenue > 0) SetNumber(s.cells(row, 9), revenue / double(rooms));
    }
    // The total may count some twice: the book says so beside it, not only the run.
    if (repeated > 0 && !note.empty()) {
        // The subtotal line holds only the marked rows' rooms and revenue, in the total's columns;
        // the note goes on the row after it.
        SetText(s.cells(++row, 1), kMayRepeatLine);
        SetNumber(s.cells(row, 7), double(repeatedRooms));
        SetNumber(s.cells(row, 8), repeatedRevenue);
        WriteNoteRow(s, ++row, 10, note);
    }
    // The print area reaches the last line written, which is the note row when that is present.
    setPrintRows(s, row);
}

}  // namespace reports::forecast
