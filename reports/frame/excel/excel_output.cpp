/*
 * Opens the workbook application visibly with a new workbook and works on its active sheet. The
 * workbook is handed to the screen exactly once, by release() or, failing that, by the destructor.
 * The free functions set values, fonts, shading, widths, note rows, headings and page setup
 * through the wb wrappers.
 */
#include "reports/frame/excel/excel_output.h"

#include <algorithm>
#include <cmath>

#include "platform/core/clock.h"
#include "reports/frame/screen.h"

namespace reports {

ExcelOutput::ExcelOutput(wb::Application& app) : app_(app) {
    app_.setVisible(true, ExcelLcid);
    book_ = &app_.workbooks().add(ExcelLcid);
    sheet_ = &book_->activeSheet();
}

ExcelOutput::~ExcelOutput() {
    // An exception must not leave the destructor, so any error from the hand-over is reported
    // through screen().error instead.
    try {
        release();
    } catch (...) {
        screen().error(std::current_exception());
    }
}

void ExcelOutput::release() {
    // released_ is set before the hand-over, so an explicit release() followed by the destructor
    // hands the workbook over only once, even if that hand-over throws.
    if (released_) return;
    released_ = true;
    screen().handOverWorkbook(app_, *book_);
}

void SetNumber(wb::Range cell, double value, MarkNegative mark) {
    cell.setValue(value);
    // Only a strictly negative value turns red, and only when asked for; zero keeps the default
    // color.
    if (mark == MarkNegative::Red && value < 0) cell.font().setColor(wb::xl::Red);
}

void SetText(wb::Range cell, std::string_view text) { cell.setValue(text); }

void SetBold(wb::Range r) { r.font().setFontStyle("Bold"); }

void SetFont(wb::Range r, std::string_view name, double size) {
    r.font().setName(name);
    r.font().setSize(size);
}

void SetSize(wb::Range r, double size) { r.font().setSize(size); }

void Shade(wb::Range r, int colorIndex) {
    r.interior().setColorIndex(colorIndex);
    r.interior().setPattern(wb::xl::Solid);
    r.interior().setPatternColorIndex(wb::xl::Automatic);
}

void SetColumnWidth(wb::Worksheet& s, std::string_view cellOfColumn, double width) {
    s.range(cellOfColumn).entireColumn().setColumnWidth(width);
}

void WriteNoteRow(wb::Worksheet& s, int row, int lastColumn, std::string_view text) {
    double width = 0;
    // The widths of columns 1 to lastColumn in this row are summed, because the merged cell spans
    // them all.
    for (int c = 1; c <= lastColumn; ++c) width += s.cells(row, c).columnWidth();
    wb::Range note = s.range(s.cells(row, 1), s.cells(row, lastColumn));
    note.setMergeCells(true);
    note.setWrapText(true);
    note.setHorizontalAlignment(wb::xl::Left);
    note.setVerticalAlignment(wb::xl::Top);
    SetText(s.cells(row, 1), text);
    // A width holds about one character of a small font: a line too many rather than one cut off.
    const double lines = std::ceil(double(text.size()) / std::max(width, 1.0)) + 1;
    note.entireRow().setRowHeight(11.25 * lines);
}

std::string DateRangeHeading(core::Date from, core::Date to) {
    return "Date Range: " + core::shortDate(from) + " - " + core::shortDate(to);
}

std::string RunDateHeading() { return "Run Date: " + core::shortDate(core::today()); }

// 72 points to the inch, so the 0.25-inch list margin is 18 points.
double InchesToPoints(double inches) { return inches * 72.0; }

void SetMarginsInInches(wb::PageSetup& page, double left, double right, double top, double bottom) {
    page.setLeftMargin(InchesToPoints(left));
    page.setRightMargin(InchesToPoints(right));
    page.setTopMargin(InchesToPoints(top));
    page.setBottomMargin(InchesToPoints(bottom));
}

void SetListMargins(wb::PageSetup& page) { SetMarginsInInches(page, 0.25, 0.25, 0.5, 0.5); }

void ApplyPageLayout(wb::Worksheet& s, const PageLayout& layout) {
    auto& p = s.pageSetup();
    p.setOrientation(layout.orientation);
    SetListMargins(p);
    // The list margins are always set. A zoom of zero or below leaves the sheet's zoom as it is,
    // and empty printTitleRows sets no title rows.
    if (layout.zoom > 0) p.setZoom(layout.zoom);
    p.setPaperSize(layout.paperSize);
    if (!layout.printTitleRows.empty()) p.setPrintTitleRows(layout.printTitleRows);
}

}  // namespace reports
