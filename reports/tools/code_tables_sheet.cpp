// The sheet of the code-table list: title block, widths per table, the rows
// hotel by hotel (a blank row where the hotel changes) and the headings.
#include <utility>
#include <vector>

#include "reports/frame/excel/excel_output.h"
#include "reports/tools/code_tables.h"
#include "reports/tools/list_sheet.h"

namespace reports::tools {
namespace {

using Widths = std::vector<std::pair<const char*, double>>;
using Headings = std::vector<std::pair<const char*, const char*>>;  // cell, text

void setWidths(wb::Worksheet& s, const Widths& widths) {
    for (auto [cell, w] : widths) columnWidth(s, cell, w);
}

// Later calls overwrite earlier widths: column F is 10 for MASTPER, then 11 from the common call,
// and CALLGOAL and USERS then reset C, E and F.
void setWidthsFor(wb::Worksheet& s, const std::string& table) {
    const bool people = table == "MASTPER", users = table == "USERS";
    setWidths(s, {{"B1", people ? 6.0 : 1.0}});
    if (people) setWidths(s, {{"F1", 10}});
    setWidths(s, {{"C1", users ? 25.0 : 8.0}, {"D1", 25}, {"E1", 11}, {"F1", 11}});
    if (table == "CALLGOAL") setWidths(s, {{"C1", 6}, {"E1", 6}, {"F1", 5}, {"G1", 20}, {"H1", 20}});
    if (users)
        setWidths(s, {{"C1", 20}, {"D1", 12}, {"E1", 22}, {"F1", 11}, {"G1", 11}, {"H1", 11}, {"I1", 11}});
}

void writeRows(wb::Worksheet& s, const std::string& table, const std::vector<CodeRow>& rows) {
    int r = 6;
    const core::Value* previousHotel = nullptr;
    for (const CodeRow& row : rows) {
        // A change of hotel skips one more row and leaves a blank: hotels A, A, B land on rows 7,
        // 8 and 10.
        r += previousHotel && !(*previousHotel == row[0]) ? 2 : 1;
        previousHotel = &row[0];
        s.cells(r, 1).setValue(row[0]);
        // MASTPER repeats its sales id (cell 5) in column B, which setWidthsFor widens to 6 for
        // it.
        if (table == "MASTPER") s.cells(r, 2).setValue(row[5]);
        for (int c = 1; c <= 6; ++c) s.cells(r, c + 2).setValue(row[static_cast<size_t>(c)]);
        s.cells(r, 9).setValue(row[8]);
        s.cells(r, 10).setValue(row[9]);
    }
}

// Tables with no entry here, MASTPER and FUNCTYPE, get only the HOTEL NAME heading.
Headings headingsFor(const std::string& table) {
    if (table == "MASTSEG") return {{"C5", "CODE"}, {"D5", "DESCRIPTION"}, {"E5", "TYPE(G/I)"}};
    if (table == "CALLGOAL")
        return {{"C5", "CODE"}, {"D5", "DESCRIPTION"}, {"E5", "GOAL"}, {"G5", "SALES PERSON"}, {"H5", "TITLE"}};
    if (table == "SALECODE")
        return {{"E4", "POINT"}, {"F4", "PRINT ON"}, {"C5", "CODE"}, {"D5", "DESCRIPTION"}, {"E5", "VALUE"},
                {"F5", "WKLY REP"}};
    if (table == "SUBSEG" || table == "LOSTCODE" || table == "TRACCODE" || table == "PARENT" || table == "ORIGIN")
        return {{"C5", "CODE"}, {"D5", "DESCRIPTION"}};
    if (table == "USERS")
        return {{"C5", "USER NAME"},   {"D5", "USER ID"},     {"E5", "Password Status"}, {"F5", "Last Changed"},
                {"G5", "Last Login"},  {"H5", "ORV Version"}, {"I5", "Sales ID"},        {"J5", "PP User Name"}};
    return {};
}

void writeHeadings(wb::Worksheet& s, const std::string& table) {
    SetText(s.range("A5", "A5"), "HOTEL NAME");
    for (auto [cell, text] : headingsFor(table)) SetText(s.range(cell, cell), text);
    if (table == "CALLGOAL") s.range("E5", "E5").setHorizontalAlignment(wb::xl::Right);
    if (table == "SALECODE") {
        s.range("E4", "E5").setHorizontalAlignment(wb::xl::Right);
        s.range("F5", "F5").setHorizontalAlignment(wb::xl::Left);
    }
}

}  // namespace

// Rows are written before the headings and alignments; only USERS gets the date corner, the title
// in D2 and the closing alignment.
void WriteCodeTable(wb::Worksheet& s, const std::string& table, const std::vector<CodeRow>& rows) {
    startListSheet(s, "List Codes - " + table);
    setWidthsFor(s, table);
    listSheetBody(s);
    writeRows(s, table, rows);
    listSheetHeadingAlignment(s);
    writeHeadings(s, table);
    if (table != "USERS") return;
    listSheetDateCorner(s);
    s.range("C2", "C2").setValue("");
    SetText(s.range("D2", "D2"), "ORV - User List");
    columnWidth(s, "I1", 11);
    listSheetClosingAlignment(s);
}

}  // namespace reports::tools
