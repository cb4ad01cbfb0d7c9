/*
 * Lists each selected hotel's room and revenue goals for one year, one line per goal record, and
 * writes them to a worksheet. gatherGoalLines runs ConnectToHotel for each selected code.
 * readHotelGoals reads the folder's production or consumption goal table, naming sales people and
 * segments from MASTPER and MASTSEG. Every line is then completed with totals and ADR. A hotel
 * that is not processed, or has no goal record for the year, still gets one line marked kNoGoals.
 * writeGoalListSheet lays each line out as three figure rows and a spacer, shading the spacer
 * before a new hotel.
 */
#include "reports/annual/goal_lists.h"

#include <stdexcept>
#include <unordered_map>

#include "platform/core/text.h"
#include "platform/xbase/table.h"
#include "reports/annual/annual_totals.h"
#include "reports/annual/sheet_look.h"
#include "reports/frame/connect/dialect.h"
#include "reports/frame/connect/hotel_connection.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/reading/hotel_reads.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/screen.h"

namespace reports::annual {

namespace {

// Months fill places 1..12 of a line's figures and place 13 holds the total. On the sheet, the
// total goes in column D and the months in E..P.
constexpr int kMonths = 12;
constexpr int kTotalCell = 13;
constexpr int kFirstLineRow = 7;
constexpr int kLastColumn = 16;  // P

using Names = std::unordered_map<std::string, std::string>;

void openTable(xbase::Table& t, const std::string& folder, const std::string& file, const char* tag) {
    t.setFolder(folder);
    t.setTableName(file);
    t.setReadOnly(true);
    // The index tag is named before the table opens.
    if (tag) t.setIndexName(tag);
    t.open();
}

// Key -> name of a code table; the first record of a key wins.
Names readNames(const std::string& folder, const char* file, const char* key,
                const std::function<std::string(ds::Dataset&)>& nameOf) {
    xbase::Table t;
    openTable(t, folder, file, nullptr);
    const int at = t.fieldByName(key).index();
    Names names;
    for (t.first(); !t.eof(); t.next()) {
        const std::string k = t.value(at).toString();
        // Records with an empty key are skipped.
        if (!k.empty()) names.emplace(k, nameOf(t));
    }
    return names;
}

// Returns the given unknown text when the key has no name.
std::string lookUp(const Names& names, const std::string& key, const char* unknown) {
    auto it = names.find(key);
    return it == names.end() ? unknown : it->second;
}

// Carries only the hotel's code and name, with kNoGoals in the sales-person place.
GoalLine noGoalsLine(const HotelStep& h) {
    GoalLine l;
    l.hotelCode = h.code;
    l.hotelName = h.name;
    l.salesPerson = kNoGoals;
    return l;
}

void readHotelGoals(UnitState& unit, const HotelStep& h, const GoalListOptions& o, std::vector<GoalLine>& lines) {
    const std::string& folder = unit.HotelDataPath;
    // Both name tables are read again from each hotel's folder, so ids and segments are named by
    // the hotel being read.
    const Names people = readNames(folder, "mastper.dbf", "SALES_ID", [](ds::Dataset& d) {
        return core::trimmed(d["SFIRST"].asString()) + " " + core::trimmed(d["SLAST"].asString());
    });
    const Names segments =
        readNames(folder, "mastseg.dbf", "SEGMENT", [](ds::Dataset& d) { return core::trimmed(d["SEGNAME"].asString()); });
    xbase::Table goals;
    // The production option picks PGoals, otherwise CGoals; records come in DATE index order.
    openTable(goals, folder, o.production ? "PGoals.DBF" : "CGoals.DBF", "DATE");
    std::string filter = "Year = " + XbaseLiteral(std::to_string(o.year));
    if (unit.MultiProperty) filter = XbaseLocCodeFilter(filter, h.code);
    // Runs before the month field indexes are taken from unit.RoomFieldNames and
    // unit.RevenueFieldNames below.
    GoalLoad_Fields(unit);
    goals.setFilter(filter);
    goals.first();
    // A hotel with no record for the year still gets one kNoGoals line.
    if (goals.eof()) {
        lines.push_back(noGoalsLine(h));
        return;
    }
    const int sid = goals.fieldByName("SALES_ID").index(), seg = goals.fieldByName("SEGMENT").index(),
              type = goals.fieldByName("TYPE").index();
    std::array<int, kMonths + 1> roomsAt{}, revenueAt{};
    for (int m = 1; m <= kMonths; ++m) {
        roomsAt[m] = goals.fieldByName(unit.RoomFieldNames[m]).index();
        revenueAt[m] = goals.fieldByName(unit.RevenueFieldNames[m]).index();
    }
    // Each filtered record becomes one line, with no type or segment left out. Only months 1..12
    // are read; the total comes from completeLine.
    for (; !goals.eof(); goals.next()) {
        GoalLine l;
        l.hotelCode = h.code;
        l.hotelName = h.name;
        l.salesId = goals.value(sid).toString();
        l.salesPerson = lookUp(people, l.salesId, "Unknown Salesperson");
        l.segment = goals.value(seg).toString();
        l.segmentName = lookUp(segments, l.segment, "Unknown Segment");
        l.type = goals.value(type).toString();
        for (int m = 1; m <= kMonths; ++m) {
            l.rooms[m] = goals.value(roomsAt[m]).toDouble();
            l.revenue[m] = goals.value(revenueAt[m]).toDouble();
        }
        lines.push_back(std::move(l));
    }
}

void completeLine(GoalLine& l) {
    // The total place is the sum of the twelve months. ADR for every place, the total included,
    // comes from guardedRate of that place's revenue and rooms, so the total ADR rests on the
    // totals, not on the monthly ADRs.
    l.rooms[kTotalCell] = l.revenue[kTotalCell] = 0;
    for (int m = 1; m <= kMonths; ++m) {
        l.rooms[kTotalCell] += l.rooms[m];
        l.revenue[kTotalCell] += l.revenue[m];
    }
    for (int m = 1; m <= kTotalCell; ++m) l.adr[m] = guardedRate(l.revenue[m], l.rooms[m]);
}

// The label goes in column C, the total in D and the months in E..P. A given number format covers
// D..P.
void writeFigures(wb::Worksheet& s, int r, const char* label, const MonthFigures& f, const char* format) {
    SetText(s.cells(r, 3), label);
    SetNumber(s.cells(r, 4), f[kTotalCell]);
    for (int m = 1; m <= kMonths; ++m) SetNumber(s.cells(r, 4 + m), f[m]);
    if (format) s.range(s.cells(r, 4), s.cells(r, kLastColumn)).setNumberFormat(format);
}

}  // namespace

std::vector<GoalLine> gatherGoalLines(UnitState& unit, const GoalListOptions& o,
                                      const std::function<void(const std::string&)>& progress) {
    std::vector<GoalLine> lines;
    Hourglass busy;
    HotelSession session;
    for (const std::string& code : unit.SelectedLocCodes) {
        if (progress) progress(code);
        const HotelStep hotel = ConnectToHotel(unit, session, "PrintGoals", code);
        if (hotel.code.empty()) continue;  // not in the hotel list
        if (!hotel.process) {
            lines.push_back(noGoalsLine(hotel));  // no DAILYRM.DBF in the folder
            continue;
        }
        readingHotel(hotel, "the goals", [&] { readHotelGoals(unit, hotel, o, lines); });
    }
    // Lines are completed only after all hotels are read, no-goals lines included.
    for (GoalLine& l : lines) completeLine(l);
    return lines;
}

void writeGoalListSheet(wb::Worksheet& s, const std::vector<GoalLine>& lines, const GoalListOptions& o) {
    const std::string year = std::to_string(o.year);
    SetText(s.range("A1"), RunDateHeading());
    SetText(s.range("G1"), o.production ? "Production Goal Report" : "Consumption Goal Report");
    SetText(s.range("G2"), "Year: " + year);
    FormatTitleBlock(s);
    auto& page = s.pageSetup();
    page.setOrientation(wb::xl::Landscape);
    SetListMargins(page);
    page.setZoom(90);
    // Rows 1..5 repeat at the top of every printed page.
    page.setPrintTitleRows("$1:$5");
    FormatColumns(s, {"A1:AM2000", 8, 25, 5, 7, "A1:AZ1000", "A4:AZ1000", 8});
    s.range("B4", "B2000").setHorizontalAlignment(wb::xl::Center);
    s.range("C4", "C2000").setHorizontalAlignment(wb::xl::Right);

    SetText(s.cells(6, 1), "Property/Sales Person/Segment");
    SetText(s.cells(6, 2), "Type");
    SetText(s.cells(6, 4), "Totals");
    s.range("D6", "P6").setHorizontalAlignment(wb::xl::Right);
    static const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // A leading quote keeps "Jan-2013" a text.
    for (int m = 1; m <= kMonths; ++m) SetText(s.cells(6, 4 + m), "'" + std::string(kMonthNames[m - 1]) + "-" + year);
    SetBold(s.range("A6", "P6"));

    // Each line takes four rows: rooms, revenue and ADR, then a blank spacer. For example, the
    // first line fills rows 7-9, row 10 is its spacer, and the second line starts at row 11.
    int r = kFirstLineRow;
    for (size_t i = 0; i < lines.size(); ++i) {
        const GoalLine& l = lines[i];
        // When the hotel changes, the previous line's spacer row (r - 1) is shaded across columns
        // A..P as a separator.
        if (i > 0 && lines[i - 1].hotelCode != l.hotelCode) Shade(s.range(s.cells(r - 1, 1), s.cells(r - 1, kLastColumn)));
        SetText(s.cells(r, 1), l.hotelName);
        writeFigures(s, r, "Rooms", l.rooms, nullptr);
        SetText(s.cells(r + 1, 1), l.salesId + "-" + l.salesPerson);
        SetBold(s.cells(r + 1, 1));
        writeFigures(s, r + 1, "Revenue", l.revenue, numfmt::kWholeRedParens);
        SetText(s.cells(r + 2, 1), l.segment + "-" + l.segmentName);
        SetText(s.cells(r + 2, 2), l.type);
        writeFigures(s, r + 2, "ADR", l.adr, numfmt::kCents);
        r += 4;
    }
}

void PrintGoals(TReports& form) {
    GoalListOptions o;
    // No progress callback is passed, so no hotel codes are reported while gathering.
    o.production = form.isTicked("RzRadioButton24");
    o.year = form.value("RzSpinEdit5");
    const std::vector<GoalLine> lines = gatherGoalLines(form.unit(), o);
    ExcelOutput out;
    writeGoalListSheet(out.sheet(), lines, o);
}

}  // namespace reports::annual
