#include "platform/workbook/xlsx_writer.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <tuple>
#include <cerrno>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>

#include "platform/core/c_locale.h"
#include "platform/core/files.h"
#include "platform/core/staging.h"
#include "platform/workbook/early_package_check.h"
#include "platform/workbook/palette.h"
#include "platform/workbook/style_sweep.h"
#include "platform/workbook/unfinished_save.h"
#include "platform/workbook/workbook.h"

namespace wb {

namespace {

using Kind = Worksheet::Kind;

lxw_color_t lxwColor(uint32_t rgb) { return rgb == 0 ? lxw_color_t(LXW_COLOR_BLACK) : rgb; }

uint8_t horizontalCode(int a) {
    switch (a) {
        case xl::Left: return LXW_ALIGN_LEFT;
        case xl::Center: return LXW_ALIGN_CENTER;
        case xl::Right: return LXW_ALIGN_RIGHT;
        case xl::Fill: return LXW_ALIGN_FILL;
        case xl::Justify: return LXW_ALIGN_JUSTIFY;
        case xl::CenterAcrossSelection: return LXW_ALIGN_CENTER_ACROSS;
        case xl::Distributed: return LXW_ALIGN_DISTRIBUTED;
        default: return LXW_ALIGN_NONE;
    }
}

uint8_t verticalCode(int a) {
    switch (a) {
        case xl::Top: return LXW_ALIGN_VERTICAL_TOP;
        case xl::Center: return LXW_ALIGN_VERTICAL_CENTER;
        case xl::Justify: return LXW_ALIGN_VERTICAL_JUSTIFY;
        case xl::Distributed: return LXW_ALIGN_VERTICAL_DISTRIBUTED;
        default: return LXW_ALIGN_NONE;  // bottom, the file's default
    }
}

uint8_t borderCode(const EdgeStyle& e) {
    if (!e.visible()) return LXW_BORDER_NONE;
    switch (e.weight) {
        case xl::Hairline: return LXW_BORDER_HAIR;
        case xl::Medium: return LXW_BORDER_MEDIUM;
        case xl::Thick: return LXW_BORDER_THICK;
        default: return LXW_BORDER_THIN;
    }
}

// A cell format as the file sees it: only what reaches the file, texts by
// value, so that cell formats that look alike share one library format. The
// library resolves a format it has seen under another object again for every
// cell written with it, so alike formats must be one object, and the plain
// format none at all.
struct FormatSpec {
    std::string fontName, numberFormat;
    double fontSize = 0;
    bool bold = false, italic = false, wrap = false;
    int64_t fontColor = -1;  // lxw colour, -1 automatic
    uint8_t horizontal = LXW_ALIGN_NONE, vertical = LXW_ALIGN_NONE;
    int16_t rotation = 0;
    int64_t fill = -1;
    std::array<uint8_t, 4> borders{};
    std::array<int64_t, 4> borderColors{-1, -1, -1, -1};

    static FormatSpec of(const CellStyle& s, const Worksheet& sheet) {
        FormatSpec f;
        if (s.fontName) f.fontName = sheet.text(s.fontName);
        if (s.fontSize > 0) f.fontSize = s.fontSize;
        f.bold = s.bold;
        f.italic = s.italic;
        if (s.fontColor != xl::Automatic) f.fontColor = lxwColor(bgrToRgb(s.fontColor));
        if (s.numberFormat) f.numberFormat = sheet.text(s.numberFormat);
        f.horizontal = horizontalCode(s.horizontalAlignment);
        f.vertical = verticalCode(s.verticalAlignment);
        f.wrap = s.wrapText;
        if (s.orientation != 0) f.rotation = int16_t(s.orientation == xl::Vertical ? 270 : s.orientation);
        if (const int64_t fill = s.fillRgb(); fill >= 0) f.fill = lxwColor(uint32_t(fill));
        for (size_t e = 0; e < 4; ++e) {
            const EdgeStyle& edge = s.edges[e];
            if (!edge.visible()) continue;
            f.borders[e] = borderCode(edge);
            if (edge.color >= 0) f.borderColors[e] = lxwColor(uint32_t(edge.color));
        }
        return f;
    }

    auto tie() const {
        return std::tie(fontName, numberFormat, fontSize, bold, italic, wrap, fontColor, horizontal, vertical, rotation,
                        fill, borders, borderColors);
    }
    bool operator<(const FormatSpec& o) const { return tie() < o.tie(); }
    bool isPlain() const { return tie() == FormatSpec{}.tie(); }

    void applyTo(lxw_format* f) const {
        if (!fontName.empty()) format_set_font_name(f, fontName.c_str());
        if (fontSize > 0) format_set_font_size(f, fontSize);
        if (bold) format_set_bold(f);
        if (italic) format_set_italic(f);
        if (fontColor >= 0) format_set_font_color(f, lxw_color_t(fontColor));
        if (!numberFormat.empty()) format_set_num_format(f, numberFormat.c_str());
        if (horizontal) format_set_align(f, horizontal);
        if (vertical) format_set_align(f, vertical);
        if (wrap) format_set_text_wrap(f);
        if (rotation != 0) format_set_rotation(f, rotation);
        if (fill >= 0) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, lxw_color_t(fill));
        }
        using Setter = void (*)(lxw_format*, uint8_t);
        using ColorSetter = void (*)(lxw_format*, lxw_color_t);
        static constexpr Setter setters[] = {format_set_left, format_set_top, format_set_right, format_set_bottom};
        static constexpr ColorSetter colors[] = {format_set_left_color, format_set_top_color, format_set_right_color,
                                                 format_set_bottom_color};
        for (size_t e = 0; e < 4; ++e) {
            if (!borders[e]) continue;
            setters[e](f, borders[e]);
            if (borderColors[e] >= 0) colors[e](f, lxw_color_t(borderColors[e]));
        }
    }
};

// The library formats of one file, shared by its sheets.
class FormatCache {
public:
    explicit FormatCache(lxw_workbook* book) : book_(book) {}
    lxw_format* format(const FormatSpec& spec) {
        if (spec.isPlain()) return nullptr;
        if (const auto it = formats_.find(spec); it != formats_.end()) return it->second;
        lxw_format* f = newFormat();
        spec.applyTo(f);
        formats_.emplace(spec, f);
        return f;
    }
    // A blank cell is written only with a format object, even a plain one.
    lxw_format* blankFormat(lxw_format* f) {
        if (f) return f;
        if (!plain_) plain_ = newFormat();
        return plain_;
    }

private:
    lxw_format* newFormat() {
        lxw_format* f = workbook_add_format(book_);
        if (!f) throw std::bad_alloc();
        return f;
    }

    lxw_workbook* book_;
    std::map<FormatSpec, lxw_format*> formats_;
    lxw_format* plain_ = nullptr;
};

// What the library refuses in a sheet (a value or setting beyond its limits).
struct SheetFailure {
    std::string what;
};

class SheetWriter {
public:
    SheetWriter(lxw_workbook* book, FormatCache& shared, const Worksheet& sheet, bool active)
        : book_(book), shared_(shared), sheet_(sheet), active_(active) {}

    void write() {
        ws_ = workbook_add_worksheet(book_, sheet_.name().c_str());
        if (!ws_) throw SheetFailure{"the sheet \"" + sheet_.name() + "\" cannot be added"};
        writePageSetup();
        writeView();
        writeColumns();
        writeRows();
        writeCells();
        writeRowsFittedToFonts();
    }

private:
    void check(lxw_error e, const char* what) const {
        if (e != LXW_NO_ERROR)
            throw SheetFailure{std::string(what) + " of the sheet \"" + sheet_.name() + "\" cannot be written (" +
                               lxw_strerror(e) + ")"};
    }

    void writePageSetup() {
        const PageSetup& p = sheet_.pageSetup();
        if (p.orientation() == xl::Landscape) worksheet_set_landscape(ws_);
        else worksheet_set_portrait(ws_);
        worksheet_set_margins(ws_, p.leftMargin() / 72, p.rightMargin() / 72, p.topMargin() / 72,
                              p.bottomMargin() / 72);
        if (p.zoom() != 100) worksheet_set_print_scale(ws_, uint16_t(p.zoom()));
        worksheet_set_paper(ws_, uint8_t(p.paperSize()));
        if (const auto rows = p.titleRows())
            check(worksheet_repeat_rows(ws_, lxw_row_t(rows->first - 1), lxw_row_t(rows->second - 1)), "the title rows");
        if (const auto area = p.printAreaRect())
            check(worksheet_print_area(ws_, lxw_row_t(area->top - 1), lxw_col_t(area->left - 1),
                                       lxw_row_t(area->bottom - 1), lxw_col_t(area->right - 1)),
                  "the print area");
        if (!sheet_.hPageBreaks().empty()) {
            breaks_.clear();
            for (int row : sheet_.hPageBreaks()) breaks_.push_back(lxw_row_t(row - 1));
            breaks_.push_back(0);
            check(worksheet_set_h_pagebreaks(ws_, breaks_.data()), "the page breaks");
        }
    }

    void writeView() {
        if (sheet_.windowZoom() != 100) worksheet_set_zoom(ws_, uint16_t(sheet_.windowZoom()));
        const Rect& s = sheet_.selection();
        worksheet_set_selection(ws_, lxw_row_t(s.top - 1), lxw_col_t(s.left - 1), lxw_row_t(s.bottom - 1),
                                lxw_col_t(s.right - 1));
        if (const auto f = sheet_.frozenAt()) worksheet_freeze_panes(ws_, lxw_row_t(f->first - 1), lxw_col_t(f->second - 1));
        if (active_) worksheet_activate(ws_);
    }

    void writeColumns() {
        const std::map<int, Worksheet::LineInfo> cols(sheet_.columnInfo().begin(), sheet_.columnInfo().end());
        for (auto it = cols.begin(); it != cols.end();) {
            // Neighbouring columns with the same settings go in one call.
            auto last = it;
            for (auto n = std::next(it); n != cols.end() && n->first == last->first + 1 &&
                                         n->second.size == it->second.size && n->second.hidden == it->second.hidden;
                 ++n)
                last = n;
            lxw_row_col_options opt{};
            opt.hidden = it->second.hidden;
            const double width = it->second.size >= 0 ? it->second.size : LXW_DEF_COL_WIDTH;
            check(worksheet_set_column_opt(ws_, lxw_col_t(it->first - 1), lxw_col_t(last->first - 1), width, nullptr, &opt),
                  "the column widths");
            it = std::next(last);
        }
    }

    void writeRows() {
        const auto all = sheet_.allRowsHeight();
        if (all) worksheet_set_default_row(ws_, *all, LXW_FALSE);
        const std::map<int, Worksheet::LineInfo> rows(sheet_.rowInfo().begin(), sheet_.rowInfo().end());
        for (const auto& [row, info] : rows) {
            lxw_row_col_options opt{};
            opt.hidden = info.hidden;
            const double height = info.size >= 0 ? info.size : all.value_or(LXW_DEF_ROW_HEIGHT);
            check(worksheet_set_row_opt(ws_, lxw_row_t(row - 1), height, nullptr, &opt), "the row heights");
        }
    }

    // A row whose height the sheet leaves open is as high as the largest font
    // of its values needs, as the spreadsheet makes it when a font is set: a
    // file's row has the height written for it, and a reader may not grow it.
    void writeRowsFittedToFonts() {
        if (sheet_.allRowsHeight()) return;
        for (const auto& [row, fontSize] : largestFonts_) {
            const double height = rowHeightForFont(fontSize);
            const auto info = sheet_.rowInfo().find(row);
            if (info != sheet_.rowInfo().end() && info->second.size >= 0) continue;
            lxw_row_col_options opt{};
            opt.hidden = info != sheet_.rowInfo().end() && info->second.hidden;
            check(worksheet_set_row_opt(ws_, lxw_row_t(row - 1), height, nullptr, &opt), "the row heights");
        }
    }

    // Cells written: every cell holding a value or a format of its own, every
    // empty cell a block format covers (saved blank with its format, as the
    // desktop spreadsheet does, so a value typed there later takes it), and
    // merged cells. Blocks reach no further than the last row and column
    // anything else reaches. Row by row, left to right; the empty cells
    // between two block edges share one format, found once.
    void writeCells() {
        for (const Rect& m : sheet_.mergedAreas())
            check(worksheet_merge_range(ws_, lxw_row_t(m.top - 1), lxw_col_t(m.left - 1), lxw_row_t(m.bottom - 1),
                                        lxw_col_t(m.right - 1), "", nullptr),
                  "a merged area");
        const CellStore& cells = sheet_.cellMap();
        const auto& layers = sheet_.layers();
        const auto& merges = sheet_.mergedAreas();
        int lastRow = cells.lastRow(), lastCol = 0;
        for (int row = 1; row <= cells.lastRow(); ++row)
            if (!cells.row(row).empty()) lastCol = std::max(lastCol, cells.row(row).back().col);
        for (const auto& l : layers) {
            if (!l.rect.spansAllRows()) lastRow = std::max(lastRow, l.rect.bottom);
            if (!l.rect.spansAllColumns()) lastCol = std::max(lastCol, l.rect.right);
        }
        for (const Rect& m : merges) lastRow = std::max(lastRow, m.bottom), lastCol = std::max(lastCol, m.right);

        StyleSweep sweep(layers);
        std::vector<uint32_t> mergesByTop(merges.size());
        for (uint32_t i = 0; i < merges.size(); ++i) mergesByTop[i] = i;
        std::stable_sort(mergesByTop.begin(), mergesByTop.end(),
                         [&](uint32_t x, uint32_t y) { return merges[x].top < merges[y].top; });
        size_t nextMerge = 0;
        std::vector<uint32_t> openMerges;
        std::vector<std::pair<int, int>> spans;
        std::vector<int> edges;
        for (int row = 1; row <= lastRow; ++row) {
            spans.clear();
            edges.clear();
            auto addSpan = [&](int left, int right) {
                if (left > right) return;
                spans.emplace_back(left, right);
                edges.push_back(left);
                edges.push_back(right + 1);
            };
            for (uint32_t i : sweep.layersOn(row)) addSpan(layers[i].rect.left, std::min(layers[i].rect.right, lastCol));
            std::erase_if(openMerges, [&](uint32_t i) { return merges[i].bottom < row; });
            for (; nextMerge < mergesByTop.size() && merges[mergesByTop[nextMerge]].top <= row; ++nextMerge)
                openMerges.push_back(mergesByTop[nextMerge]);
            for (uint32_t i : openMerges)
                if (merges[i].bottom >= row) addSpan(merges[i].left, merges[i].right);
            const CellStore::Row& rowCells = cells.row(row);
            if (spans.empty() && rowCells.empty()) continue;
            std::sort(spans.begin(), spans.end());
            std::sort(edges.begin(), edges.end());
            edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

            size_t next = 0;
            auto writeCellsBefore = [&](int col) {
                for (; next < rowCells.size() && rowCells[next].col < col; ++next)
                    writeCell(sweep, row, rowCells[next].col, rowCells[next].cell);
            };
            EmptyRun run;
            int done = 0;  // columns up to here are written
            for (auto [left, right] : spans) {
                left = std::max(left, done + 1);
                if (left > right) continue;
                writeCellsBefore(left);
                for (int col = left; col <= right; ++col) {
                    if (next < rowCells.size() && rowCells[next].col == col) {
                        writeCell(sweep, row, col, rowCells[next].cell);
                        ++next;
                    } else {
                        writeEmpty(sweep, run, edges, row, col);
                    }
                }
                done = right;
            }
            writeCellsBefore(std::numeric_limits<int>::max());
        }
    }

    // Empty cells between two neighbouring block edges of a row.
    struct EmptyRun {
        size_t edge = 0;  // the run starts at edges[edge]
        bool known = false;
        bool skip = false;
        lxw_format* format = nullptr;
    };

    void writeEmpty(StyleSweep& sweep, EmptyRun& run, const std::vector<int>& edges, int row, int col) {
        while (run.edge + 1 < edges.size() && edges[run.edge + 1] <= col) {
            ++run.edge;
            run.known = false;
        }
        if (!run.known) {
            const CellStyle style = sweep.at(row, col, noSlots_);
            run.skip = style == CellStyle{} && !sheet_.mergeArea(row, col);
            run.format = run.skip ? nullptr : shared_.blankFormat(format(style));
            run.known = true;
        }
        if (!run.skip) check(worksheet_write_blank(ws_, lxw_row_t(row - 1), lxw_col_t(col - 1), run.format), "a cell");
    }

    void writeCell(StyleSweep& sweep, int row, int col, const Worksheet::Cell& cell) {
        const auto r = lxw_row_t(row - 1);
        const auto c = lxw_col_t(col - 1);
        if (cell.kind == Kind::Empty) {
            const CellStyle style = sweep.at(row, col, cell.cellSlots);
            if (style == CellStyle{} && !sheet_.mergeArea(row, col)) return;
            check(worksheet_write_blank(ws_, r, c, shared_.blankFormat(format(style))), "a cell");
            return;
        }
        lxw_format* f = cell.cellSlots.empty() ? blockFormat(sweep, row, col) : format(sweep.at(row, col, cell.cellSlots));
        // Only a font the default height cannot hold is kept: a title, not every row.
        if (const double size = fontSizes_.at(f); rowHeightForFont(size) > kDefaultRowHeight) {
            double& largest = largestFonts_[row];
            largest = std::max(largest, size);
        }
        switch (cell.kind) {
            case Kind::Empty: break;
            case Kind::Number: check(worksheet_write_number(ws_, r, c, cell.number, f), "a number"); break;
            case Kind::Boolean: check(worksheet_write_boolean(ws_, r, c, cell.number != 0, f), "a cell"); break;
            case Kind::Text: check(worksheet_write_string(ws_, r, c, cell.text.c_str(), f), "a text"); break;
            case Kind::Formula: writeFormula(r, c, cell, f, sheet_.formulaResult(row, col)); break;
        }
    }

    // A cell without formats of its own takes its column's block format while
    // the same blocks span the rows: found once a column, not at every cell.
    lxw_format* blockFormat(StyleSweep& sweep, int row, int col) {
        sweep.layersOn(row);
        if (sweep.changes() != columnFormatsAt_) {
            columnFormats_.clear();
            columnFormatsAt_ = sweep.changes();
        }
        if (size_t(col) >= columnFormats_.size()) columnFormats_.resize(size_t(col) + 1);
        std::optional<lxw_format*>& f = columnFormats_[size_t(col)];
        if (!f) f = format(sweep.at(row, col, noSlots_));
        return *f;
    }

    void writeFormula(lxw_row_t r, lxw_col_t c, const Worksheet::Cell& cell, lxw_format* f, const FormulaValue& v) {
        if (v.kind == FormulaValue::Kind::Text || v.kind == FormulaValue::Kind::Error)
            check(worksheet_write_formula_str(ws_, r, c, cell.text.c_str(), f, v.text.c_str()), "a formula");
        else
            check(worksheet_write_formula_num(ws_, r, c, cell.text.c_str(), f, v.number), "a formula");
    }

    lxw_format* format(const CellStyle& s) {
        if (const auto it = formats_.find(s); it != formats_.end()) return it->second;
        lxw_format* f = shared_.format(FormatSpec::of(s, sheet_));
        formats_.emplace(s, f);
        fontSizes_.emplace(f, s.fontSize);
        return f;
    }

    lxw_workbook* book_;
    FormatCache& shared_;
    const Worksheet& sheet_;
    bool active_;
    lxw_worksheet* ws_ = nullptr;
    std::vector<lxw_row_t> breaks_;
    std::unordered_map<CellStyle, lxw_format*, CellStyleHash> formats_;
    std::unordered_map<const lxw_format*, double> fontSizes_;  // of each format, 0 the default
    std::map<int, double> largestFonts_;                       // of a row's values, where the default height is too low
    std::vector<std::optional<lxw_format*>> columnFormats_;  // by column, while the sweep's blocks stay
    uint64_t columnFormatsAt_ = ~uint64_t{0};
    const std::vector<Slot> noSlots_;
};

// Closes the library's workbook on every path; closing is also what writes the file.
struct LxwBook {
    lxw_workbook* book;
    ~LxwBook() {
        if (book) workbook_close(book);
    }
    lxw_error close() {
        const lxw_error e = workbook_close(book);
        book = nullptr;
        return e;
    }
};

// A failure of the file itself, worded by saveXlsx with the file's name.
struct FileFailure {
    core::WriteFailure why;
};

[[noreturn]] void failWith(int err) { throw FileFailure{core::WriteFailure::fromErrno(err)}; }

// The library reports a failed file operation as a code of its own; the
// system's reason (left in errno) says what happened. A book as large as the
// file-size limit allows was stopped by it, whatever errno was left.
core::WriteFailure closeFailure(lxw_error e, int err, const std::filesystem::path& folder, int fd) {
    using Cause = core::WriteFailure::Cause;
    if (const core::WriteFailure why = core::WriteFailure::fromErrno(err); err != 0 && why.cause != Cause::Other)
        return why;
    struct stat written {};
    if (::fstat(fd, &written) == 0 &&
        core::WriteFailure::cutShortAt(uint64_t(written.st_size)).cause == Cause::FileSizeLimit)
        return core::WriteFailure::fileSizeLimit();
    if (core::noRoomLeftIn(folder)) return core::WriteFailure::fullDisk();
    if (err != 0) return core::WriteFailure::fromErrno(err);
    return {lxw_strerror(e)};
}

// Writes the book under a passing name beside the target and moves it into
// place once it is known to be whole; the library's scratch files go beside
// it too, onto the disk the user chose rather than the temporary folder.
int writeAndMove(const Workbook& book, const std::filesystem::path& target, const std::filesystem::path& folder,
                  FileReplace mode) {
    // The library writes numbers, widths and margins through printf: under a
    // decimal-comma locale they would read "230939,51".
    const core::CLocaleOnThisThread cNumbers;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) throw FileFailure{{"the folder does not exist"}};
    if (mode == FileReplace::KeepExisting && std::filesystem::exists(target, ec))
        throw FileFailure{{"a file of that name exists already"}};

    removeUnfinishedSaves(folder);  // what killed saves into this folder left
    UnfinishedSave passing(target);
    if (passing.error()) failWith(passing.error());
    const std::string& temp = passing.path();

    std::string scratch = folder.string();
    lxw_workbook_options options{};
    options.tmpdir = scratch.data();
    LxwBook out{workbook_new_opt(temp.c_str(), &options)};
    if (!out.book) throw std::bad_alloc();
    FormatCache formats(out.book);
    for (int i = 1; i <= book.sheetCount(); ++i) {
        const Worksheet& sheet = book.sheetAt(i);
        SheetWriter(out.book, formats, sheet, &sheet == &book.activeSheet()).write();
    }
    // The library leaves its scratch writes unchecked: a part that a full disk
    // cut short shows only in the finished file, read back while the library
    // frees its cells.
    EarlyPackageCheck check(temp);
    errno = 0;
    if (const lxw_error e = out.close(); e != LXW_NO_ERROR) throw FileFailure{closeFailure(e, errno, folder, passing.fd())};
    // The book on disk before it takes the target's name, and the name after:
    // after a power cut the target holds the old book or the new one, whole.
    // The flush overlaps the read-back (it changes nothing the check reads);
    // placing it flushes again, finding nothing left to write.
    if (::fsync(passing.fd()) != 0) failWith(errno);
    if (const auto defect = check.result()) throw FileFailure{readBackFailure(*defect)};
    bool placed = false;
    const int err = core::placeStaged(passing.fd(), temp, target,
                                      mode == FileReplace::Replace ? core::Placing::Replacing
                                                                   : core::Placing::WithoutReplacing,
                                      placed);
    if (placed) passing.moved();
    if (err == EEXIST && !placed) throw FileFailure{{"a file of that name exists already"}};
    if (placed) return err;  // saved: a flush of its name that failed is told with it
    if (err != 0) failWith(err);
    return 0;
}

}  // namespace

int saveXlsx(const Workbook& book, const std::filesystem::path& target, FileReplace mode,
             const core::SaveAdvice& advice) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    try {
        return writeAndMove(book, target, folder, mode);
    } catch (const FileFailure& f) {
        throw SaveError(core::cannotSaveMessage("the workbook", folder / target.filename(), f.why, advice));
    } catch (const SheetFailure& f) {
        throw SaveError("Cannot save the workbook " + target.filename().string() + " in the folder " + folder.string() +
                        ": " + f.what + ".");
    }
}

}  // namespace wb
