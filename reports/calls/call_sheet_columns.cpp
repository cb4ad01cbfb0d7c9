/*
 * Writes the figures, totals, headings and formatting of the call-type column groups described by
 * CallGroupLayout. Every position comes from layout.column or layout.totalColumn, so the same
 * functions serve both layouts. A row's groups are filled by writeGroupFigures or zeroFillGroups,
 * and writeRowTotals then adds formulas over the first totalledGroups groups.
 */
#include "reports/calls/call_sheet_columns.h"

#include "reports/frame/excel/excel_output.h"

namespace reports::calls {

std::string totalsFormula(const CallGroupLayout& layout, GroupField field, int row) {
    const std::string r = std::to_string(row);
    std::string f = "=";
    // Example with kTwentyOneGroups, Calls, row 6: group 1 is column 5 + 7 + 1 = 13 (M) and group
    // 2 is 18 (R), giving "=+M6+R6+..." up to column 113 for group 21.
    for (int k = 1; k <= layout.totalledGroups; ++k) f += "+" + wb::columnName(layout.column(k, field)) + r;
    return f;
}

// A count at or below 0 on either side gives 0 instead of dividing, e.g. 3 calls against a goal of
// 0.
double penetration(double calls, double goal) { return calls > 0 && goal > 0 ? calls / goal : 0; }

void writeGroupFigures(wb::Worksheet& s, const CallGroupLayout& layout, int row, int k, const CallStatRow& r) {
    const double calls = static_cast<double>(r.Calls), goal = static_cast<double>(r.Goal);
    SetNumber(s.cells(row, layout.column(k, GroupField::Calls)), calls);
    SetNumber(s.cells(row, layout.column(k, GroupField::Goal)), goal);
    SetNumber(s.cells(row, layout.column(k, GroupField::PenPercent)), penetration(calls, goal));
    wb::Range var = s.cells(row, layout.column(k, GroupField::Var));
    // An empty variance clears the cell instead of writing 0, which keeps it apart from a true
    // zero.
    if (r.VarianceEmpty)
        var.setValue(core::Value());
    else
        SetNumber(var, static_cast<double>(r.Variance), MarkNegative::Red);
}

void zeroFillGroups(wb::Worksheet& s, const CallGroupLayout& layout, int row, int groups) {
    for (int k = 1; k <= groups; ++k)
        for (GroupField f : {GroupField::Calls, GroupField::Goal, GroupField::PenPercent, GroupField::Var})
            s.cells(row, layout.column(k, f)).setValue(0);
}

void writeRowTotals(wb::Worksheet& s, const CallGroupLayout& layout, int row) {
    wb::Range calls = s.cells(row, layout.totalColumn(GroupField::Calls));
    wb::Range goal = s.cells(row, layout.totalColumn(GroupField::Goal));
    calls.setFormula(totalsFormula(layout, GroupField::Calls, row));
    goal.setFormula(totalsFormula(layout, GroupField::Goal, row));
    // Pen% needs the formulas' results, read back from the cells; when either is not above 0, the
    // Pen% total cell is left unwritten.
    const double c = calls.value().toDouble(), g = goal.value().toDouble();
    if (c > 0 && g > 0) SetNumber(s.cells(row, layout.totalColumn(GroupField::PenPercent)), c / g);
    s.cells(row, layout.totalColumn(GroupField::Var)).setFormula(totalsFormula(layout, GroupField::Var, row));
}

void writeFieldLabels(wb::Worksheet& s, int row, int column) {
    int c = column;
    for (const char* label : {"Calls", "Goal", "Pen%", "Var"}) SetText(s.cells(row, c++), label);
}

void writeGroupHeadings(wb::Worksheet& s, const CallGroupLayout& layout, int codeRow,
                        const std::vector<std::string>& codes, const std::vector<std::string>& descriptions) {
    for (size_t j = 0; j < codes.size(); ++j) {
        const int k = static_cast<int>(j) + 1;
        const int goalColumn = layout.column(k, GroupField::Goal);
        SetText(s.cells(codeRow, goalColumn), codes[j]);
        // A missing description leaves its cell empty instead of reading past the end of the
        // vector.
        SetText(s.cells(codeRow + 1, goalColumn), j < descriptions.size() ? descriptions[j] : std::string());
        writeFieldLabels(s, codeRow + 2, layout.column(k, GroupField::Calls));
    }
}

void markNegatives(wb::Worksheet& s, int lastRow, const std::vector<int>& columns) {
    // Row 6 is the fixed first row checked.
    for (int r = 6; r <= lastRow; ++r)
        for (int c : columns) {
            wb::Range cell = s.cells(r, c);
            const core::Value v = cell.value();
            if (v.isNumber() && v.toDouble() < 0) cell.font().setColor(wb::xl::Red);
        }
}

void writeTitle(wb::Worksheet& s, const std::string& title, double size) {
    SetText(s.range("A2"), title);
    SetSize(s.range("A2"), size);
    SetBold(s.range("A2"));
    SetBold(s.range("A3"));
}

wb::Range columnCells(wb::Worksheet& s, int column, int top, int bottom) {
    return s.range(s.cells(top, column), s.cells(bottom, column));
}

std::vector<std::string> groupColumnNames(const CallGroupLayout& layout, GroupField field, int first, int last) {
    std::vector<std::string> names;
    for (int k = first; k <= last; ++k) names.push_back(wb::columnName(layout.column(k, field)));
    return names;
}

}  // namespace reports::calls
