#include "reports/forecast/forecast_sheet.h"

#include <algorithm>
#include <functional>
#include <tuple>

#include "reports/frame/excel/excel_output.h"

namespace reports::forecast {

namespace {

constexpr int kFirstRow = 7;
constexpr const char* kSummaryTitle = "DERO Forecast Summary";
constexpr const char* kDetailsTitle = "DERO Forecast Details";

// Where a layout stands on the sheet: its rows are those of a sheet of its
// own moved down by `offset`; its formats reach row `end`.
struct Block {
    int offset = 0;
    int end = 1000;
    std::string at(const char* column, int row) const { return column + std::to_string(row + offset); }
    std::string down(const char* column) const { return column + std::to_string(end); }
    int row(int r) const { return r + offset; }
};

// What differs between the two headings.
struct Heading {
    const char* boldTitleColumn;  // G2 .. this column's row 5
    std::vector<double> widths;  // columns A, B, ...
    int printZoom;               // 0: as the workbook has it
};

const Heading kSummaryHeading{"N", {14, 25, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12}, 0};
const Heading kDetailsHeading{
    "Z", {14, 25, 12, 8, 8, 10, 10, 9, 9, 9, 10, 0.5, 9, 9, 9, 10, 0.5, 9, 9, 9, 10, 0.5}, 90};

// Column widths hold for the whole sheet: with both layouts each column takes
// the wider of the two, so the cells of both stay readable.
std::vector<double> columnWidths(const ForecastOptions& o) {
    if (!(o.summary && o.details)) return (o.details ? kDetailsHeading : kSummaryHeading).widths;
    std::vector<double> w = kDetailsHeading.widths;
    for (size_t c = 0; c < kSummaryHeading.widths.size(); ++c) w[c] = std::max(w[c], kSummaryHeading.widths[c]);
    return w;
}

void writeHeading(wb::Worksheet& s, const Block& b, const Heading& h, const std::vector<double>& widths,
                  bool details) {
    s.range(b.at("E", 2)).font().setSize(12);
    s.range(b.at("G", 2)).font().setSize(12);
    s.range(b.at("E", 3), b.at("E", 5)).font().setSize(10);
    SetBold(s.range(b.at("E", 2), b.at("E", 5)));
    SetBold(s.range(b.at("G", 2), b.at(h.boldTitleColumn, 5)));
    SetBold(s.range(b.at("A", 5), b.at("BD", 6)));
    SetListMargins(s.pageSetup());
    s.pageSetup().setPrintTitleRows("$1:$6");
    if (h.printZoom) s.pageSetup().setZoom(h.printZoom);
    if (details) {
        // The panes keep the sheet's first heading in view.
        s.range("H7").select();
        s.freezePanesAtSelection();
        s.range(b.at("A", 2)).font().setSize(10);
        SetText(s.range(b.at("A", 2)), RunDateHeading());
        s.range(b.at("A", 2)).setHorizontalAlignment(wb::xl::Left);
    }
    s.range("A1", "BD500").entireColumn().setColumnWidth(5);
    for (size_t c = 0; c < widths.size(); ++c) s.cells(1, static_cast<int>(c) + 1).entireColumn().setColumnWidth(widths[c]);
    s.range(b.at("A", 1), b.down("BD")).font().setName("Arial");
    s.range(b.at("A", 4), b.down("BD")).font().setSize(8);
    s.range(b.at("A", 2), b.at("BD", 5)).setHorizontalAlignment(wb::xl::Center);
    s.range(b.at("A", 6), b.at("BD", 6)).setHorizontalAlignment(wb::xl::Right);
    s.range(b.at("A", 6), b.down("A")).setHorizontalAlignment(wb::xl::Left);
    s.range(b.at("A", 6), b.down("A")).setNumberFormat(numfmt::kDateTime);
}

void writeSummaryFormats(wb::Worksheet& s, const Block& b) {
    const std::tuple<const char*, int, const char*> formats[] = {
        {"E", 5, numfmt::kDollarCents},      {"I", 5, numfmt::kDollarCents},      {"D", 6, numfmt::kWholeRedParens},
        {"F", 6, numfmt::kDollarsRedParens}, {"G", 6, numfmt::kDollarsRedParens}, {"H", 6, numfmt::kDollarsRedParens},
        {"I", 6, numfmt::kDollarsRedParens}, {"J", 6, numfmt::kDollarsRedParens}, {"K", 6, numfmt::kPercentRedParens},
        {"L", 6, numfmt::kDollarsRedParens}, {"M", 6, numfmt::kDollarsRedParens}, {"N", 6, numfmt::kPercentRedParens}};
    for (const auto& [column, from, format] : formats) s.range(b.at(column, from), b.down(column)).setNumberFormat(format);
}

// Rows 4 to 6 end aligned alike in both layouts.
void alignHeaderRows(wb::Worksheet& s, const Block& b) {
    s.range(b.at("A", 6), b.at("F", 6)).setHorizontalAlignment(wb::xl::Left);
    for (int r = 4; r <= 6; ++r) s.range(b.at("G", r), b.at("BD", r)).setHorizontalAlignment(wb::xl::Right);
    s.range(b.at("E", 5)).setHorizontalAlignment(wb::xl::Center);
}

void writeTexts(wb::Worksheet& s, int row, int firstColumn, std::initializer_list<const char*> texts) {
    int c = firstColumn;
    for (const char* t : texts) s.cells(row, c++).setValue(t);
}

// Columns A to F of a hotel: last updated (a date and time, or an empty text), name, the four people.
void writeHotelColumns(wb::Worksheet& s, int r, const ForecastRow& h) {
    if (h.lastUpdated) SetNumber(s.cells(r, 1), h.lastUpdated->serial());
    else SetText(s.cells(r, 1), "");
    SetText(s.cells(r, 2), h.name);
    for (int i = 0; i < 4; ++i) SetText(s.cells(r, 3 + i), h.people[static_cast<size_t>(i)]);
}

bool quotientDefined(double a, double b) { return a > 0 && b > 0; }

void writeSummaryLine(wb::Worksheet& s, int r, const ForecastRow& h) {
    const MonthFigures& m1 = h.months[0];
    writeHotelColumns(s, r, h);
    SetNumber(s.cells(r, 7), static_cast<double>(m1.forecastRevenue - m1.budgetRevenue));
    SetNumber(s.cells(r, 8), static_cast<double>(m1.budgetRevenue));
    SetNumber(s.cells(r, 9), static_cast<double>(m1.forecastRevenue));
    SetNumber(s.cells(r, 10), static_cast<double>(m1.otbRevenue));
    if (quotientDefined(static_cast<double>(m1.otbRevenue), static_cast<double>(m1.budgetRevenue)))
        SetNumber(s.cells(r, 11), static_cast<double>(m1.otbRevenue) / static_cast<double>(m1.budgetRevenue));
    SetNumber(s.cells(r, 12), static_cast<double>(h.months[1].otbRevenue));
    SetNumber(s.cells(r, 13), static_cast<double>(h.months[2].otbRevenue));
    // The extended-stay share is defined only over a positive total of the three stay figures.
    const int64_t extended = h.midTerm + h.longTerm, all = h.shortTerm + extended;
    SetNumber(s.cells(r, 14),
              extended > 0 && all > 0 ? static_cast<double>(extended) / static_cast<double>(all) : 0.0);
}

void writeSummary(wb::Worksheet& s, const Block& b, const std::vector<double>& widths, const ForecastRows& rows) {
    writeHeading(s, b, kSummaryHeading, widths, false);
    writeSummaryFormats(s, b);
    // Every hotel gets its own line, also one named like the hotel before it.
    int r = b.row(kFirstRow);
    for (const ForecastRow& h : rows) writeSummaryLine(s, r++, h);
    alignHeaderRows(s, b);
    writeTexts(s, b.row(6), 1,
               {"Last Updated", "Property", "Owner", "RSS", "Revman", "AVP/AD", "To Budget", "Revenue", "Revenue",
                "Revenue", "% OTB", "Month", "Month", "Stay"});
    const std::tuple<const char*, int, const char*> upper[] = {
        {"G", 5, "Variance"}, {"H", 5, "Budgeted"}, {"I", 5, "Forecasted"}, {"J", 5, "Books"},
        {"L", 5, "Next"},     {"M", 5, "Next"},     {"N", 5, "Extended"},   {"G", 4, "Forecast"},
        {"J", 4, "On The"},   {"M", 4, "Next,"}};
    for (const auto& [column, row, text] : upper) s.range(b.at(column, row)).setValue(text);
}

// --- details

// One of the three figure sets of a month.
struct Figures {
    double rooms, adr, revenue;
};
using Source = Figures (*)(const MonthFigures&);

Figures forecastOf(const MonthFigures& m) {
    return {double(m.forecastRooms), m.forecastAdr, double(m.forecastRevenue)};
}
Figures otbOf(const MonthFigures& m) { return {double(m.otbRooms), m.otbAdr, double(m.otbRevenue)}; }
Figures budgetOf(const MonthFigures& m) {
    return {double(m.budgetRooms), m.budgetAdr, double(m.budgetRevenue)};
}

// A line is the figures of a source, or the ratio of two sources.
struct DetailLine {
    const char* label;
    Source figures;
    Source divisor;  // null for a line of figures
};

const DetailLine kDetailLines[] = {
    {"Forecast", forecastOf, nullptr},    {"OTB", otbOf, nullptr},
    {"OTB %", otbOf, forecastOf},         {"Budget", budgetOf, nullptr},
    {"Fore-Bud %", forecastOf, budgetOf}, {"OTB-Bud %", otbOf, budgetOf},
};

void setQuotient(wb::Range cell, double a, double b) {
    if (quotientDefined(a, b)) SetNumber(cell, a / b);
}

// The four cells of a month on one line: rooms, occupancy, ADR, revenue.
void writeMonthCells(wb::Worksheet& s, int r, int c, const DetailLine& line, const MonthFigures& m) {
    const Figures f = line.figures(m);
    wb::Range rooms = s.cells(r, c), occupancy = s.cells(r, c + 1), adr = s.cells(r, c + 2),
              revenue = s.cells(r, c + 3);
    if (!line.divisor) {
        SetNumber(rooms, f.rooms);
        // Occupancy of every line is over the forecast's available rooms.
        setQuotient(occupancy, f.rooms, double(m.availableRooms));
        SetNumber(adr, f.adr);
        SetNumber(revenue, f.revenue);
        rooms.setNumberFormat(numfmt::kWholeRedParens);
        occupancy.setNumberFormat(numfmt::kPercentRedParens);
        adr.setNumberFormat(numfmt::kDollarCents);
        revenue.setNumberFormat(numfmt::kDollarsRedParens);
        return;
    }
    const Figures d = line.divisor(m);
    setQuotient(rooms, f.rooms, d.rooms);
    setQuotient(adr, f.adr, d.adr);
    setQuotient(revenue, f.revenue, d.revenue);
    for (wb::Range* cell : {&rooms, &adr, &revenue}) cell->setNumberFormat(numfmt::kPercentRedParens);
}

// First month's rooms column H, then M and R: four columns and a separator each.
int monthColumn(int k) { return 8 + 5 * k; }

void writeDetails(wb::Worksheet& s, const Block& b, const std::vector<double>& widths, const ForecastRows& rows,
                  const ForecastMonths& months) {
    writeHeading(s, b, kDetailsHeading, widths, true);
    int r = b.row(kFirstRow);
    const std::string* previous = rows.empty() ? nullptr : &rows.front().name;
    for (const ForecastRow& h : rows) {
        if (h.name != *previous) ++r;  // a blank line between hotels of other names
        previous = &h.name;
        writeHotelColumns(s, r, h);
        for (const DetailLine& line : kDetailLines) {
            SetText(s.cells(r, 7), line.label);
            SetBold(s.cells(r, 7));
            for (int k = 0; k < 3; ++k) writeMonthCells(s, r, monthColumn(k), line, h.months[static_cast<size_t>(k)]);
            ++r;
        }
    }
    alignHeaderRows(s, b);
    writeTexts(s, b.row(6), 1, {"Last Updated", "Property", "Owner", "RSS", "Revman", "AVP/AD", "", "Rooms", "OCC %", "ADR",
                         "Revenue", " ", "Rooms", "OCC %", "ADR", "Revenue", " ", "Rooms", "OCC %", "ADR", "Revenue",
                         " "});
    for (const char* column : {"L", "Q", "V"}) Shade(s.range(b.at(column, 6), b.down(column)));
    const char* nameColumns[] = {"J", "O", "T"};
    for (int k = 0; k < 3; ++k) s.range(b.at(nameColumns[k], 4)).setValue(months.monthName(k));
}

}  // namespace

void writeForecastSheet(wb::Worksheet& s, const ForecastRows& rows, const ForecastMonths& months,
                        const ForecastOptions& o) {
    const std::vector<double> widths = columnWidths(o);
    Block summary, details;
    if (o.summary && o.details) {
        // The details follow the summary's last line with one empty row, their
        // title row two rows below it; the summary's formats stop above them.
        const int lastLine = kFirstRow + static_cast<int>(rows.size()) - 1;
        details.offset = lastLine;
        details.end += details.offset;
        summary.end = lastLine;
    }
    if (o.summary) {
        s.range(summary.at("E", 2)).setValue(kSummaryTitle);
        writeSummary(s, summary, widths, rows);
    }
    if (o.details) {
        s.range(details.at("G", 2)).setValue(kDetailsTitle);
        writeDetails(s, details, widths, rows, months);
    }
}

}  // namespace reports::forecast
