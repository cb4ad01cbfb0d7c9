#include "platform/workbook/xlsx_writer.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <unordered_map>

#include "platform/workbook/palette.h"
#include "platform/workbook/style_sweep.h"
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

class SheetWriter {
public:
    SheetWriter(lxw_workbook* book, const Worksheet& sheet, bool active)
        : book_(book), sheet_(sheet), active_(active) {}

    void write() {
        ws_ = workbook_add_worksheet(book_, sheet_.name().c_str());
        if (!ws_) throw SaveError("cannot add the sheet \"" + sheet_.name() + "\" to the file");
        writePageSetup();
        writeView();
        writeColumns();
        writeRows();
        writeCells();
    }

private:
    void check(lxw_error e, const char* what) const {
        if (e != LXW_NO_ERROR)
            throw SaveError(std::string("cannot write ") + what + " of sheet \"" + sheet_.name() +
                            "\": " + lxw_strerror(e));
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

    // Cells written: every cell holding a value or a format of its own, every
    // empty cell a block format covers (saved blank with its format, as the
    // desktop spreadsheet does, so a value typed there later takes it), and
    // merged cells.
    std::vector<uint64_t> cellsToWrite() const {
        std::vector<uint64_t> keys;
        keys.reserve(sheet_.cellMap().size());
        int lastRow = 0, lastCol = 0;
        auto extend = [&](int r, int c) {
            lastRow = std::max(lastRow, r);
            lastCol = std::max(lastCol, c);
        };
        for (const auto& [k, c] : sheet_.cellMap()) {
            keys.push_back(k);
            extend(Worksheet::keyRow(k), Worksheet::keyCol(k));
        }
        for (const auto& l : sheet_.layers()) {
            if (!l.rect.spansAllRows()) lastRow = std::max(lastRow, l.rect.bottom);
            if (!l.rect.spansAllColumns()) lastCol = std::max(lastCol, l.rect.right);
        }
        auto addBlock = [&](const Rect& r) {
            for (int row = r.top; row <= std::min(r.bottom, lastRow); ++row)
                for (int col = r.left; col <= std::min(r.right, lastCol); ++col) keys.push_back(Worksheet::key(row, col));
        };
        for (const Rect& m : sheet_.mergedAreas()) extend(m.bottom, m.right), addBlock(m);
        for (const auto& l : sheet_.layers()) addBlock(l.rect);
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        return keys;
    }

    void writeCells() {
        for (const Rect& m : sheet_.mergedAreas())
            check(worksheet_merge_range(ws_, lxw_row_t(m.top - 1), lxw_col_t(m.left - 1), lxw_row_t(m.bottom - 1),
                                        lxw_col_t(m.right - 1), "", nullptr),
                  "a merged area");
        StyleSweep sweep(sheet_.layers());
        const std::vector<Slot> noSlots;
        const auto& cells = sheet_.cellMap();
        for (uint64_t k : cellsToWrite()) {
            const int row = Worksheet::keyRow(k), col = Worksheet::keyCol(k);
            const auto it = cells.find(k);
            const Worksheet::Cell* cell = it == cells.end() ? nullptr : &it->second;
            const CellStyle style = sweep.at(row, col, cell ? cell->cellSlots : noSlots);
            const auto r = lxw_row_t(row - 1);
            const auto c = lxw_col_t(col - 1);
            const Kind kind = cell ? cell->kind : Kind::Empty;
            if (kind == Kind::Empty && style == CellStyle{} && !sheet_.mergeArea(row, col)) continue;
            lxw_format* f = format(style);
            switch (kind) {
                case Kind::Empty: check(worksheet_write_blank(ws_, r, c, f), "a cell"); break;
                case Kind::Number: check(worksheet_write_number(ws_, r, c, cell->number, f), "a number"); break;
                case Kind::Boolean: check(worksheet_write_boolean(ws_, r, c, cell->number != 0, f), "a cell"); break;
                case Kind::Text: check(worksheet_write_string(ws_, r, c, cell->text.c_str(), f), "a text"); break;
                case Kind::Formula: writeFormula(r, c, *cell, f, sheet_.formulaResult(row, col)); break;
            }
        }
    }

    void writeFormula(lxw_row_t r, lxw_col_t c, const Worksheet::Cell& cell, lxw_format* f, const FormulaValue& v) {
        if (v.kind == FormulaValue::Kind::Text || v.kind == FormulaValue::Kind::Error)
            check(worksheet_write_formula_str(ws_, r, c, cell.text.c_str(), f, v.text.c_str()), "a formula");
        else
            check(worksheet_write_formula_num(ws_, r, c, cell.text.c_str(), f, v.number), "a formula");
    }

    lxw_format* format(const CellStyle& s) {
        if (const auto it = formats_.find(s); it != formats_.end()) return it->second;
        lxw_format* f = workbook_add_format(book_);
        if (s.fontName) format_set_font_name(f, sheet_.text(s.fontName).c_str());
        if (s.fontSize > 0) format_set_font_size(f, s.fontSize);
        if (s.bold) format_set_bold(f);
        if (s.italic) format_set_italic(f);
        if (s.fontColor != xl::Automatic) format_set_font_color(f, lxwColor(bgrToRgb(s.fontColor)));
        if (s.numberFormat) format_set_num_format(f, sheet_.text(s.numberFormat).c_str());
        if (const uint8_t h = horizontalCode(s.horizontalAlignment)) format_set_align(f, h);
        if (const uint8_t v = verticalCode(s.verticalAlignment)) format_set_align(f, v);
        if (s.wrapText) format_set_text_wrap(f);
        if (s.orientation != 0) format_set_rotation(f, int16_t(s.orientation == xl::Vertical ? 270 : s.orientation));
        if (const int64_t fill = s.fillRgb(); fill >= 0) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, lxwColor(uint32_t(fill)));
        }
        using Setter = void (*)(lxw_format*, uint8_t);
        using ColorSetter = void (*)(lxw_format*, lxw_color_t);
        static constexpr Setter setters[] = {format_set_left, format_set_top, format_set_right, format_set_bottom};
        static constexpr ColorSetter colors[] = {format_set_left_color, format_set_top_color, format_set_right_color,
                                                 format_set_bottom_color};
        for (size_t e = 0; e < 4; ++e) {
            const EdgeStyle& edge = s.edges[e];
            if (!edge.visible()) continue;
            setters[e](f, borderCode(edge));
            if (edge.color >= 0) colors[e](f, lxwColor(uint32_t(edge.color)));
        }
        formats_.emplace(s, f);
        return f;
    }

    lxw_workbook* book_;
    const Worksheet& sheet_;
    bool active_;
    lxw_worksheet* ws_ = nullptr;
    std::vector<lxw_row_t> breaks_;
    std::unordered_map<CellStyle, lxw_format*, CellStyleHash> formats_;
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

std::string reason(int err) { return std::strerror(err); }

void moveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to, FileReplace mode) {
    if (mode == FileReplace::Replace) {
        if (::rename(from.c_str(), to.c_str()) != 0)
            throw SaveError("cannot write " + to.string() + ": " + reason(errno));
        return;
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    const int err = errno;
    if (err == EEXIST) throw SaveError("cannot write " + to.string() + ": the file exists already");
    // Some file systems know no exclusive rename; the folder is ours, so test and move.
    if ((err == EINVAL || err == ENOSYS) && !std::filesystem::exists(to) && ::rename(from.c_str(), to.c_str()) == 0)
        return;
    throw SaveError("cannot write " + to.string() + ": " + reason(err));
}

}  // namespace

void saveXlsx(const Workbook& book, const std::filesystem::path& target, FileReplace mode) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        throw SaveError("cannot write " + target.string() + ": the folder " + folder.string() + " does not exist");
    if (mode == FileReplace::KeepExisting && std::filesystem::exists(target, ec))
        throw SaveError("cannot write " + target.string() + ": the file exists already");

    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) throw SaveError("cannot write " + target.string() + ": " + reason(errno));
    ::close(fd);
    struct TempFile {
        std::string path;
        bool keep = false;
        ~TempFile() {
            if (!keep) ::unlink(path.c_str());
        }
    } tempFile{temp};

    lxw_workbook_options options{};
    LxwBook out{workbook_new_opt(temp.c_str(), &options)};
    if (!out.book) throw SaveError("cannot write " + target.string() + ": the file cannot be created");
    for (int i = 1; i <= book.sheetCount(); ++i) {
        const Worksheet& sheet = book.sheetAt(i);
        SheetWriter(out.book, sheet, &sheet == &book.activeSheet()).write();
    }
    if (const lxw_error e = out.close(); e != LXW_NO_ERROR)
        throw SaveError("cannot write " + target.string() + ": " + lxw_strerror(e));
    moveIntoPlace(temp, target, mode);
    tempFile.keep = true;
}

}  // namespace wb
