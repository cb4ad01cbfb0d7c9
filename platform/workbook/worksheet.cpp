/*
 * Holds one sheet's cells, formulas, formats, merged areas, row and column sizes and page breaks,
 * and asks its Workbook for anything about sheet order. Values live in cells_, while each
 * formula's parsed form and cached result sit in formulas_ under key(row, col); a cached result
 * counts while its generation matches generation_, and writes call changed() when done. Formats
 * are slots tagged with a rising seq_: ranges add to layers_, single cells keep cellSlots, and
 * style() passes both to resolveStyle. merges_ lists merged areas and mergeOfCell_ maps each
 * covered cell to its position in that list, which setMerged keeps in step.
 */
#include "platform/workbook/worksheet.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/core/text.h"
#include "platform/workbook/range.h"
#include "platform/workbook/typed_entry.h"
#include "platform/workbook/workbook.h"

namespace wb {

// Rounds the font size times 1.75 up, then scales by 0.75: an 11-point font gives ceil(19.25) =
// 20, then 15.
double rowHeightForFont(double points) { return std::ceil(points * 1.75) * 0.75; }

namespace {

// Byte length of the longest prefix of a UTF-8 text that fits `maxUnits` UTF-16 units.
size_t utf16Prefix(std::string_view s, size_t maxUnits) {
    size_t units = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        // Continuation bytes add nothing, so the returned index falls on a character's first byte
        // and never splits one.
        if ((b & 0xC0) == 0x80) continue;  // continuation byte
        // A four-byte sequence lies outside the basic plane and takes a surrogate pair: with
        // maxUnits 2, "a" followed by such a character returns 1, since the pair would make 3
        // units.
        const size_t add = b >= 0xF0 ? 2 : 1;
        if (units + add > maxUnits) return i;
        units += add;
    }
    return s.size();
}

size_t codePoints(std::string_view s) {
    // Counts the bytes that start a character, which is one per code point in valid UTF-8.
    return size_t(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void checkSize(double v, double max, const char* what) {
    // isfinite turns away NaN and infinities before the range test.
    if (!std::isfinite(v) || v < 0 || v > max)
        throw std::invalid_argument(std::string(what) + " must lie between 0 and " + core::formatNumber(max));
}

}  // namespace

Worksheet::Worksheet(Workbook& book, std::string name) : book_(book), name_(std::move(name)) {}

void Worksheet::setName(std::string_view name) {
    auto bad = [&](const std::string& why) {
        throw std::invalid_argument("cannot name a sheet \"" + std::string(name) + "\": " + why);
    };
    if (name.empty()) bad("the name is empty");
    if (codePoints(name) > 31) bad("a sheet name has at most 31 characters");
    if (name.find_first_of(":\\/?*[]") != std::string_view::npos) bad("it holds one of : \\ / ? * [ ]");
    if (name.front() == '\'' || name.back() == '\'') bad("it begins or ends with an apostrophe");
    // The lookup ignores case, and a match with this same sheet is allowed, so a sheet can be
    // renamed to a name that differs from its own only in case.
    if (const Worksheet* other = book_.findSheet(name); other && other != this)
        bad("another sheet has that name");
    name_ = name;
}

int Worksheet::index() const { return book_.indexOf(*this); }
void Worksheet::select(int) { book_.activate(*this); }
void Worksheet::activate(int) { book_.activate(*this); }
void Worksheet::remove(int) { book_.removeSheet(*this); }

Range Worksheet::range(std::string_view address) { return Range(*this, parseRange(address)); }
Range Worksheet::range(std::string_view first, std::string_view last) {
    return Range(*this, parseRange(first).unite(parseRange(last)));
}
Range Worksheet::range(const Range& first, const Range& last) {
    if (&first.worksheet() != this || &last.worksheet() != this)
        throw std::invalid_argument("a range's corners must lie on its own sheet");
    return Range(*this, first.area().unite(last.area()));
}
Range Worksheet::cells(int row, int col) {
    checkCell(row, col);
    return Range(*this, Rect::cell(row, col));
}

void Worksheet::addHPageBreak(const Range& before) {
    const int row = before.area().top;
    if (row <= 1) return;  // nothing lies above the first row
    // pageBreaks_ stays sorted and free of duplicates; lower_bound finds both an existing break
    // and the insertion point.
    const auto it = std::lower_bound(pageBreaks_.begin(), pageBreaks_.end(), row);
    if (it != pageBreaks_.end() && *it == row) return;
    // The cap is checked after the duplicate test, so adding a break that already exists to a full
    // list is still accepted.
    if (pageBreaks_.size() >= 1023) throw std::length_error("a sheet holds at most 1023 page breaks");
    pageBreaks_.insert(it, row);
}

void Worksheet::setWindowZoom(int percent) {
    if (percent < 10 || percent > 400)
        throw std::invalid_argument("the window zoom must lie between 10 and 400, not " + std::to_string(percent));
    windowZoom_ = percent;
}

void Worksheet::freezePanesAtSelection() {
    // A selection starting at A1 clears the frozen position; any other selection stores its
    // top-left corner.
    if (selection_.top == 1 && selection_.left == 1) frozenAt_.reset();
    else frozenAt_ = std::pair{selection_.top, selection_.left};
}

// ---- reading ----

core::Value Worksheet::value(int row, int col) const {
    const Cell* found = cells_.find(row, col);
    // A cell never written reads as empty.
    if (!found) return {};
    const Cell& c = *found;
    switch (c.kind) {
        case Kind::Empty: return {};
        case Kind::Number: return core::Value(c.number);
        case Kind::Boolean: return core::Value(c.number != 0);
        case Kind::Text: return core::Value(c.text);
        case Kind::Formula: break;
    }
    // Only formulas reach this point; any result kind other than number, Boolean or empty comes
    // back as the result's text.
    const FormulaValue v = formulaResult(row, col);
    switch (v.kind) {
        case FormulaValue::Kind::Number: return core::Value(v.number);
        case FormulaValue::Kind::Boolean: return core::Value(v.number != 0);
        case FormulaValue::Kind::Empty: return {};
        default: return core::Value(v.text);
    }
}

std::string Worksheet::formula(int row, int col) const {
    const Cell* found = cells_.find(row, col);
    if (!found) return {};
    const Cell& c = *found;
    switch (c.kind) {
        // Constants come back as text that would enter them again: a number through formatNumber,
        // a Boolean as TRUE or FALSE, and text or formulas as stored, a formula with its "=".
        case Kind::Number: return core::formatNumber(c.number);
        case Kind::Boolean: return c.number != 0 ? "TRUE" : "FALSE";
        case Kind::Empty: return {};
        default: return c.text;
    }
}

bool Worksheet::hasFormula(int row, int col) const { return formulas_.count(key(row, col)) != 0; }

CellStyle Worksheet::style(int row, int col) const {
    std::vector<Slot> blocks;
    // Layers are collected in the order they were added; the cell's own slots are passed
    // separately, and resolveStyle combines the two.
    for (const Layer& l : layers_)
        if (l.rect.contains(row, col)) blocks.push_back(l.slot);
    const Cell* c = cells_.find(row, col);
    return resolveStyle(blocks, c ? c->cellSlots : std::vector<Slot>{});
}

double Worksheet::columnWidth(int col) const {
    const auto it = columns_.find(col);
    // A negative size marks a width that was never set, so the default applies.
    return it != columns_.end() && it->second.size >= 0 ? it->second.size : kDefaultColumnWidth;
}
bool Worksheet::columnHidden(int col) const {
    const auto it = columns_.find(col);
    return it != columns_.end() && it->second.hidden;
}
double Worksheet::rowHeight(int row) const {
    const auto it = rows_.find(row);
    // A row's own height wins over the height given to all rows, which in turn wins over the
    // default.
    if (it != rows_.end() && it->second.size >= 0) return it->second.size;
    return allRowsHeight_.value_or(kDefaultRowHeight);
}
bool Worksheet::rowHidden(int row) const {
    const auto it = rows_.find(row);
    return it != rows_.end() && it->second.hidden;
}

std::optional<Rect> Worksheet::mergeArea(int row, int col) const {
    const auto it = mergeOfCell_.find(key(row, col));
    if (it == mergeOfCell_.end()) return std::nullopt;
    return merges_[it->second];
}

// ---- formulas ----

FormulaValue Worksheet::lookupForFormula(int row, int col) const {
    const Cell* found = cells_.find(row, col);
    if (!found) return {};
    const Cell& c = *found;
    switch (c.kind) {
        case Kind::Empty: return {};
        case Kind::Number: return FormulaValue::num(c.number);
        case Kind::Boolean: return {FormulaValue::Kind::Boolean, c.number, {}};
        case Kind::Text: return {FormulaValue::Kind::Text, 0, c.text};
        case Kind::Formula: return formulaResult(row, col);
    }
    return {};
}

FormulaValue Worksheet::formulaResult(int row, int col) const {
    const auto it = formulas_.find(key(row, col));
    if (it == formulas_.end()) return {};
    const FormulaCell& f = it->second;
    // A result computed since the last change is reused.
    if (f.generation == generation_) return f.cached;
    // busy is set while this formula evaluates, so meeting it again means the formula depends on
    // itself; that inner read gets 0 and the outer evaluation still completes.
    if (f.busy) return FormulaValue::num(0);  // a circular reference counts 0, as the spreadsheet shows it
    // Caps at 2000 the nesting of formula evaluations that read other formulas.
    if (evalDepth_ >= 2000) return FormulaValue::error("#NUM!");
    f.busy = true;
    ++evalDepth_;
    FormulaValue v = f.formula->evaluate([this](int r, int c) { return lookupForFormula(r, c); });
    --evalDepth_;
    f.busy = false;
    // The result is cached even when a cycle contributed a 0 to it.
    f.cached = std::move(v);
    f.generation = generation_;
    return f.cached;
}

// ---- writing ----

Worksheet::Cell& Worksheet::cellAt(int row, int col) { return cells_.at(row, col); }

void Worksheet::writeCells(const Rect& r, Kind kind, double number, std::string_view text,
                           std::string_view autoFormat) {
    // The format text is interned once for the whole range; 0 means there is no format to apply.
    const uint32_t formatId = autoFormat.empty() ? 0 : pool_.intern(autoFormat);
    for (int row = r.top; row <= r.bottom; ++row) {
        for (int col = r.left; col <= r.right; ++col) {
            if (!merges_.empty()) {
                const auto m = mergeArea(row, col);
                // Cells under a merged area other than its top-left one are skipped, so a value
                // written over a range lands only in each merge's top-left cell.
                if (m && (m->top != row || m->left != col)) continue;  // hidden under a merged area
            }
            // The typed format applies only where the cell's resolved number format is 0, as for a
            // cell still in General; typing "$5" into a cell that already has a number format
            // keeps that format.
            const bool autoFormatApplies = formatId != 0 && style(row, col).numberFormat == 0;
            Cell& c = cellAt(row, col);
            // Overwriting a formula drops its entry in formulas_, so no stale result remains.
            if (c.kind == Kind::Formula) formulas_.erase(key(row, col));
            c.kind = kind;
            c.number = number;
            c.text.assign(text);
            if (autoFormatApplies) {
                // The cell's own number format slot is replaced, and the new slot carries a higher
                // sequence number than every earlier one.
                std::erase_if(c.cellSlots, [](const Slot& s) { return s.prop == Prop::NumberFormat; });
                c.cellSlots.push_back({++seq_, Prop::NumberFormat, double(formatId)});
            }
        }
    }
    changed();
}

void Worksheet::setText(const Rect& r, std::string_view text) {
    // Text is cut to kMaxCellTextLength UTF-16 units before it is read, so an overlong text is
    // interpreted in its cut form.
    text = text.substr(0, utf16Prefix(text, kMaxCellTextLength));
    const TypedEntry e = interpretTypedText(text);
    switch (e.kind) {
        case TypedEntry::Kind::Number: writeCells(r, Kind::Number, e.number, {}, e.numberFormat); return;
        case TypedEntry::Kind::Boolean: writeCells(r, Kind::Boolean, e.number, {}, {}); return;
        case TypedEntry::Kind::Text: break;
    }
    // An empty text leaves the cell empty, as entering nothing does.
    if (e.text.empty()) clearValues(r);
    else writeCells(r, Kind::Text, 0, e.text, {});
}

void Worksheet::setNumber(const Rect& r, double v) {
    if (!std::isfinite(v)) throw std::invalid_argument("a cell cannot hold an infinite or undefined number");
    writeCells(r, Kind::Number, v, {}, {});
}

void Worksheet::setBoolean(const Rect& r, bool v) { writeCells(r, Kind::Boolean, v ? 1 : 0, {}, {}); }

template <class Fn>
void Worksheet::forEachExistingCell(const Rect& r, Fn&& fn) {
    // Visits only cells already stored, so clearing a large area creates no cells.
    cells_.forEachIn(r.top, r.left, r.bottom, r.right, fn);
}

// Clears the value but leaves cellSlots, so a cleared cell keeps its formats.
void Worksheet::emptyCell(int row, int col, Cell& c) {
    if (c.kind == Kind::Formula) formulas_.erase(key(row, col));
    c.kind = Kind::Empty;
    c.number = 0;
    c.text.clear();
}

void Worksheet::clearValues(const Rect& r) {
    forEachExistingCell(r, [this](int row, int col, Cell& c) { emptyCell(row, col, c); });
    changed();
}

void Worksheet::setFormula(int row, int col, std::string_view text) {
    checkCell(row, col);
    if (text.empty() || text.front() != '=') {  // a formula without "=" is a constant
        // Text without "=" goes through the same path as typing, so "5" becomes a number and
        // "TRUE" a Boolean.
        setText(Rect::cell(row, col), text);
        return;
    }
    // The text is parsed before the cell is touched.
    auto parsed = Formula::parse(text);
    Cell& c = cellAt(row, col);
    c.kind = Kind::Formula;
    c.number = 0;
    c.text.assign(text);
    // Assigning replaces the whole FormulaCell, including any earlier cached result.
    formulas_[key(row, col)] = FormulaCell{std::move(parsed)};
    changed();
}

Rect Worksheet::expandToMerges(Rect r) const {
    if (merges_.empty()) return r;
    // A single cell expands to the merged area that holds it, if there is one.
    if (r.isSingleCell()) return mergeArea(r.top, r.left).value_or(r);
    // Uniting with one merge can make the area reach another, so passes repeat until nothing
    // grows: A1:A2 with merges A2:B2 and B1:C1 grows to A1:B2, then to A1:C2.
    for (bool grew = true; grew;) {
        grew = false;
        for (const Rect& m : merges_) {
            if (m.intersects(r) && !r.contains(m)) {
                r = r.unite(m);
                grew = true;
            }
        }
    }
    return r;
}

void Worksheet::setFormat(const Rect& r, Prop prop, double value) {
    const Slot slot{++seq_, prop, value};
    // A format on part of a merged area reaches the whole area, and only it:
    // a row format crossing a tall merged heading leaves the heading's other
    // rows alone.
    if (!isBorderProp(prop) && !merges_.empty() && !r.isSingleCell()) {
        for (const Rect& m : merges_)
            if (m.intersects(r) && !r.contains(m)) layers_.push_back({m, slot});
    }
    // Border formats keep their own area; a single cell with any other format spreads to its whole
    // merged area.
    const Rect target = isBorderProp(prop) || !r.isSingleCell() ? r : expandToMerges(r);
    // An area larger than one cell becomes a layer; a single cell stores the format in its own
    // slots, replacing an earlier slot of the same kind.
    if (!target.isSingleCell()) {
        layers_.push_back({target, slot});
        return;
    }
    auto& cellSlots = cellAt(target.top, target.left).cellSlots;
    std::erase_if(cellSlots, [prop](const Slot& s) { return s.prop == prop; });
    cellSlots.push_back(slot);
}

void Worksheet::setFormatText(const Rect& r, Prop prop, std::string_view text) {
    setFormat(r, prop, double(pool_.intern(text)));
}

void Worksheet::setMerged(const Rect& r, bool merged) {
    // Merging first widens the area over every merge it touches, and those merges are then removed
    // in favour of the one wider area; unmerging removes each merge touching r.
    const Rect target = merged ? expandToMerges(r) : r;
    const auto before = merges_.size();
    std::erase_if(merges_, [&](const Rect& m) { return m.intersects(target); });
    const bool removedSome = merges_.size() < before;
    const bool added = merged && !target.isSingleCell();
    if (added) {
        // Only the top-left cell keeps its value.
        forEachExistingCell(target, [&](int row, int col, Cell& c) {
            if (row != target.top || col != target.left) emptyCell(row, col, c);
        });
        merges_.push_back(target);
        changed();
    }
    // Removal shifts positions in merges_, so the map is rebuilt from scratch; with no removal,
    // only the new area, last in the list, needs entries.
    if (removedSome) mergeOfCell_.clear();
    // With no removal and no addition, from equals the size and nothing is rewritten.
    const size_t from = removedSome ? 0 : merges_.size() - (added ? 1 : 0);
    for (size_t i = from; i < merges_.size(); ++i)
        for (int row = merges_[i].top; row <= merges_[i].bottom; ++row)
            for (int col = merges_[i].left; col <= merges_[i].right; ++col)
                mergeOfCell_[key(row, col)] = uint32_t(i);
}

void Worksheet::setColumnWidth(int firstCol, int lastCol, double width) {
    // The check runs before the loop, so a bad width changes no column.
    checkSize(width, 255, "a column width");
    for (int c = firstCol; c <= lastCol; ++c) columns_[c].size = width;
}

void Worksheet::setColumnsHidden(int firstCol, int lastCol, bool hidden) {
    for (int c = firstCol; c <= lastCol; ++c) columns_[c].hidden = hidden;
}

void Worksheet::setRowHeight(int firstRow, int lastRow, double height) {
    checkSize(height, 409, "a row height");
    // Setting every row stores one sheet-wide height and resets per-row sizes to -1 so that height
    // shows through; hidden flags are kept.
    if (firstRow == 1 && lastRow == kMaxRows) {
        allRowsHeight_ = height;
        for (auto& [row, info] : rows_) info.size = -1;
        return;
    }
    for (int r = firstRow; r <= lastRow; ++r) rows_[r].size = height;
}

void Worksheet::setRowsHidden(int firstRow, int lastRow, bool hidden) {
    if (firstRow == 1 && lastRow == kMaxRows) throw std::invalid_argument("every row of a sheet cannot be hidden");
    for (int r = firstRow; r <= lastRow; ++r) rows_[r].hidden = hidden;
}

}  // namespace wb
