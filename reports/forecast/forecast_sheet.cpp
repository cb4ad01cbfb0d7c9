#include "reports/forecast/forecast_sheet.h"

#include <functional>

#include "reports/frame/excel/excel_output.h"

namespace reports::forecast {

namespace {

constexpr int kFirstRow = 7;
constexpr const char* kSummaryTitle = "DERO Forecast Summary";
constexpr const char* kDetailsTitle = "DERO Forecast Details";

// What differs between the two headings.
struct Heading {
    const char* boldTitleRows;  // "G2" .. this cell
    std::vector<double> widths;  // columns A, B, ...
    int printZoom;               // 0: as the workbook has it
};

const Heading kSummaryHeading{"N5", {14, 25, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12}, 0};
const Heading kDetailsHeading{
    "Z5", {14, 25, 12, 8, 8, 10, 10, 9, 9, 9, 10, 0.5, 9, 9, 9, 10, 0.5, 9, 9, 9, 10, 0.5}, 90};

void writeHeading(wb::Worksheet& s, const Heading& h, bool details) {
    s.range("E2").font().setSize(12);
    s.range("G2").font().setSize(12);
    s.range("E3", "E5").font().setSize(10);
    SetBold(s.range("E2", "E5"));
    SetBold(s.range("G2", h.boldTitleRows));
    SetBold(s.range("A5", "BD6"));
    SetListMargins(s.pageSetup());
    s.pageSetup().setPrintTitleRows("$1:$6");
    if (h.printZoom) s.pageSetup().setZoom(h.printZoom);
    if (details) {
        s.range("H7").select();
        s.freezePanesAtSelection();
        s.range("A2").font().setSize(10);
        SetText(s.range("A2"), RunDateHeading());
        s.range("A2").setHorizontalAlignment(wb::xl::Left);
    }
    s.range("A1", "BD500").entireColumn().setColumnWidth(5);
    for (size_t c = 0; c < h.widths.size(); ++c) s.cells(1, static_cast<int>(c) + 1).entireColumn().setColumnWidth(h.widths[c]);
    s.range("A1", "BD1000").font().setName("Arial");
    s.range("A4", "BD1000").font().setSize(8);
    s.range("A2", "BD5").setHorizontalAlignment(wb::xl::Center);
    s.range("A6", "BD6").setHorizontalAlignment(wb::xl::Right);
    s.range("A6", "A1000").setHorizontalAlignment(wb::xl::Left);
    s.range("A6", "A1000").setNumberFormat(numfmt::kDateTime);
}

void writeSummaryFormats(wb::Worksheet& s) {
    const std::pair<const char*, const char*> formats[] = {
        {"E5", numfmt::kDollarCents},      {"I5", numfmt::kDollarCents},      {"D6", numfmt::kWholeRedParens},
        {"F6", numfmt::kDollarsRedParens}, {"G6", numfmt::kDollarsRedParens}, {"H6", numfmt::kDollarsRedParens},
        {"I6", numfmt::kDollarsRedParens}, {"J6", numfmt::kDollarsRedParens}, {"K6", numfmt::kPercentRedParens},
        {"L6", numfmt::kDollarsRedParens}, {"M6", numfmt::kDollarsRedParens}, {"N6", numfmt::kPercentRedParens}};
    for (const auto& [from, format] : formats) {
        const std::string to = std::string(1, from[0]) + "1000";
        s.range(from, to).setNumberFormat(format);
    }
}

// Rows 4 to 6 end aligned alike in both layouts.
void alignHeaderRows(wb::Worksheet& s) {
    s.range("A6", "F6").setHorizontalAlignment(wb::xl::Left);
    s.range("G4", "BD4").setHorizontalAlignment(wb::xl::Right);
    s.range("G5", "BD5").setHorizontalAlignment(wb::xl::Right);
    s.range("G6", "BD6").setHorizontalAlignment(wb::xl::Right);
    s.range("E5").setHorizontalAlignment(wb::xl::Center);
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

void writeSummary(wb::Worksheet& s, const ForecastRows& rows) {
    writeHeading(s, kSummaryHeading, false);
    writeSummaryFormats(s);
    // Every hotel gets its own line, also one named like the hotel before it.
    int r = kFirstRow;
    for (const ForecastRow& h : rows) writeSummaryLine(s, r++, h);
    alignHeaderRows(s);
    writeTexts(s, 6, 1,
               {"Last Updated", "Property", "Owner", "RSS", "Revman", "AVP/AD", "To Budget", "Revenue", "Revenue",
                "Revenue", "% OTB", "Month", "Month", "Stay"});
    const std::pair<const char*, const char*> upper[] = {{"G5", "Variance"}, {"H5", "Budgeted"}, {"I5", "Forecasted"},
                                                         {"J5", "Books"},    {"L5", "Next"},     {"M5", "Next"},
                                                         {"N5", "Extended"}, {"G4", "Forecast"}, {"J4", "On The"},
                                                         {"M4", "Next,"}};
    for (const auto& [cell, text] : upper) s.range(cell).setValue(text);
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

void writeDetails(wb::Worksheet& s, const ForecastRows& rows, const ForecastMonths& months) {
    writeHeading(s, kDetailsHeading, true);
    int r = kFirstRow;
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
    alignHeaderRows(s);
    writeTexts(s, 6, 1, {"Last Updated", "Property", "Owner", "RSS", "Revman", "AVP/AD", "", "Rooms", "OCC %", "ADR",
                         "Revenue", " ", "Rooms", "OCC %", "ADR", "Revenue", " ", "Rooms", "OCC %", "ADR", "Revenue",
                         " "});
    for (const char* column : {"L", "Q", "V"}) Shade(s.range(std::string(column) + "6", std::string(column) + "1000"));
    const char* nameCells[] = {"J4", "O4", "T4"};
    for (int k = 0; k < 3; ++k) s.range(nameCells[k]).setValue(months.monthName(k));
}

}  // namespace

void writeForecastSheet(wb::Worksheet& s, const ForecastRows& rows, const ForecastMonths& months,
                        const ForecastOptions& o) {
    if (o.details) s.range("G2").setValue(kDetailsTitle);
    if (o.summary) s.range("E2").setValue(kSummaryTitle);
    if (o.summary) writeSummary(s, rows);
    if (o.details) writeDetails(s, rows, months);
}

}  // namespace reports::forecast
