/*
 * Writes the key and national account tables as two worksheets of one new workbook. Rows 1 to 6
 * hold a heading block. Each hotel then gets a shaded name row followed by a five-row block per
 * account. writeKeyAccountWorkbook names and fills the first two sheets, and only after the
 * workbook is released does it beep and show the finished message.
 */
#include "reports/accounts/key_accounts_sheet.h"

#include "reports/accounts/account_sheet.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/screen.h"

namespace reports::accounts {

// The last value is the shade of each hotel's name row.
const KeySheetStyle kKeySheet{"Key Accounts", "Key Account Production Summary", 30};
const KeySheetStyle kNationalSheet{"National Accts", "National Account Production Summary", 15};

namespace {

void writeHeading(wb::Worksheet& s, const KeySheetStyle& style, const std::string& fromText,
                  const std::string& toText) {
    s.range("C1").setValue(style.name);
    SetSize(s.range("C1"), 24);
    SetSize(s.range("C2", "C4"), 10);
    SetBold(s.range("C1", "C4"));
    SetListMargins(s.pageSetup());
    s.pageSetup().setPrintTitleRows("$1:$5");
    s.pageSetup().setZoom(70);
    s.setWindowZoom(70);
    s.range("B2").setValue(style.heading);
    s.range("B4").setValue("Date Range: " + fromText + " - " + toText);
    SetBold(s.range("B2", "B200"));
    SetBold(s.range("A6", "G6"));
    writeTexts(s, 6, {"#", "Account Name", "", "YTD Totals", "LY YTD", "Variance",
                            "Account Production / Action Plan Comments"});
    s.range("A6", "A200").setHorizontalAlignment(wb::xl::Center);
    s.range("D6", "F6").setHorizontalAlignment(wb::xl::Right);
    s.range("G6", "G200").setHorizontalAlignment(wb::xl::Center);
    // Each of the seven heading cells in row 6 gets its own thick border.
    for (int c = 1; c <= 7; ++c) s.cells(6, c).borderAround(wb::xl::Continuous, wb::xl::Thick, wb::xl::Automatic);
    setColumnWidths(s, {{"A", 6}, {"B", 38}, {"C", 25}, {"D", 15}, {"E", 15}, {"F", 15}, {"G", 54}});
}

void writeFigures(wb::Worksheet& s, int row, const char* label, double ytd, double ly, double variance,
                  const char* format) {
    s.cells(row, 3).setValue(label);
    s.cells(row, 4).setValue(ytd);
    s.cells(row, 5).setValue(ly);
    s.cells(row, 6).setValue(variance);
    // A null format, as used for room nights, leaves the cells' format untouched.
    if (format) s.range(s.cells(row, 4), s.cells(row, 6)).setNumberFormat(format);
}

// One account takes rows r to r + 4: the number, name and notes sit in row r, with the four figure
// lines below. The name and notes are merged down all five rows, which is why the caller steps by
// five.
void writeBlock(wb::Worksheet& s, int r, const KeyAccountRow& a) {
    s.cells(r, 1).setValue(std::to_string(a.rowNo));
    s.cells(r, 2).setValue(a.acctName);
    s.cells(r, 7).setValue(a.notes);
    s.cells(r, 2).setVerticalAlignment(wb::xl::Top);
    s.cells(r, 7).setVerticalAlignment(wb::xl::Top);
    writeFigures(s, r + 1, "Room Nights", double(a.ytdRooms), double(a.lyRooms), double(a.varRooms), nullptr);
    writeFigures(s, r + 2, "Room Revenue", a.ytdRevenue, a.lyRevenue, a.varRevenue, numfmt::kDollars);
    writeFigures(s, r + 3, "Average Daily Rate", a.ytdAdr, a.lyAdr, a.varAdr, numfmt::kDollarCents);
    writeFigures(s, r + 4, "Room Night % Contribution", a.ytdShare, a.lyShare, a.varShare,
                 numfmt::kPercentOneDecimal);
    s.range(s.cells(r, 2), s.cells(r + 4, 2)).setMergeCells(true);
    wb::Range notes = s.range(s.cells(r, 7), s.cells(r + 4, 7));
    notes.setMergeCells(true);
    notes.setWrapText(true);
    s.range(s.cells(r, 1), s.cells(r + 4, 7)).borderAround(wb::xl::Continuous, wb::xl::Thin, wb::xl::Automatic);
    notes.borders().setWeight(wb::xl::Medium);
}

}  // namespace

void writeKeyAccountSheet(wb::Worksheet& s, const KeySheetStyle& style, const std::vector<KeyAccountRow>& rows,
                          const std::string& fromText, const std::string& toText) {
    writeHeading(s, style, fromText, toText);
    // Row 7 is the first row below the column heads in row 6.
    int r = 7;
    std::string hotel;
    for (const KeyAccountRow& a : rows) {
        // Rows arrive grouped by hotel, so a change of locCode starts a new hotel, whose name row
        // comes before its first block. For example, two accounts of one hotel fill rows 7 to 17.
        if (a.locCode != hotel) {
            Shade(s.range(s.cells(r, 1), s.cells(r, 10)), style.shade);
            s.cells(r, 1).setValue(a.locName);
            SetBold(s.cells(r, 1));
            SetSize(s.cells(r, 1), 14);
            s.cells(r, 1).setHorizontalAlignment(wb::xl::Left);
            ++r;
            hotel = a.locCode;
        }
        writeBlock(s, r, a);
        r += 5;
    }
}

void writeKeyAccountWorkbook(const KeyAccountTables& tables, const KeyAccountOptions& o, wb::Application& app) {
    {
        ExcelOutput out(app);
        // The first two sheets of the new workbook, whatever their names.
        wb::Sheets sheets = out.workbook().sheets();
        while (sheets.count() < 2) sheets.add(ExcelLcid);
        wb::Worksheet& key = sheets.item(1);
        wb::Worksheet& national = sheets.item(2);
        key.setName(kKeySheet.name);
        // The national sheet is renamed even when it stays empty. Each ticked table's sheet is
        // activated before it is written, so the last one written is left active.
        national.activate(ExcelLcid);
        national.select(ExcelLcid);
        national.setName(kNationalSheet.name);
        if (o.keyAccounts) {
            key.activate(ExcelLcid);
            key.select(ExcelLcid);
            writeKeyAccountSheet(key, kKeySheet, tables.key, tables.fromText, tables.toText);
        }
        if (o.nationalAccounts) {
            national.activate(ExcelLcid);
            national.select(ExcelLcid);
            writeKeyAccountSheet(national, kNationalSheet, tables.national, tables.fromText, tables.toText);
        }
        out.release();  // saved before the run says it is done: a failed save ends it here
    }
    // This is reached only when the scope above ended without an exception.
    screen().beep();
    screen().message("All Finished!");
}

}  // namespace reports::accounts
