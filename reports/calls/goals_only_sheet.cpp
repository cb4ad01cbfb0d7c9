/*
 * Builds two worksheets from one row walk. SheetKind picks the group layout, whether E to G carry
 * points, how hotels are parted and where the formatting blocks end. Each public writer runs its
 * own set-up, then write(), then adds its own heading captions. write() walks the rows from row 6,
 * marks negatives and writes the group headings and field labels. Rows of one sales person at one
 * hotel share a sheet row, a new person takes the next row, and a new hotel skips one row, which
 * is shaded only for the goals-only kind.
 */
#include "reports/calls/goals_only_sheet.h"

#include "reports/calls/call_sheet_columns.h"
#include "reports/frame/call_codes.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/screen.h"

namespace reports::calls {

namespace {

struct SheetKind {
    const CallGroupLayout& layout;
    bool personPoints;     // E to G hold the run's points
    bool greyBand;         // hotels parted by a grey band (else by an empty row)
    int lastFormattedRow;  // format blocks end here
};

// The goals-only kind uses kTwentyOneGroups and formats down to row 1000; the xBase kind uses
// kEightGroups and stops at 500, matching the ranges of its set-up.
const SheetKind kGoalsOnly{kTwentyOneGroups, true, true, 1000};
const SheetKind kXbase{kEightGroups, false, false, 500};

// Sets one field's column width for groups first to last, both included.
void setColumnWidths(wb::Worksheet& s, const SheetKind& kind, GroupField field, int first, int last, double width) {
    for (int k = first; k <= last; ++k) s.cells(1, kind.layout.column(k, field)).entireColumn().setColumnWidth(width);
}

// Applies the percent format to each group's pen column from row 6 to the kind's last formatted
// row.
void formatPenColumns(wb::Worksheet& s, const SheetKind& kind, int groups) {
    for (int k = 1; k <= groups; ++k)
        columnCells(s, kind.layout.column(k, GroupField::PenPercent), 6, kind.lastFormattedRow)
            .setNumberFormat(numfmt::kPercentOneDecimal);
}

// A hotel, B spacer, C sales id, D name.
void setNameColumnWidths(wb::Worksheet& s, double nameWidth) {
    SetColumnWidth(s, "A1", 22);
    SetColumnWidth(s, "B1", 2);
    SetColumnWidth(s, "C1", 3);
    SetColumnWidth(s, "D1", nameWidth);
}

void setUpGoalsOnly(wb::Worksheet& s, const CallStatsOptions& o) {
    writeTitle(s, "Sales Call Stat Report 4", 10);
    s.range("A2", "CM4000").entireRow().setRowHeight(12.75);
    SetText(s.range("A3"), DateRangeHeading(o.from, o.to));
    // The broad width comes first and the name, spacer and pen widths below override it; column J
    // ends at 5.
    s.range("A1", "BD1000").entireColumn().setColumnWidth(4);
    setNameColumnWidths(s, 10);
    // Groups 1 to 10 get spacers 2 wide and groups 11 to 21 get 0.25 dividers; the pen columns
    // split the same way between groups 9 and 10.
    setColumnWidths(s, kGoalsOnly, GroupField::Spacer, 1, 10, 2);
    setColumnWidths(s, kGoalsOnly, GroupField::Spacer, 11, 21, 0.25);
    SetColumnWidth(s, "J1", 5);
    setColumnWidths(s, kGoalsOnly, GroupField::PenPercent, 1, 9, 5);
    setColumnWidths(s, kGoalsOnly, GroupField::PenPercent, 10, 21, 4.57);
    for (const char* c : {"E", "F", "G"})
        s.range(std::string(c) + "6", std::string(c) + "1000").setNumberFormat("#");
    s.range("J6", "J1000").setNumberFormat(numfmt::kPercentOneDecimal);
    formatPenColumns(s, kGoalsOnly, 21);
    if (o.hidePointColumns()) s.range("E1", "G1").entireColumn().setHidden(true);
    s.range("A1", "CM1000").font().setName("Arial");
    SetSize(s.range("A2", "DL1000"), 7);
    s.range("A2", "CM3").setHorizontalAlignment(wb::xl::Center);
    s.range("A5", "CM5").setHorizontalAlignment(wb::xl::Right);
}

// Uses a smaller grid than the goals-only set-up: widths and formats end at row 500 and column AZ,
// and G takes the percent format that J has there.
void setUpXbase(wb::Worksheet& s, const CallStatsOptions& o) {
    s.range("A2", "CM4000").entireRow().setRowHeight(12.75);
    writeTitle(s, "Sales Call Stat Report", 12);
    SetText(s.range("A3"), DateRangeHeading(o.from, o.to));
    s.range("A1", "AM500").entireColumn().setColumnWidth(5);
    setNameColumnWidths(s, 14);
    setColumnWidths(s, kXbase, GroupField::Spacer, 1, 9, 2);
    SetColumnWidth(s, "G1", 6);
    setColumnWidths(s, kXbase, GroupField::PenPercent, 1, 8, 6);
    s.range("G6", "G500").setNumberFormat(numfmt::kPercentOneDecimal);
    formatPenColumns(s, kXbase, 8);
    s.range("A1", "AZ500").font().setName("Arial");
    SetSize(s.range("A2", "AZ500"), 8);
    s.range("A2", "AZ3").setHorizontalAlignment(wb::xl::Center);
    s.range("A5", "AZ5").setHorizontalAlignment(wb::xl::Right);
}

// Writes the rows in their order; returns the last sheet row written.
int walkRows(wb::Worksheet& s, const SheetKind& kind, const std::vector<CallStatRow>& rows, const CallStatsOptions& o,
             const UnitState& unit) {
    // rows.front() needs a non-empty list, and write() calls this only with rows. Seeding from the
    // first row puts that row at row 6.
    int r = 6;
    std::string sid = rows.front().SalesId, hotel = rows.front().HotelCode;
    for (const CallStatRow& row : rows) {
        if (row.SalesId == sid && row.HotelCode == hotel) {
            // same sheet row
        } else if (row.HotelCode != hotel) {
            // A new hotel leaves one separator row before its data. From row 9, for example, the
            // separator is 10 and the hotel starts at 11. Without the grey band the separator
            // stays empty.
            ++r;
            if (kind.greyBand) {
                s.cells(r, 1).entireRow().setRowHeight(8);
                Shade(s.range(s.cells(r, 1), s.cells(r, 46)));
            }
            ++r;
            hotel = row.HotelCode;
            sid = row.SalesId;
        } else {
            ++r;
            sid = row.SalesId;
        }
        // The group index depends on the unit, on whether all call types are counted, and on the
        // screen, besides the row's call type.
        const int k = Calc_Column(unit, o.allCallTypes, row.CallType, screen());
        SetText(s.cells(r, 1), row.HotelName);
        SetText(s.cells(r, 3), row.SalesId);
        SetText(s.cells(r, 4), row.SalesPersonName);
        if (kind.personPoints) {
            SetNumber(s.cells(r, 5), row.PersonPointsEarned);
            SetNumber(s.cells(r, 6), row.PersonGoalPoints);
            SetNumber(s.cells(r, 7), row.PersonPointsVariance);
        }
        writeGroupFigures(s, kind.layout, r, k, row);
        writeRowTotals(s, kind.layout, r);
    }
    return r;
}

// The rows, red negatives, then the headings of the groups and totals.
void write(wb::Worksheet& s, const SheetKind& kind, const std::vector<CallStatRow>& rows, const CallStatsOptions& o,
           const UnitState& unit) {
    if (!rows.empty()) {
        // Negatives are marked in the total variance column, and also in G when the kind shows
        // points, down to the last written row.
        std::vector<int> columns{kind.layout.totalColumn(GroupField::Var)};
        if (kind.personPoints) columns.push_back(7);
        markNegatives(s, walkRows(s, kind, rows, o, unit), columns);
    }
    // Headings follow the rows and are written even when there are none.
    writeGroupHeadings(s, kind.layout, 3, unit.SelectedCallCodes, unit.SelectedCallDescriptions);
    writeFieldLabels(s, 5, kind.layout.totalsColumn);
}

}  // namespace

// Set-up, then rows, then the fixed totals and points captions of rows 3 to 5.
void writeGoalsOnlySheet(wb::Worksheet& s, const std::vector<CallStatRow>& rows, const CallStatsOptions& options,
                         const UnitState& unit) {
    setUpGoalsOnly(s, options);
    write(s, kGoalsOnly, rows, options, unit);
    SetText(s.range("F3"), "TOTALS");
    SetText(s.range("F4"), "POINTS");
    SetText(s.range("I3"), "TOTALS");
    SetText(s.range("I4"), "CALLS");
    SetText(s.range("E5"), "Points");
    SetText(s.range("F5"), "Goal");
    SetText(s.range("G5"), "Var");
}

// Only the F4 caption is added after the shared writing.
void writeXbaseGoalsSheet(wb::Worksheet& s, const std::vector<CallStatRow>& rows, const CallStatsOptions& options,
                          const UnitState& unit) {
    setUpXbase(s, options);
    write(s, kXbase, rows, options, unit);
    SetText(s.range("F4"), "TOTALS");
}

}  // namespace reports::calls
