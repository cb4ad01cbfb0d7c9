#pragma once
// One sheet of a workbook: its cells (values, formulas and the formats set on
// single cells), the formats set on blocks, merged areas, column widths, row
// heights, page setup, page breaks and the window settings of the sheet.
// Cells hold something only where a value or a single-cell format was written;
// a format on a block is kept once, however large the block.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/value.h"
#include "platform/workbook/address.h"
#include "platform/workbook/cell_store.h"
#include "platform/workbook/constants.h"
#include "platform/workbook/formula.h"
#include "platform/workbook/page_setup.h"
#include "platform/workbook/range.h"
#include "platform/workbook/style.h"

namespace wb {

class Workbook;

inline constexpr size_t kMaxCellTextLength = 32767;  // UTF-16 units, as the spreadsheet counts
inline constexpr double kDefaultColumnWidth = 8.43;
inline constexpr double kDefaultRowHeight = 15.0;
inline constexpr const char* kDefaultFontName = "Calibri";
inline constexpr double kDefaultFontSize = 11.0;

// The height a row needs for a font of `points`, as the spreadsheet sizes one:
// 1.75 pixels a point, in whole pixels of 0.75 point (11 points 15, a
// 14-point title 18.75, a 24-point one 31.5).
double rowHeightForFont(double points);

class Worksheet {
public:
    Worksheet(Workbook& book, std::string name);
    Worksheet(const Worksheet&) = delete;
    Worksheet& operator=(const Worksheet&) = delete;

    // Name: at most 31 characters, none of : \ / ? * [ ], unique in the workbook
    // ignoring case. Throws std::invalid_argument otherwise.
    const std::string& name() const { return name_; }
    void setName(std::string_view name);
    Workbook& parent() const { return book_; }
    int index() const;  // 1-based position among the workbook's sheets
    // Select and Activate make this the active sheet; Delete removes it (the
    // object is gone afterwards). The locale argument is accepted and ignored.
    void select(int lcid = xl::UserDefaultLcid);
    void activate(int lcid = xl::UserDefaultLcid);
    void remove(int lcid = xl::UserDefaultLcid);

    Range range(std::string_view address);
    Range range(std::string_view first, std::string_view last);
    Range range(const Range& first, const Range& last);
    Range cells(int row, int col);  // Cells.Item(row, column)

    PageSetup& pageSetup() { return pageSetup_; }
    const PageSetup& pageSetup() const { return pageSetup_; }
    // A manual page break above the range's first row.
    void addHPageBreak(const Range& before);
    const std::vector<int>& hPageBreaks() const { return pageBreaks_; }

    // Window settings kept per sheet (zoom, frozen panes, selection).
    void setWindowZoom(int percent);
    int windowZoom() const { return windowZoom_; }
    // Freezes the rows above and the columns left of the selection's first cell.
    void freezePanesAtSelection();
    void unfreezePanes() { frozenAt_.reset(); }
    // The first scrolling cell, when panes are frozen.
    std::optional<std::pair<int, int>> frozenAt() const { return frozenAt_; }
    void setSelection(const Rect& r) { selection_ = r; }
    const Rect& selection() const { return selection_; }

    // Reading back. A formula cell reads as its computed value (an error as
    // its name, "#DIV/0!"); numbers read as floating values.
    core::Value value(int row, int col) const;
    std::string formula(int row, int col) const;  // formula text, or the value as text
    bool hasFormula(int row, int col) const;
    CellStyle style(int row, int col) const;
    const std::string& text(uint32_t poolId) const { return pool_.text(poolId); }
    double columnWidth(int col) const;
    bool columnHidden(int col) const;
    double rowHeight(int row) const;
    bool rowHidden(int row) const;
    std::optional<Rect> mergeArea(int row, int col) const;
    const std::vector<Rect>& mergedAreas() const { return merges_; }

    // Writing, one block at a time (Range forwards here).
    void setText(const Rect& r, std::string_view text);  // entered as typed text
    void setNumber(const Rect& r, double v);
    void setBoolean(const Rect& r, bool v);
    void clearValues(const Rect& r);
    void setFormula(int row, int col, std::string_view text);
    void setFormat(const Rect& r, Prop prop, double value);
    void setFormatText(const Rect& r, Prop prop, std::string_view text);
    void setMerged(const Rect& r, bool merged);
    void setColumnWidth(int firstCol, int lastCol, double width);
    void setColumnsHidden(int firstCol, int lastCol, bool hidden);
    void setRowHeight(int firstRow, int lastRow, double height);
    void setRowsHidden(int firstRow, int lastRow, bool hidden);

    // For the file writer.
    using Kind = CellKind;
    using Cell = StoredCell;
    struct Layer {
        Rect rect;
        Slot slot;
    };
    struct LineInfo {  // a column or a row
        double size = -1;  // -1: default
        bool hidden = false;
    };
    static uint64_t key(int row, int col) { return uint64_t(row) << 16 | uint32_t(col); }
    static int keyRow(uint64_t k) { return int(k >> 16); }
    static int keyCol(uint64_t k) { return int(k & 0xFFFF); }
    const CellStore& cellMap() const { return cells_; }
    const std::vector<Layer>& layers() const { return layers_; }
    const std::unordered_map<int, LineInfo>& columnInfo() const { return columns_; }
    const std::unordered_map<int, LineInfo>& rowInfo() const { return rows_; }
    std::optional<double> allRowsHeight() const { return allRowsHeight_; }
    FormulaValue formulaResult(int row, int col) const;

private:
    struct FormulaCell {
        std::shared_ptr<const Formula> formula;
        mutable FormulaValue cached;
        mutable uint64_t generation = 0;
        mutable bool busy = false;
    };

    Cell& cellAt(int row, int col);
    void writeCells(const Rect& r, Kind kind, double number, std::string_view text, std::string_view autoFormat);
    Rect expandToMerges(Rect r) const;
    template <class Fn>
    void forEachExistingCell(const Rect& r, Fn&& fn);
    void emptyCell(int row, int col, Cell& c);
    FormulaValue lookupForFormula(int row, int col) const;
    void changed() { ++generation_; }

    Workbook& book_;
    std::string name_;
    CellStore cells_;
    std::unordered_map<uint64_t, FormulaCell> formulas_;
    std::vector<Layer> layers_;
    StringPool pool_;
    uint32_t seq_ = 0;
    uint64_t generation_ = 1;
    mutable int evalDepth_ = 0;
    std::vector<Rect> merges_;
    std::unordered_map<uint64_t, uint32_t> mergeOfCell_;  // cell key -> index in merges_
    std::unordered_map<int, LineInfo> columns_;
    std::unordered_map<int, LineInfo> rows_;
    std::optional<double> allRowsHeight_;
    PageSetup pageSetup_;
    std::vector<int> pageBreaks_;
    int windowZoom_ = 100;
    std::optional<std::pair<int, int>> frozenAt_;
    Rect selection_ = Rect::cell(1, 1);
};

}  // namespace wb
