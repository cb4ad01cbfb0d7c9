// The two key-account sheets: the comparison with last year, one line per
// account, and the production summary, a block per account.

#include "reports/forecast/wow_sheet_layout.h"
#include "reports/forecast/wow_sheets.h"
#include "reports/frame/excel/excel_output.h"

namespace reports::forecast {

namespace {

// Sums of a hotel on the comparison sheet.
struct KeyTotals {
    // Room counts are summed as integers and revenue as doubles, because the total line derives
    // its rates from these sums rather than averaging the accounts' ADRs.
    int64_t rooms = 0, lastRooms = 0;
    double revenue = 0, lastRevenue = 0;
    void add(const KeyAccount& k) {
        rooms += k.thisYear.rooms;
        lastRooms += k.lastYear.rooms;
        revenue += k.thisYear.revenue;
        lastRevenue += k.lastYear.revenue;
    }
};

// Gives 0 unless both figures are positive, so a hotel with no rooms never divides by zero; for
// example, 5000 revenue over 40 rooms gives 125.
double rateOver(double revenue, int64_t rooms) { return rooms > 0 && revenue > 0 ? revenue / double(rooms) : 0.0; }

// Columns 4 to 6 hold this year, 8 to 10 last year and 12 to 14 the variances; columns 7 and 11
// stay empty as the narrow spacers set up by the sheet writer.
void writeAccountLine(wb::Worksheet& s, int r, const KeyAccount& k) {
    SetText(s.cells(r, 1), k.hotelName);
    SetText(s.cells(r, 2), k.accountName);
    SetText(s.cells(r, 3), k.salesId);
    SetNumber(s.cells(r, 4), double(k.thisYear.rooms));
    SetNumber(s.cells(r, 5), k.thisYear.revenue);
    SetNumber(s.cells(r, 6), k.thisYear.adr);
    SetNumber(s.cells(r, 8), double(k.lastYear.rooms));
    SetNumber(s.cells(r, 9), k.lastYear.revenue);
    SetNumber(s.cells(r, 10), k.lastYear.adr);
    // Each variance is this year minus last year; the rooms are subtracted as integers before the
    // conversion.
    SetNumber(s.cells(r, 12), double(k.thisYear.rooms - k.lastYear.rooms));
    SetNumber(s.cells(r, 13), k.thisYear.revenue - k.lastYear.revenue);
    SetNumber(s.cells(r, 14), k.thisYear.adr - k.lastYear.adr);  // the unrounded rates
}

// A hotel's total; the last hotel's line has no variances and rates only over positive figures.
void writeTotalLine(wb::Worksheet& s, int r, const KeyTotals& t, bool last) {
    s.cells(r, 2).setValue("Total");
    SetNumber(s.cells(r, 4), double(t.rooms));
    SetNumber(s.cells(r, 5), t.revenue);
    SetNumber(s.cells(r, 8), double(t.lastRooms));
    SetNumber(s.cells(r, 9), t.lastRevenue);
    // Both rates come from the summed revenue and rooms, not from the accounts' own rates.
    const double rate = rateOver(t.revenue, t.rooms), lastRate = rateOver(t.lastRevenue, t.lastRooms);
    // The closing total puts a single space in column 3, writes each rate only when it is above
    // zero, and leaves the variance columns empty.
    if (last) {
        s.cells(r, 3).setValue(" ");
        if (rate > 0) SetNumber(s.cells(r, 6), rate);
        if (lastRate > 0) SetNumber(s.cells(r, 10), lastRate);
        return;
    }
    // Totals between hotels always write both rates, even 0, and the rate variance is their
    // difference, so 120 against 110 gives 10.
    SetNumber(s.cells(r, 6), rate);
    SetNumber(s.cells(r, 10), lastRate);
    SetNumber(s.cells(r, 12), double(t.rooms - t.lastRooms));
    SetNumber(s.cells(r, 13), t.revenue - t.lastRevenue);
    SetNumber(s.cells(r, 14), rate - lastRate);
}

// The year of the key-account heading lines: the end date's with key accounts, else the start's.
int headingYear(const WowOptions& o) { return o.keyAccounts ? o.to.year() : o.from.year(); }

void borderAround(wb::Range r, int weight) { r.borderAround(wb::xl::Continuous, weight); }

}  // namespace

// Rows must arrive grouped by hotel code, because a total is written whenever the code changes; a
// hotel whose rows are not adjacent gets two totals.
void writeKeyComparisonSheet(wb::Worksheet& s, const std::vector<KeyAccount>& rows, const WowOptions& o) {
    startListSheet(s, "C", "Key Accounts",
                   o.yearToDate ? yearToDateLine(headingYear(o), o.to) : dateRangeLine(o.from, o.to), {30, 30});
    // G and K are narrow gaps between the this-year, last-year and variance blocks.
    for (const char* column : {"G1", "K1"}) s.range(column).entireColumn().setColumnWidth(2);
    s.range("A4", "P5").font().setFontStyle("Bold");
    s.range("I4").setValue("LY");
    s.range("M4").setValue("VAR");
    s.range("A5", "C3000").setHorizontalAlignment(wb::xl::Left);
    s.range("D4", "P5").setHorizontalAlignment(wb::xl::Right);
    setListFonts(s, "K5");
    // Only the revenue columns (E, I, M) get the whole-number format and the ADR columns (F, J, N)
    // the cents format; the rooms columns keep the cell default.
    for (const char* c : {"E", "I", "M"})
        s.range(std::string(c) + "1", std::string(c) + "1500").setNumberFormat(numfmt::kWhole);
    for (const char* c : {"F", "J", "N"})
        s.range(std::string(c) + "1", std::string(c) + "1500").setNumberFormat(numfmt::kDollarCents);
    writeRowTexts(s, 5, 1, {"HOTEL", "ACCOUNT", "SALES ID", "ROOMS", "RM REV", "ADR"});
    writeRowTexts(s, 5, 8, {"ROOMS", "RM REV", "ADR"});
    writeRowTexts(s, 5, 12, {"ROOMS", "RM REV", "ADR"});

    // Starts on the heading row; every write pre-increments, so the first account lands on row 6.
    int row = 5;
    KeyTotals totals;
    // Null only when there are no rows, and then the loop body never dereferences it.
    const std::string* hotel = rows.empty() ? nullptr : &rows.front().hotelCode;
    for (const KeyAccount& k : rows) {
        // On a change of hotel, the previous hotel's total goes on the next row, the sums restart,
        // and one row is skipped; for example, H1's accounts on rows 6 and 7 give a total on row
        // 8, a blank row 9, and H2's first account on row 10.
        if (k.hotelCode != *hotel) {
            writeTotalLine(s, ++row, totals, false);
            totals = {};
            hotel = &k.hotelCode;
            ++row;
        }
        writeAccountLine(s, ++row, k);
        totals.add(k);
    }
    // Moves to the closing total's row; with no rows this is row 6, which still bounds the print
    // area, but no total is written.
    ++row;
    if (!rows.empty()) writeTotalLine(s, row, totals, true);
    setPrintRows(s, row);
}

// Each account takes a five-row block starting at row 7. A shaded hotel heading row is inserted
// only when the code differs from the previous one, so when firstHotel matches the first row, the
// first hotel gets no heading.
void writeKeySummarySheet(wb::Worksheet& s, const std::vector<KeyAccount>& rows, const WowOptions& o,
                          const std::string& propertyName, const std::string& firstHotel) {
    s.range("C1").setValue("Key Accounts");
    s.range("C1").font().setSize(24);
    s.range("C2", "C4").font().setSize(10);
    SetBold(s.range("C1", "C4"));
    SetListMargins(s.pageSetup());
    s.pageSetup().setPrintTitleRows("$1:$5");
    s.pageSetup().setZoom(70);
    s.setWindowZoom(70);
    s.range("B2").setValue("Key Account Production Summary");
    SetText(s.range("B3"), "Property: " + propertyName);
    // The period always starts on 1 January of the end date's year; o.from is not used here.
    SetText(s.range("B4"), dateRangeLine(core::Date::fromYmd(o.to.year(), 1, 1), o.to));
    SetBold(s.range("B2", "B200"));
    SetBold(s.range("A6", "G6"));
    writeRowTexts(s, 6, 1,
                  {"#", "Account Name", "", o.yearToDate ? "YTD Totals" : "Totals", o.yearToDate ? "LY YTD" : "LY",
                   "Variance", "Account Production / Action Plan Comments"});
    s.range("A6", "A200").setHorizontalAlignment(wb::xl::Center);
    s.range("D6", "F6").setHorizontalAlignment(wb::xl::Right);
    s.range("G6", "G200").setHorizontalAlignment(wb::xl::Center);
    // Each of the seven heading cells gets its own thick border.
    for (int c = 1; c <= 7; ++c) borderAround(s.cells(6, c), wb::xl::Thick);
    const double widths[] = {6, 38, 25, 15, 15, 15, 54};
    for (int c = 0; c < 7; ++c) s.cells(1, c + 1).entireColumn().setColumnWidth(widths[c]);

    int r = 7;
    std::string hotel = firstHotel;
    for (const KeyAccount& k : rows) {
        if (k.hotelCode != hotel) {
            Shade(s.range("A" + std::to_string(r), "J" + std::to_string(r)));
            wb::Range name = s.cells(r, 1);
            SetText(name, k.hotelName);
            SetBold(name);
            name.font().setSize(14);
            name.setHorizontalAlignment(wb::xl::Left);
            ++r;
            hotel = k.hotelCode;
        }
        SetText(s.cells(r, 1), std::to_string(k.rowNo));
        SetText(s.cells(r, 2), k.accountName);
        // An account without a modified date shows the date of serial 0.
        SetText(s.cells(r, 3), "Created On: " + core::shortDate(k.modified ? k.modified : core::Date::fromSerial(0)));
        SetText(s.cells(r, 7), k.notes);
        struct Line {
            const char* label;
            double thisYear, lastYear, variance;
            const char* format;
        };
        // Room Nights has no format, so its cells keep the default.
        const Line lines[] = {
            {"Room Nights", double(k.thisYear.rooms), double(k.lastYear.rooms), double(k.varRooms), nullptr},
            {"Room Revenue", k.thisYear.revenue, k.lastYear.revenue, k.varRevenue, numfmt::kDollars},
            {"Average Daily Rate", k.thisYear.adr, k.lastYear.adr, k.varAdr, numfmt::kDollarCents},
            {"Room Night % Contribution", k.thisYear.share, k.lastYear.share, k.varShare, numfmt::kPercentOneDecimal},
        };
        for (int i = 0; i < 4; ++i) {
            // The four lines fill rows r+1 to r+4, under the row holding the number and the notes.
            const int line = r + 1 + i;
            s.cells(line, 3).setValue(lines[i].label);
            SetNumber(s.cells(line, 4), lines[i].thisYear);
            SetNumber(s.cells(line, 5), lines[i].lastYear);
            SetNumber(s.cells(line, 6), lines[i].variance);
            if (lines[i].format) s.range(s.cells(line, 4), s.cells(line, 6)).setNumberFormat(lines[i].format);
        }
        s.cells(r, 2).setVerticalAlignment(wb::xl::Top);
        s.cells(r, 7).setVerticalAlignment(wb::xl::Top);
        // The name and the notes are merged down over all five rows of the block.
        s.range(s.cells(r, 2), s.cells(r + 4, 2)).setMergeCells(true);
        wb::Range notes = s.range(s.cells(r, 7), s.cells(r + 4, 7));
        notes.setMergeCells(true);
        notes.setWrapText(true);
        // A thin border goes around the whole block from column A to G, then medium borders go on
        // the merged notes.
        borderAround(s.range(s.cells(r, 1), s.cells(r + 4, 7)), wb::xl::Thin);
        notes.borders().setWeight(wb::xl::Medium);
        // The next block starts five rows down, so the first uses rows 7 to 11 and the second
        // starts at 12.
        r += 5;
    }
}

}  // namespace reports::forecast
