#pragma once
// The sheet set-up the three list tools share (column check, code-table list,
// table-structure list): the title block, landscape page, and the Arial body
// with its centred heading rows.

#include <string>

#include "platform/workbook/worksheet.h"

namespace reports::tools {

// C2 := title (size 12); C3:C5 size 10; C2:C5 and A2:BD6 bold; landscape with
// margins 0.25 / 0.5; every column of A:BD width 5 and column A width 22.
void startListSheet(wb::Worksheet& s, const std::string& title);
// Width of the column of a cell ("D1").
void columnWidth(wb::Worksheet& s, const char* cellOfColumn, double width);
// A1:BD1000 Arial; A4:BD1000 size 8; A2:BD5 centred; A6:BD6 right-aligned.
void listSheetBody(wb::Worksheet& s);
// A5:BD6 left; H6:BD6, J6 and D6:F6 right.
void listSheetHeadingAlignment(wb::Worksheet& s);
// The user and structure lists: A2 size 9, A4 size 14, A2 := today as a short date.
void listSheetDateCorner(wb::Worksheet& s);
// Their closing alignment: A2 left, F5:BD1000 right, C5:E1000 left; print titles "$1:$5".
void listSheetClosingAlignment(wb::Worksheet& s);

}  // namespace reports::tools
