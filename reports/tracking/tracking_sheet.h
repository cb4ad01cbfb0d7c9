#pragma once
// The sheet conventions of the tracking reports: the heading block, column
// widths and fonts, number formats, the heading row's alignment, and the rows
// of the three list sheets (by sales person, top accounts, all properties).

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "reports/frame/excel/excel_output.h"
#include "reports/frame/screen.h"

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

// Title E2, date range E3, segments E4 with their sizes, bold over `boldFirst`:`boldLast`
// and A5:BD6, landscape with the list margins.
void writeTitleBlock(wb::Worksheet& s, const TrackingOptions& o, const char* boldFirst, const char* boldLast);

// The sheet of the by-sales-person, top-accounts and all-properties lists up to
// its data: title E2, date range E3, segments E4, landscape, widths, formats.
void writeListFrame(wb::Worksheet& s, const TrackingOptions& o, const std::vector<double>& widths);

// A hotel name, C sales id, D label, E rooms, F ADR, G room revenue (H referred by when asked).
void writeListRow(wb::Worksheet& s, int row, const TrackingRow& r, bool referredBy = false);

// The list's headings in row 6 ("SALESPERSON" or no D heading, etc.): alignment first, then the texts.
void writeListHeadings(wb::Worksheet& s, const char* rightFirst,
                       const std::vector<std::pair<int, const char*>>& texts);

// A report's run: the hourglass while it gathers and writes; the new workbook
// is handed over once the cursor is back (also when writing fails part-way).
class ReportRun {
public:
    explicit ReportRun(wb::Application& app) : app_(app) {}
    wb::Worksheet& newSheet() {
        out_.emplace(app_);
        return out_->sheet();
    }

private:
    wb::Application& app_;
    std::optional<ExcelOutput> out_;  // declared before the hourglass: released after it
    Hourglass busy_;
};

}  // namespace reports::tracking
