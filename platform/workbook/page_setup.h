#pragma once
// A sheet's print settings. Margins are kept as the numbers passed and read
// as points, as the spreadsheet reads them.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/workbook/address.h"
#include "platform/workbook/constants.h"

namespace wb {

class PageSetup {
public:
    void setOrientation(int orientation);  // xl::Portrait, xl::Landscape
    int orientation() const { return orientation_; }
    void setLeftMargin(double points) { left_ = checkedMargin(points); }
    void setRightMargin(double points) { right_ = checkedMargin(points); }
    void setTopMargin(double points) { top_ = checkedMargin(points); }
    void setBottomMargin(double points) { bottom_ = checkedMargin(points); }
    double leftMargin() const { return left_; }
    double rightMargin() const { return right_; }
    double topMargin() const { return top_; }
    double bottomMargin() const { return bottom_; }
    void setZoom(int percent);  // print scale, 10 .. 400
    int zoom() const { return zoom_; }
    void setPaperSize(int size);  // xl::PaperLetter, xl::PaperLegal, ...
    int paperSize() const { return paperSize_; }
    // "$1:$5"; an empty text clears them.
    void setPrintTitleRows(std::string_view rows);
    const std::string& printTitleRows() const { return titleRowsText_; }
    std::optional<std::pair<int, int>> titleRows() const { return titleRows_; }
    // "A1:J57"; an empty text clears it.
    void setPrintArea(std::string_view area);
    const std::string& printArea() const { return printAreaText_; }
    std::optional<Rect> printAreaRect() const { return printArea_; }

private:
    static double checkedMargin(double points);

    int orientation_ = xl::Portrait;
    // The spreadsheet's defaults for a new sheet, in points.
    double left_ = 51.0, right_ = 51.0, top_ = 54.0, bottom_ = 54.0;
    int zoom_ = 100;
    int paperSize_ = xl::PaperLetter;
    std::string titleRowsText_;
    std::optional<std::pair<int, int>> titleRows_;
    std::string printAreaText_;
    std::optional<Rect> printArea_;
};

}  // namespace wb
