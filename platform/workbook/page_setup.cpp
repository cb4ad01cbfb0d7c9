/*
 * Checks each print setting before storing it, so a PageSetup holds only values its setters
 * accept. A rejected value throws std::invalid_argument and leaves the earlier setting in place.
 * Title rows and print area keep both the text as passed and its parsed form, and an empty text
 * clears both together.
 */
#include "platform/workbook/page_setup.h"

#include <cmath>
#include <stdexcept>

namespace wb {

void PageSetup::setOrientation(int orientation) {
    if (orientation != xl::Portrait && orientation != xl::Landscape)
        throw std::invalid_argument("page orientation must be 1 (portrait) or 2 (landscape), not " +
                                    std::to_string(orientation));
    orientation_ = orientation;
}

double PageSetup::checkedMargin(double points) {
    // NaN and infinities are refused explicitly, because a NaN fails both range comparisons and
    // would otherwise be stored.
    if (!std::isfinite(points) || points < 0 || points > 1000)
        throw std::invalid_argument("a page margin must lie between 0 and 1000 points");
    return points;
}

void PageSetup::setZoom(int percent) {
    if (percent < 10 || percent > 400)
        throw std::invalid_argument("the print zoom must lie between 10 and 400, not " + std::to_string(percent));
    zoom_ = percent;
}

void PageSetup::setPaperSize(int size) {
    if (size < 1 || size > 118) throw std::invalid_argument("unknown paper size " + std::to_string(size));
    paperSize_ = size;
}

void PageSetup::setPrintTitleRows(std::string_view rows) {
    if (rows.empty()) {
        titleRowsText_.clear();
        titleRows_.reset();
        return;
    }
    // The range is parsed and checked before anything is assigned, so "A1:C5", which is not whole
    // rows, throws and leaves the previous title rows unchanged.
    const Rect r = parseRange(rows);
    if (!r.spansAllColumns()) throw std::invalid_argument("print title rows must be whole rows, as \"$1:$5\"");
    titleRows_ = {r.top, r.bottom};
    titleRowsText_ = rows;
}

void PageSetup::setPrintArea(std::string_view area) {
    if (area.empty()) {
        printAreaText_.clear();
        printArea_.reset();
        return;
    }
    printArea_ = parseRange(area);
    printAreaText_ = area;
}

}  // namespace wb
