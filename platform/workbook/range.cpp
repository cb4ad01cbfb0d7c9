/*
 * Implements Font, Interior, Borders and Range by checking each argument and passing it to the
 * Worksheet as one call over the whole rectangle. Getters read the style or value of the
 * rectangle's top-left cell. Bad arguments throw std::invalid_argument, through badValue or
 * directly, before the sheet is changed. Font, Interior and Borders keep a reference to the sheet
 * and a copy of the rectangle, so they must not outlive the Worksheet their Range came from.
 */
#include "platform/workbook/range.h"

#include <cmath>
#include <stdexcept>
#include <variant>

#include "platform/core/date.h"
#include "platform/core/text.h"
#include "platform/workbook/palette.h"
#include "platform/workbook/workbook.h"
#include "platform/workbook/worksheet.h"

namespace wb {

namespace {

// The message names the member and the rejected number, as "Font.Color does not accept 16777216".
[[noreturn]] void badValue(const char* member, int64_t v) {
    throw std::invalid_argument(std::string(member) + " does not accept " + std::to_string(v));
}

bool isHorizontalAlignment(int a) {
    return a == xl::General || a == xl::Left || a == xl::Center || a == xl::Right || a == xl::Fill ||
           a == xl::Justify || a == xl::CenterAcrossSelection || a == xl::Distributed;
}
bool isVerticalAlignment(int a) {
    return a == xl::Top || a == xl::Center || a == xl::Bottom || a == xl::Justify || a == xl::Distributed;
}
// 0 is accepted here; Interior::setColorIndex then stores it as xl::None.
bool isColorIndex(int i) { return (i >= 0 && i <= 56) || i == xl::None || i == xl::Automatic; }
bool isWeight(int w) { return w == xl::Hairline || w == xl::Thin || w == xl::Medium || w == xl::Thick; }
bool isLineStyle(int s) { return s == xl::Continuous || s == xl::None; }

// Line style, weight and colour are three separate format calls over the same rectangle.
// borderAround passes one-cell-wide strips, so only outline cells receive the edge.
void setEdges(Worksheet& sheet, const Rect& r, Edge e, int lineStyle, int weight, int32_t rgb) {
    sheet.setFormat(r, edgeProp(Prop::EdgeLineStyle, e), lineStyle);
    sheet.setFormat(r, edgeProp(Prop::EdgeWeight, e), weight);
    sheet.setFormat(r, edgeProp(Prop::EdgeColor, e), rgb);
}

}  // namespace

// ---- Font ----

void Font::setName(std::string_view name) {
    // The limit counts bytes of the view, so a name with multibyte characters reaches 31 sooner.
    if (name.empty() || name.size() > 31) throw std::invalid_argument("a font name has 1 to 31 characters");
    sheet_.setFormatText(rect_, Prop::FontName, name);
}
std::string Font::name() const {
    const auto id = sheet_.style(rect_.top, rect_.left).fontName;
    // An id of 0 means no name was set and reads as the default; any other id is looked up as text
    // on the sheet.
    return id == 0 ? kDefaultFontName : sheet_.text(id);
}
void Font::setSize(double points) {
    // Sizes below 1 are refused, so a stored 0 can be read by size() as the default.
    if (!std::isfinite(points) || points < 1 || points > 409)
        throw std::invalid_argument("a font size must lie between 1 and 409 points");
    sheet_.setFormat(rect_, Prop::FontSize, points);
}
double Font::size() const {
    const double s = sheet_.style(rect_.top, rect_.left).fontSize;
    return s == 0 ? kDefaultFontSize : s;
}
void Font::setFontStyle(std::string_view style) {
    // Trimming and lower-casing first lets " BOLD italic " through as bold and italic; "italic
    // bold" is refused, since only the listed orders match.
    const std::string s = core::toLower(core::trimmed(style));
    const bool bold = s == "bold" || s == "bold italic";
    const bool italic = s == "italic" || s == "bold italic";
    if (!bold && !italic && s != "regular")
        throw std::invalid_argument("unknown font style \"" + std::string(style) + "\"");
    // Both flags are always written, so "Bold" on an italic block also clears the italic.
    setBold(bold);
    setItalic(italic);
}
std::string Font::fontStyle() const {
    const CellStyle s = sheet_.style(rect_.top, rect_.left);
    if (s.bold) return s.italic ? "Bold Italic" : "Bold";
    return s.italic ? "Italic" : "Regular";
}
void Font::setBold(bool bold) { sheet_.setFormat(rect_, Prop::Bold, bold ? 1 : 0); }
bool Font::bold() const { return sheet_.style(rect_.top, rect_.left).bold; }
void Font::setItalic(bool italic) { sheet_.setFormat(rect_, Prop::Italic, italic ? 1 : 0); }
bool Font::italic() const { return sheet_.style(rect_.top, rect_.left).italic; }
void Font::setColor(int64_t bgr) {
    // xl::Automatic passes even though it lies outside 0..0xFFFFFF. The BGR number is stored as it
    // is, so setColor(255) reads back as 255.
    if (bgr != xl::Automatic && (bgr < 0 || bgr > 0xFFFFFF)) badValue("Font.Color", bgr);
    sheet_.setFormat(rect_, Prop::FontColor, double(bgr));
}
int64_t Font::color() const {
    const int32_t c = sheet_.style(rect_.top, rect_.left).fontColor;
    return c == xl::Automatic ? 0 : c;  // automatic reads as black
}

// ---- Interior ----

void Interior::setColorIndex(int index) {
    if (!isColorIndex(index)) badValue("Interior.ColorIndex", index);
    // colorIndex() reads xl::None after setColorIndex(0), not 0.
    sheet_.setFormat(rect_, Prop::InteriorColorIndex, index == 0 ? xl::None : index);
}
int Interior::colorIndex() const { return sheet_.style(rect_.top, rect_.left).interiorColorIndex; }
void Interior::setPattern(int pattern) {
    if (pattern != xl::Solid && pattern != xl::None && pattern != xl::Automatic) badValue("Interior.Pattern", pattern);
    sheet_.setFormat(rect_, Prop::InteriorPattern, pattern);
}
int Interior::pattern() const {
    const CellStyle s = sheet_.style(rect_.top, rect_.left);
    // The pattern is derived, not read back: a fill without a colour (negative fillRgb) reads as
    // xl::None even after xl::Solid, and xl::Automatic reads as xl::Solid once a fill colour
    // exists.
    if (s.interiorPattern == xl::None || s.fillRgb() < 0) return xl::None;
    return xl::Solid;
}
void Interior::setPatternColorIndex(int index) {
    if (!isColorIndex(index)) badValue("Interior.PatternColorIndex", index);
    sheet_.setFormat(rect_, Prop::InteriorPatternColorIndex, index);
}
int Interior::patternColorIndex() const { return sheet_.style(rect_.top, rect_.left).interiorPatternColorIndex; }

// ---- Borders ----

void Borders::setWeight(int weight) {
    if (!isWeight(weight)) badValue("Borders.Weight", weight);
    // A weight draws a continuous line where there was none.
    for (Edge e : kAllEdges) {
        sheet_.setFormat(rect_, edgeProp(Prop::EdgeLineStyle, e), xl::Continuous);
        sheet_.setFormat(rect_, edgeProp(Prop::EdgeWeight, e), weight);
    }
}
// Only the top-left cell's left edge is read; setWeight writes it along with every other edge.
int Borders::weight() const { return sheet_.style(rect_.top, rect_.left).edge(Edge::Left).weight; }
void Borders::setLineStyle(int lineStyle) {
    if (!isLineStyle(lineStyle)) badValue("Borders.LineStyle", lineStyle);
    // Setting xl::None removes the lines but leaves each edge's weight as it was.
    for (Edge e : kAllEdges) sheet_.setFormat(rect_, edgeProp(Prop::EdgeLineStyle, e), lineStyle);
}
int Borders::lineStyle() const { return sheet_.style(rect_.top, rect_.left).edge(Edge::Left).lineStyle; }

// ---- Range ----

void Range::setValue(std::string_view text) { sheet_->setText(rect_, text); }
void Range::setValue(double v) { sheet_->setNumber(rect_, v); }
void Range::setValue(bool v) { sheet_->setBoolean(rect_, v); }

void Range::setValue(const core::Value& v) {
    std::visit(
        [this](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            // An empty value clears the cells rather than writing an empty text. int64 values go
            // through double, so integers beyond 2^53 lose precision. Any alternative not matched
            // earlier reaches the last branch and is written as a short date-time text.
            if constexpr (std::is_same_v<T, std::monostate>) sheet_->clearValues(rect_);
            else if constexpr (std::is_same_v<T, bool>) setValue(x);
            else if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, double>) setValue(double(x));
            else if constexpr (std::is_same_v<T, std::string>) setValue(std::string_view(x));
            else if constexpr (std::is_same_v<T, core::Date>) setValue(core::shortDate(x));
            else setValue(core::shortDateTime(x));
        },
        v.variant());
}

core::Value Range::value() const { return sheet_->value(rect_.top, rect_.left); }

void Range::setFormula(std::string_view text) {
    // Only "=" texts are refused on a block; setFormula("Total") on A1:C1 goes to setValue and
    // writes "Total" into each cell.
    if (!rect_.isSingleCell() && !text.empty() && text.front() == '=')
        throw std::invalid_argument("a formula is written into one cell at a time, not into " + address());
    if (rect_.isSingleCell()) sheet_->setFormula(rect_.top, rect_.left, text);
    else setValue(text);
}
std::string Range::formula() const { return sheet_->formula(rect_.top, rect_.left); }
bool Range::hasFormula() const { return sheet_->hasFormula(rect_.top, rect_.left); }

void Range::setNumberFormat(std::string_view format) {
    if (format.size() > 255) throw std::invalid_argument("a number format has at most 255 characters");
    // "General" in any case is stored as an empty format, which numberFormat() reads back as
    // "General".
    sheet_->setFormatText(rect_, Prop::NumberFormat, core::equalsNoCase(format, "General") ? "" : format);
}
std::string Range::numberFormat() const {
    const auto id = sheet_->style(rect_.top, rect_.left).numberFormat;
    return id == 0 ? "General" : sheet_->text(id);
}

void Range::setHorizontalAlignment(int alignment) {
    if (!isHorizontalAlignment(alignment)) badValue("HorizontalAlignment", alignment);
    sheet_->setFormat(rect_, Prop::HorizontalAlignment, alignment);
}
int Range::horizontalAlignment() const { return sheet_->style(rect_.top, rect_.left).horizontalAlignment; }
void Range::setVerticalAlignment(int alignment) {
    if (!isVerticalAlignment(alignment)) badValue("VerticalAlignment", alignment);
    sheet_->setFormat(rect_, Prop::VerticalAlignment, alignment);
}
int Range::verticalAlignment() const { return sheet_->style(rect_.top, rect_.left).verticalAlignment; }

void Range::setWrapText(bool wrap) { sheet_->setFormat(rect_, Prop::WrapText, wrap ? 1 : 0); }
bool Range::wrapText() const { return sheet_->style(rect_.top, rect_.left).wrapText; }

void Range::setOrientation(int orientation) {
    int degrees = orientation;
    // Named orientations become degrees: Upward 90, Downward -90. xl::Vertical is stored as its
    // own constant; any other value must already lie within -90..90.
    if (orientation == xl::Horizontal) degrees = 0;
    else if (orientation == xl::Upward) degrees = 90;
    else if (orientation == xl::Downward) degrees = -90;
    else if (orientation != xl::Vertical && (orientation < -90 || orientation > 90))
        badValue("Orientation", orientation);
    sheet_->setFormat(rect_, Prop::Orientation, degrees);
}
int Range::orientation() const {
    const int o = sheet_->style(rect_.top, rect_.left).orientation;
    // Both setOrientation(0) and setOrientation(xl::Horizontal) store 0, which reads back as
    // xl::Horizontal.
    return o == 0 ? xl::Horizontal : o;
}

void Range::setMergeCells(bool merge) { sheet_->setMerged(rect_, merge); }
// True when the top-left cell lies in any merged area, even one that differs from this block.
bool Range::mergeCells() const { return sheet_->mergeArea(rect_.top, rect_.left).has_value(); }

void Range::borderAround(int lineStyle, int weight, int colorIndex, int64_t color) {
    if (!isLineStyle(lineStyle)) badValue("BorderAround line style", lineStyle);
    if (!isWeight(weight)) badValue("BorderAround weight", weight);
    if (!isColorIndex(colorIndex)) badValue("BorderAround colour index", colorIndex);
    // -1 means no explicit colour; it stays when color is xl::Automatic and colorIndex is not a
    // palette entry, such as xl::Automatic or xl::None.
    int32_t rgb = -1;
    if (color != xl::Automatic) {
        if (color < 0 || color > 0xFFFFFF) badValue("BorderAround colour", color);
        // An explicit colour wins over the index: BGR 255 becomes 0xFF0000.
        rgb = int32_t(bgrToRgb(color));
    } else if (const auto p = paletteRgb(colorIndex)) {
        rgb = int32_t(*p);
    }
    const Rect& r = rect_;
    // Each side is a one-cell strip along the outline: for B2:D4 the left edge goes on B2:B4 and
    // the top on B2:D2, while inner cells keep their borders.
    setEdges(*sheet_, {r.top, r.left, r.bottom, r.left}, Edge::Left, lineStyle, weight, rgb);
    setEdges(*sheet_, {r.top, r.right, r.bottom, r.right}, Edge::Right, lineStyle, weight, rgb);
    setEdges(*sheet_, {r.top, r.left, r.top, r.right}, Edge::Top, lineStyle, weight, rgb);
    setEdges(*sheet_, {r.bottom, r.left, r.bottom, r.right}, Edge::Bottom, lineStyle, weight, rgb);
}

void Range::select() {
    // The check compares addresses, so the Range's sheet must be the very Worksheet object the
    // workbook reports as active.
    if (&sheet_->parent().activeSheet() != sheet_)
        throw std::logic_error("cannot select " + address() + " on sheet \"" + sheet_->name() +
                               "\": it is not the active sheet");
    sheet_->setSelection(rect_);
}

// Widths and heights are written for every column or row the block covers; the getters read only
// the first.
void Range::setColumnWidth(double width) { sheet_->setColumnWidth(rect_.left, rect_.right, width); }
double Range::columnWidth() const { return sheet_->columnWidth(rect_.left); }
void Range::setRowHeight(double points) { sheet_->setRowHeight(rect_.top, rect_.bottom, points); }
double Range::rowHeight() const { return sheet_->rowHeight(rect_.top); }

void Range::setHidden(bool hidden) {
    // Spanning all rows is checked first, so a whole-sheet range hides columns, not rows.
    if (rect_.spansAllRows()) sheet_->setColumnsHidden(rect_.left, rect_.right, hidden);
    else if (rect_.spansAllColumns()) sheet_->setRowsHidden(rect_.top, rect_.bottom, hidden);
    else throw std::invalid_argument("Hidden applies to entire columns or rows, not to " + address());
}
bool Range::hidden() const {
    // Rows are asked only for a block spanning all columns but not all rows; any other block, even
    // one setHidden refuses, reports its first column.
    if (rect_.spansAllColumns() && !rect_.spansAllRows()) return sheet_->rowHidden(rect_.top);
    return sheet_->columnHidden(rect_.left);
}

}  // namespace wb
