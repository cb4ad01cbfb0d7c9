/*
 * Lays out and fills the sales call statistics worksheet. setUpSheet fixes widths, number formats,
 * shading and fonts for the layout kTwentyOneGroups. RowWalk then writes the rows from row 6
 * downward in their given order, keeping the current sales id, hotel and region between rows. A
 * new sales person takes a new row, a new hotel in the same region gets a thin shaded row first,
 * and a new region at a hotel change gets a full header block. writeHeadings fills rows 3 to 5
 * last, and the last written row bounds the marking of negatives.
 */
#include "reports/calls/call_stats_sheet.h"

#include <unordered_map>

#include "reports/calls/call_sheet_columns.h"
#include "reports/frame/call_codes.h"
#include "reports/frame/excel/excel_output.h"

namespace reports::calls {

namespace {

// Every column position of a group field comes from this layout, and its totalledGroups bounds the
// per-group width, format and shading loops below.
constexpr const CallGroupLayout& kLayout = kTwentyOneGroups;
// Number formats and shading of the group columns stop at this row, so data rows below it are not
// covered by them.
constexpr int kLastFormattedRow = 1000;
// The header block's band spans one column more than the thin band that parts hotels of one
// region.
constexpr int kBandColumns = 52;  // A to AZ
constexpr int kHotelBandColumns = 51;  // A to AY

// Cells of rows top to bottom from firstColumn to lastColumn, both ends included; for example
// rowSpan(s, 9, 9, 51) is A9:AY9.
wb::Range rowSpan(wb::Worksheet& s, int top, int bottom, int lastColumn, int firstColumn = 1) {
    return s.range(s.cells(top, firstColumn), s.cells(bottom, lastColumn));
}

void setUpSheet(wb::Worksheet& s, const CallStatsOptions& o) {
    writeTitle(s, "Sales Call Stat Report", 10);
    s.range("A2", "CM4000").entireRow().setRowHeight(12.75);
    ApplyPageLayout(s, {.paperSize = wb::xl::PaperLegal});
    SetText(s.range("A3"), DateRangeHeading(o.from, o.to));

    // Broad widths come first and later calls override them, so order matters: column J gets 4
    // here, then 2.57 from the H to DL call, and finally 4.57 below.
    s.range("A1", "BX1").entireColumn().setColumnWidth(4);
    SetColumnWidth(s, "A1", 14);
    SetColumnWidth(s, "B1", 2);
    s.range("H1", "DL1").entireColumn().setColumnWidth(2.57);
    SetColumnWidth(s, "C1", 2.57);
    SetColumnWidth(s, "D1", 10);
    // This runs after the broad width calls so that the thin divider width stands.
    for (int k = 1; k <= kLayout.totalledGroups; ++k)
        s.cells(1, kLayout.column(k, GroupField::Spacer)).entireColumn().setColumnWidth(0.25);
    SetColumnWidth(s, "J1", 4.57);
    for (int k = 1; k <= kLayout.totalledGroups; ++k)
        s.cells(1, kLayout.column(k, GroupField::PenPercent)).entireColumn().setColumnWidth(4.57);

    // Points, goal and variance in E to G show as whole numbers from the first data row on.
    for (const char* c : {"E", "F", "G"})
        s.range(std::string(c) + "6", std::string(c) + "1000").setNumberFormat("#");
    s.range("J6", "J1000").setNumberFormat(numfmt::kPercentOneDecimal);
    for (int k = 1; k <= kLayout.totalledGroups; ++k)
        columnCells(s, kLayout.column(k, GroupField::PenPercent), 6, kLastFormattedRow)
            .setNumberFormat(numfmt::kPercentOneDecimal);
    for (int k = 1; k <= kLayout.totalledGroups; ++k)
        Shade(columnCells(s, kLayout.column(k, GroupField::Spacer), 5, kLastFormattedRow));
    if (o.hidePointColumns()) s.range("E1", "G1").entireColumn().setHidden(true);

    s.range("A1", "CM1000").font().setName("Arial");
    // Body text is size 6. The title and date cells A2:B3 are set back to 10 afterwards, so that
    // call must stay after this one.
    SetSize(s.range("A2", "DL1000"), 6);
    s.range("B2", "CM3").setHorizontalAlignment(wb::xl::Center);
    s.range("A5", "CM5").setHorizontalAlignment(wb::xl::Right);
    SetSize(s.range("A2", "B3"), 10);
}

// Rows of one sales person at one hotel share a sheet row, and each call type fills its own column
// group on it.
class RowWalk {
public:
    // groups_ counts the unit's selected call codes. Person totals are keyed by hotel code and
    // sales id joined by a NUL, so hotel "AB" with id "C" and hotel "A" with id "BC" stay apart.
    RowWalk(wb::Worksheet& s, const CallStatsResult& result, const CallStatsOptions& o, const UnitState& unit)
        : s_(s), o_(o), unit_(unit), groups_(static_cast<int>(unit.SelectedCallCodes.size())) {
        for (const PersonCallTotal& t : result.personTotals)
            allCalls_[t.HotelCode + '\0' + t.SalesId] = t.AllCalls;  // the last entry wins
    }

    // Returns the last sheet row written.
    int walk(const std::vector<CallStatRow>& rows) {
        // Data starts under the headings of rows 3 to 5. rows.front() needs a non-empty list,
        // which writeCallStatsSheet checks before walking.
        int r = 6;
        // Seeding from the first row makes that row take the first branch, so it is written at row
        // 6 with no separator before it.
        std::string sid = rows.front().SalesId, hotel = rows.front().HotelCode, region = rows.front().Region;
        for (const CallStatRow& row : rows) {
            if (row.SalesId == sid && row.HotelCode == hotel) {
                // another call type of the same sales person
            } else if (row.HotelCode == hotel) {
                // A new sales person at the same hotel moves to the next row, which zeroFillGroups
                // prepares before the figures are written.
                zeroFillGroups(s_, kLayout, ++r, groups_);
                sid = row.SalesId;
            } else {
                // A hotel change in the same region gets a 5-high shaded row across A to AY. From
                // row 12, for example, the band is row 13 and the new hotel starts at 14.
                if (row.Region == region) {
                    ++r;
                    s_.cells(r, 1).entireRow().setRowHeight(5);
                    Shade(rowSpan(s_, r, r, kHotelBandColumns));
                    ++r;
                } else {
                    // A region change is noticed only together with a hotel change, and then the
                    // headings are repeated.
                    r = headerBlock(r);
                }
                hotel = row.HotelCode;
                region = row.Region;
                zeroFillGroups(s_, kLayout, r, groups_);
                sid = row.SalesId;
            }
            // Every row is written, even one that shares the previous sheet row; only its call
            // type's group differs, and the row totals are written again each time.
            writeRow(row, r);
        }
        return r;
    }

private:
    // A grey band, then the group headings again; returns the row below them.
    int headerBlock(int r) {
        // From r = 20: row 22 is shaded, rows 23 to 26 lose their fill colour, the headings start
        // at row 24, the field labels sit on row 26, and 27 is returned as the next data row.
        Shade(rowSpan(s_, r + 2, r + 2, kBandColumns));
        rowSpan(s_, r + 3, r + 6, kBandColumns).interior().setColorIndex(0);
        r += 7;
        writeGroupHeadings(s_, kLayout, r - 3, unit_.SelectedCallCodes, unit_.SelectedCallDescriptions);
        // The field label row is right-aligned from column E on, only when some call type is
        // selected.
        if (groups_ > 0) rowSpan(s_, r - 1, r - 1, kBandColumns, 5).setHorizontalAlignment(wb::xl::Right);
        writeFieldLabels(s_, r - 1, kLayout.totalsColumn);
        SetText(s_.cells(r - 3, 6), "TOTAL");
        // This caption says CALLS only when points are left out and all calls are totalled; the
        // top heading checks withoutPoints alone.
        SetText(s_.cells(r - 2, 6), o_.withoutPoints && o_.totalAllCalls ? "CALLS" : "POINTS");
        SetText(s_.cells(r - 3, 9), "TOTAL");
        SetText(s_.cells(r - 2, 9), "CALLS w/GOALS");
        s_.cells(r - 3, 9).setHorizontalAlignment(wb::xl::Center);
        s_.cells(r - 2, 9).setHorizontalAlignment(wb::xl::Center);
        SetBold(rowSpan(s_, r - 3, r - 2, kBandColumns));
        return r;
    }

    // Without points, column F gets the pair's count of all calls and stays empty when the person
    // totals lack the pair; otherwise E to G get earned, goal and variance points. Calc_Column2
    // picks the group of the row's call type.
    void writeRow(const CallStatRow& row, int r) {
        SetText(s_.cells(r, 1), row.HotelName);
        SetText(s_.cells(r, 3), row.SalesId);
        SetText(s_.cells(r, 4), row.SalesPersonName);
        if (o_.withoutPoints) {
            auto it = allCalls_.find(row.HotelCode + '\0' + row.SalesId);
            if (it != allCalls_.end()) SetNumber(s_.cells(r, 6), static_cast<double>(it->second));
        } else {
            SetNumber(s_.cells(r, 5), row.PersonPointsEarned);
            SetNumber(s_.cells(r, 6), row.PersonGoalPoints);
            SetNumber(s_.cells(r, 7), row.PersonPointsVariance);
        }
        writeGroupFigures(s_, kLayout, r, Calc_Column2(unit_, row.CallType), row);
        writeRowTotals(s_, kLayout, r);
    }

    wb::Worksheet& s_;
    const CallStatsOptions& o_;
    const UnitState& unit_;
    int groups_;
    std::unordered_map<std::string, int64_t> allCalls_;
};

// Group headings go on rows 3 and 4 and field labels on row 5, just above the first data row. Bold
// is applied only when some call code is selected.
void writeHeadings(wb::Worksheet& s, const CallStatsOptions& o, const UnitState& unit) {
    writeGroupHeadings(s, kLayout, 3, unit.SelectedCallCodes, unit.SelectedCallDescriptions);
    if (!unit.SelectedCallCodes.empty()) SetBold(s.range("A3", "DK4"));
    SetText(s.range("F3"), "TOTALS");
    SetText(s.range("F4"), o.withoutPoints ? "CALLS" : "POINTS");
    SetText(s.range("I3"), "TOTAL");
    SetText(s.range("I4"), "CALLS w/GOALS");
    s.range("I4").setHorizontalAlignment(wb::xl::Center);
    if (!o.withoutPoints) {
        SetText(s.range("E5"), "Points");
        SetText(s.range("F5"), "Goal");
        SetText(s.range("G5"), "Var");
    }
    writeFieldLabels(s, 5, kLayout.totalsColumn);
}

}  // namespace

// Set-up comes first, then rows, then headings. With no rows the sheet keeps only its layout and
// headings. Negatives are marked in the total variance column and in G, down to the last written
// row.
void writeCallStatsSheet(wb::Worksheet& s, const CallStatsResult& result, const CallStatsOptions& options,
                         const UnitState& unit) {
    setUpSheet(s, options);
    if (!result.rows.empty()) {
        RowWalk walk(s, result, options, unit);
        markNegatives(s, walk.walk(result.rows), {kLayout.totalColumn(GroupField::Var), 7});
    }
    writeHeadings(s, options, unit);
}

}  // namespace reports::calls
