/*
 * Holds the worksheet layout helpers shared by the tracking list reports. writeListFrame prepares
 * the sheet (title block, column widths, fonts, number formats), writeListHeadings fills row 6 and
 * writeListRow writes each data row. setColumns, setNumberFormats, alignHeadingRow and
 * writeRowTexts are the building blocks. Cells are addressed either by A1-style ranges or by
 * 1-based row and column numbers.
 */
#include "reports/tracking/tracking_sheet.h"

#include "reports/frame/excel/excel_output.h"

namespace reports::tracking {

void setColumns(wb::Worksheet& s, const std::vector<double>& widths, int lastRow) {
    // Every column first gets width 5, so any column without a given width ends up the same; the
    // given widths then override from column A.
    s.range("A1", "BD500").entireColumn().setColumnWidth(5);
    for (size_t i = 0; i < widths.size(); ++i)
        if (widths[i] > 0) s.cells(1, static_cast<int>(i) + 1).entireColumn().setColumnWidth(widths[i]);
    const std::string last = "BD" + std::to_string(lastRow);
    s.range("A1", last).font().setName("Arial");
    // In writeListFrame this runs after writeTitleBlock, so E5 ends at size 8 although the title
    // block set E3:E5 to 10.
    s.range("A5", last).font().setSize(8);
}

void setNumberFormats(wb::Worksheet& s, const std::vector<FormatBlock>& blocks) {
    for (const FormatBlock& b : blocks) s.range(b.first, b.last).setNumberFormat(b.format);
}

void alignHeadingRow(wb::Worksheet& s, int row, const char* rightFirst, const char* rightLast) {
    const std::string r = std::to_string(row);
    // Each later call overrides the earlier ones for its own cells, so the order fixes the final
    // alignment: the whole row left, then H onward right, then the caller's block right.
    s.range("A" + r, "BD" + r).setHorizontalAlignment(wb::xl::Left);
    s.range("H" + r, "BD" + r).setHorizontalAlignment(wb::xl::Right);
    s.range("J" + r).setHorizontalAlignment(wb::xl::Right);
    s.range(std::string(rightFirst) + r, std::string(rightLast) + r).setHorizontalAlignment(wb::xl::Right);
}

void writeRowTexts(wb::Worksheet& s, int row, const std::vector<std::pair<int, const char*>>& texts) {
    for (const auto& [column, text] : texts) s.cells(row, column).setValue(text);
}

void writeTitleBlock(wb::Worksheet& s, const TrackingOptions& o, const char* boldFirst, const char* boldLast) {
    s.range("E2").setValue(kTitle);
    SetSize(s.range("E2"), 12);
    SetSize(s.range("E3", "E5"), 10);
    SetBold(s.range(boldFirst, boldLast));
    SetBold(s.range("A5", "BD6"));
    s.pageSetup().setOrientation(wb::xl::Landscape);
    SetListMargins(s.pageSetup());
    SetText(s.range("E3"), DateRangeHeading(o.from, o.to));
    SetText(s.range("E4"), segmentHeading(o));
}

void writeListFrame(wb::Worksheet& s, const TrackingOptions& o, const std::vector<double>& widths) {
    // The bold block E2:E5 covers the title, the date range and the segment line.
    writeTitleBlock(s, o, "E2", "E5");
    // Fonts reach row 1000, matching the rows the number-format blocks below cover.
    setColumns(s, widths, 1000);
    s.range("A2", "BD5").setHorizontalAlignment(wb::xl::Center);
    s.range("A6", "BD6").setHorizontalAlignment(wb::xl::Right);
    // Column F holds the ADR from row 5, E the rooms and G the room revenue, each given the format
    // of the same name.
    setNumberFormats(s, {{"F5", "F1000", numfmt::kDollarCents},
                         {"E6", "E1000", numfmt::kWholeRedParens},
                         {"G6", "G1000", numfmt::kDollarsRedParens}});
}

void writeListRow(wb::Worksheet& s, int row, const TrackingRow& r, bool referredBy) {
    SetText(s.cells(row, 1), r.hotel);
    SetText(s.cells(row, 3), r.salesId);
    SetText(s.cells(row, 4), r.label);
    s.cells(row, 5).setValue(r.rooms);
    // ADR is computed here from the row's summed revenue and rooms, so it is 0 whenever either is
    // 0 or less.
    s.cells(row, 6).setValue(adr(r.revenue, r.rooms));
    s.cells(row, 7).setValue(r.revenue);
    if (referredBy) SetText(s.cells(row, 8), r.referredBy);
}

void writeListHeadings(wb::Worksheet& s, const char* rightFirst,
                       const std::vector<std::pair<int, const char*>>& texts) {
    // Right alignment runs from rightFirst through G, so the numeric columns line up under their
    // headings.
    alignHeadingRow(s, 6, rightFirst, "G");
    writeRowTexts(s, 6, texts);
}

}  // namespace reports::tracking
