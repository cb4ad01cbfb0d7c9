#include "reports/frame/excel/excel_output.h"

#include "platform/core/clock.h"
#include "reports/frame/screen.h"

namespace reports {

ExcelOutput::ExcelOutput(wb::Application& app) : app_(app) {
    app_.setVisible(true, ExcelLcid);
    book_ = &app_.workbooks().add(ExcelLcid);
    sheet_ = &book_->activeSheet();
}

ExcelOutput::~ExcelOutput() {
    try {
        release();
    } catch (...) {
        screen().error(std::current_exception());
    }
}

void ExcelOutput::release() {
    if (released_) return;
    released_ = true;
    screen().handOverWorkbook(app_, *book_);
}

void SetNumber(wb::Range cell, double value, MarkNegative mark) {
    cell.setValue(value);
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

std::string DateRangeHeading(core::Date from, core::Date to) {
    return "Date Range: " + core::shortDate(from) + " - " + core::shortDate(to);
}

std::string RunDateHeading() { return "Run Date: " + core::shortDate(core::today()); }

void SetListMargins(wb::PageSetup& page) {
    page.setLeftMargin(0.25);
    page.setRightMargin(0.25);
    page.setTopMargin(0.5);
    page.setBottomMargin(0.5);
}

void ApplyPageLayout(wb::Worksheet& s, const PageLayout& layout) {
    auto& p = s.pageSetup();
    p.setOrientation(layout.orientation);
    SetListMargins(p);
    if (layout.zoom > 0) p.setZoom(layout.zoom);
    p.setPaperSize(layout.paperSize);
    if (!layout.printTitleRows.empty()) p.setPrintTitleRows(layout.printTitleRows);
}

}  // namespace reports
