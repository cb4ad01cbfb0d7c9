#pragma once
// A cell or block of a sheet, with the members report code sets on it. Each
// setter is one call on the whole block; a later call on an overlapping block
// overrides an earlier one cell by cell. Getters answer for the block's
// top-left cell.

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/value.h"
#include "platform/workbook/address.h"
#include "platform/workbook/constants.h"

namespace wb {

class Worksheet;

class Font {
public:
    void setName(std::string_view name);
    std::string name() const;
    void setSize(double points);
    double size() const;
    // "Regular", "Bold", "Italic" or "Bold Italic" (any case).
    void setFontStyle(std::string_view style);
    std::string fontStyle() const;
    void setBold(bool bold);
    bool bold() const;
    void setItalic(bool italic);
    bool italic() const;
    // A BGR number (255 red, 16711680 blue), or xl::Automatic.
    void setColor(int64_t bgr);
    int64_t color() const;

private:
    friend class Range;
    Font(Worksheet& s, const Rect& r) : sheet_(s), rect_(r) {}
    Worksheet& sheet_;
    Rect rect_;
};

class Interior {
public:
    // An index 1..56 of the default palette; 0 or xl::None for no fill; xl::Automatic.
    void setColorIndex(int index);
    int colorIndex() const;
    void setPattern(int pattern);  // xl::Solid, xl::None, xl::Automatic
    int pattern() const;
    void setPatternColorIndex(int index);
    int patternColorIndex() const;

private:
    friend class Range;
    Interior(Worksheet& s, const Rect& r) : sheet_(s), rect_(r) {}
    Worksheet& sheet_;
    Rect rect_;
};

// Every border of every cell of the block: edges and inside lines.
class Borders {
public:
    void setWeight(int weight);  // xl::Hairline, xl::Thin, xl::Medium, xl::Thick
    int weight() const;          // of the top-left cell's left edge
    void setLineStyle(int lineStyle);  // xl::Continuous, xl::None
    int lineStyle() const;

private:
    friend class Range;
    Borders(Worksheet& s, const Rect& r) : sheet_(s), rect_(r) {}
    Worksheet& sheet_;
    Rect rect_;
};

class Range {
public:
    Range(Worksheet& sheet, const Rect& area) : sheet_(&sheet), rect_(area) {}

    Worksheet& worksheet() const { return *sheet_; }
    const Rect& area() const { return rect_; }
    std::string address() const { return rectAddress(rect_); }
    int row() const { return rect_.top; }
    int column() const { return rect_.left; }

    // A text is entered as typed text (see typed_entry.h), never as a
    // formula; an empty text empties the cells. Every cell of the block gets
    // the value; cells hidden under a merged area are left alone.
    void setValue(std::string_view text);
    void setValue(const std::string& text) { setValue(std::string_view(text)); }
    void setValue(const char* text) { setValue(std::string_view(text)); }
    void setValue(double v);
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    void setValue(T v) { setValue(double(v)); }
    void setValue(bool v);
    // Null empties; dates are written as short-date texts.
    void setValue(const core::Value& v);
    core::Value value() const;
    // A text starting with "=" is a formula (one cell only); any other text is
    // entered as a value. Throws std::invalid_argument for an unsupported formula.
    void setFormula(std::string_view text);
    std::string formula() const;
    bool hasFormula() const;

    Font font() const { return Font(*sheet_, rect_); }
    Interior interior() const { return Interior(*sheet_, rect_); }
    Borders borders() const { return Borders(*sheet_, rect_); }
    void setNumberFormat(std::string_view format);
    std::string numberFormat() const;
    void setHorizontalAlignment(int alignment);
    int horizontalAlignment() const;
    void setVerticalAlignment(int alignment);
    int verticalAlignment() const;
    void setWrapText(bool wrap);
    bool wrapText() const;
    // Degrees -90..90, or xl::Horizontal, xl::Upward, xl::Downward, xl::Vertical.
    void setOrientation(int orientation);
    int orientation() const;
    void setMergeCells(bool merge);
    bool mergeCells() const;
    // BorderAround: the block's outline. A colour other than xl::Automatic is a
    // BGR number and wins over the colour index.
    void borderAround(int lineStyle = xl::Continuous, int weight = xl::Thin,
                      int colorIndex = xl::Automatic, int64_t color = xl::Automatic);
    // Select: the sheet's selection (its first cell is the active cell). The
    // sheet must be the active one.
    void select();

    Range entireColumn() const { return Range(*sheet_, {1, rect_.left, kMaxRows, rect_.right}); }
    Range entireRow() const { return Range(*sheet_, {rect_.top, 1, rect_.bottom, kMaxColumns}); }
    // Widths and heights apply to the block's columns or rows.
    void setColumnWidth(double width);
    double columnWidth() const;
    void setRowHeight(double points);
    double rowHeight() const;
    // Only on entire columns or entire rows.
    void setHidden(bool hidden);
    bool hidden() const;

private:
    Worksheet* sheet_;
    Rect rect_;
};

}  // namespace wb
