#pragma once
// The call-type column groups the call statistics sheets share. Group k
// (k = 1, 2, ...) is the call type at position k of the selected types: five
// columns spacer, Calls, Goal, Pen%, Var. A row's totals stand in four
// columns Calls, Goal, Pen%, Var: the Calls, Goal and Var totals are formulas
// over the first groups, Pen% is their quotient written as a value.

#include <string>
#include <vector>

#include "platform/workbook/worksheet.h"
#include "reports/calls/call_stat_rows.h"

namespace reports::calls {

enum class GroupField { Spacer = 0, Calls = 1, Goal = 2, PenPercent = 3, Var = 4 };

struct CallGroupLayout {
    int spacerOffset;    // the spacer of group k is column 5k + spacerOffset
    int totalsColumn;    // column of the Calls total; Goal, Pen% and Var follow
    int totalledGroups;  // groups 1..this are summed by the totals formulas

    int column(int k, GroupField f) const { return 5 * k + spacerOffset + static_cast<int>(f); }
    int totalColumn(GroupField f) const { return totalsColumn + static_cast<int>(f) - 1; }
};

// Groups from L (spacer) to DL, totals in H to K: the statistics and goals-only sheets.
inline constexpr CallGroupLayout kTwentyOneGroups{7, 8, 21};
// Groups from I (spacer) to AV and on, totals in E to H: the xBase-only sheet.
inline constexpr CallGroupLayout kEightGroups{4, 5, 8};

// "=+M6+R6+W6+..." over the totalled groups' Calls, Goal or Var columns.
std::string totalsFormula(const CallGroupLayout& layout, GroupField field, int row);

// Calls/Goal as a fraction when both are above 0, else the whole number 0.
double penetration(double calls, double goal);

// Calls, Goal, Pen% and Var of one row's call type into group k; Var red below 0.
void writeGroupFigures(wb::Worksheet& s, const CallGroupLayout& layout, int row, int k, const CallStatRow& r);
// Zeros into Calls, Goal, Pen% and Var of groups 1..groups.
void zeroFillGroups(wb::Worksheet& s, const CallGroupLayout& layout, int row, int groups);
// The totals of a sheet row: Calls and Goal formulas, their values read back
// for Pen% when both are above 0, then the Var formula.
void writeRowTotals(wb::Worksheet& s, const CallGroupLayout& layout, int row);

// Code over description over "Calls", "Goal", "Pen%", "Var" for every selected
// call type, from `codeRow` down; the code and description stand over Goal.
void writeGroupHeadings(wb::Worksheet& s, const CallGroupLayout& layout, int codeRow,
                        const std::vector<std::string>& codes, const std::vector<std::string>& descriptions);
// "Calls", "Goal", "Pen%", "Var" from `column` on in `row`.
void writeFieldLabels(wb::Worksheet& s, int row, int column);

// Rows 6..lastRow of each column, in the order given: a number below 0 turns red.
void markNegatives(wb::Worksheet& s, int lastRow, const std::vector<int>& columns);

// The title in A2 at `size`, bold, and bold A3 (where the date range goes).
void writeTitle(wb::Worksheet& s, const std::string& title, double size);
// Rows top..bottom of one column.
wb::Range columnCells(wb::Worksheet& s, int column, int top, int bottom);

// The columns of one field for groups first..last ("L", "Q", ... for the spacers).
std::vector<std::string> groupColumnNames(const CallGroupLayout& layout, GroupField field, int first, int last);

}  // namespace reports::calls
