#pragma once
// The sheet conventions of the tracking reports: the heading block, column
// widths and fonts, number formats, the heading row's alignment, and the rows
// of the three list sheets (by sales person, top accounts, all properties).

#include <string>
#include <utility>
#include <vector>

#include "platform/workbook/worksheet.h"
#include "reports/tracking/tracking_options.h"
#include "reports/tracking/tracking_rows.h"

namespace reports::tracking {

inline constexpr const char* kTitle = "Tracking Report";

// Width of A1:BD500 is 5; then the given widths from column A (0 keeps 5).
// Arial over A1:BD{lastRow}, size 8 from row 5.
void setColumns(wb::Worksheet& s, const std::vector<double>& widths, int lastRow);

// {first cell, last cell, format} blocks.
struct FormatBlock {
    const char* first;
    const char* last;
    const char* format;
};
void setNumberFormats(wb::Worksheet& s, const std::vector<FormatBlock>& blocks);

// The heading row: A:BD left, then H:BD and J right, then `rightBlock` right.
void alignHeadingRow(wb::Worksheet& s, int row, const char* rightFirst, const char* rightLast);

// Texts into one row: {column, text}.
void writeRowTexts(wb::Worksheet& s, int row, const std::vector<std::pair<int, const char*>>& texts);

// The sheet of the by-sales-person, top-accounts and all-properties lists up to
// its data: title E2, date range E3, segments E4, landscape, widths, formats.
void writeListFrame(wb::Worksheet& s, const TrackingOptions& o, const std::vector<double>& widths);

// A hotel name, C sales id, D label, E rooms, F ADR, G room revenue (H referred by when asked).
void writeListRow(wb::Worksheet& s, int row, const TrackingRow& r, bool referredBy = false);

// The list's headings in row 6 ("SALESPERSON" or no D heading, etc.): alignment first, then the texts.
void writeListHeadings(wb::Worksheet& s, const char* rightFirst,
                       const std::vector<std::pair<int, const char*>>& texts);

}  // namespace reports::tracking
