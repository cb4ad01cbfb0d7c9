/*
 * Writes the new groups list straight through libxlsxwriter, giving each cell the format the
 * report's sheet would leave. Writer keeps one open row: row() opens it after finishRow() has
 * written formatted blanks into the previous row's unfilled columns, and text() and value() fill
 * cells. lookAt() decides every cell's format from its row and column alone, and format() turns
 * each distinct Look into one cached lxw_format. writeBareGroupList writes the title and heading
 * rows, then the data rows with a total at each hotel change and at the end. It then writes
 * format-only rows and saves once.
 */
#include "reports/groups/bench/bare_writer.h"

#include <xlsxwriter.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "platform/core/text.h"
#include "platform/workbook/typed_entry.h"
#include "reports/groups/new_groups_sheet.h"

namespace groups_bench {

namespace {

using reports::groups::NewGroupRow;

// Columns are numbered from 1 as on the sheet. C is 3, the names after it run on consecutively to
// AL at 38, and BD at 56 is the last formatted column.
enum Col {
    A = 1, C = 3, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z, AA, AB, AC, AD, AE, AF,
    AG, AH, AI, AJ, AK, AL, BD = 56
};
// Arial and the 8-point size reach row 1000; number formats reach row 10000.
constexpr int kFontRows = 1000, kNumberFormatRows = 10000;
const char* const kCents = "#.00";
const char* const kWholeRedParens = "#,##0_);[Red](#,##0)";

enum Align : uint32_t { None, Center, Left, Right };

// The format of a cell as the report's sheet leaves it.
struct Look {
    bool arial = false, bold = false;
    uint32_t size = 0;  // points; 0 the default
    Align align = None;
    uint32_t numberFormat = 0;  // 0 none, else an index into Writer::formats_

    // Packs the look into one number: bit 0 arial, bit 1 bold, bits 2 to 7 size, bits 8 and 9
    // align, and the rest the format index. For example, Arial, bold, 8 points and centred gives
    // 1+2+32+256 = 291.
    uint32_t key() const { return arial | bold << 1 | size << 2 | align << 8 | numberFormat << 10; }
    bool plain() const { return key() == 0; }
};

class Writer {
public:
    Writer(const std::filesystem::path& file, int closingRow) : closingRow_(closingRow) {
        book_ = workbook_new(file.c_str());
        if (!book_) throw std::runtime_error("cannot create " + file.string());
        sheet_ = workbook_add_worksheet(book_, nullptr);
        // Index 0 means no number format, so lookAt's 1 and 2 name kCents and kWholeRedParens.
        // Formats from typed texts are appended after them.
        numberFormats_ = {"", kCents, kWholeRedParens};
    }
    ~Writer() {
        // save() sets book_ to null, so the workbook is closed only once.
        if (book_) workbook_close(book_);
    }

    void save() {
        const lxw_error e = workbook_close(book_);
        book_ = nullptr;
        if (e != LXW_NO_ERROR) throw std::runtime_error(lxw_strerror(e));
    }

    void layout() {
        worksheet_set_landscape(sheet_);
        worksheet_set_margins(sheet_, 0.25, 0.25, 0.5, 0.5);
        // Every column from A to BD is 5 wide unless newGroupsColumnWidths names it; index 0 is
        // unused.
        std::array<double, BD + 1> width;
        width.fill(5);
        for (const auto& c : reports::groups::newGroupsColumnWidths()) width[size_t(c.column)] = c.width;
        for (int col = A; col <= BD; ++col)
            worksheet_set_column(sheet_, lxw_col_t(col - 1), lxw_col_t(col - 1), width[size_t(col)], nullptr);
    }

    // A typed text, as the sheet enters it; an empty text leaves the cell empty.
    void text(int col, std::string_view t) {
        if (t.empty()) return;
        const wb::TypedEntry e = wb::interpretTypedText(t);
        Look look = lookAt(row_, col);
        // Plain text keeps the cell's look. A number format carried by the typed text is used only
        // where the look has none.
        if (e.kind == wb::TypedEntry::Kind::Text) return put(col, look, e.text);
        if (!e.numberFormat.empty() && look.numberFormat == 0) look.numberFormat = numberFormat(e.numberFormat);
        if (e.kind == wb::TypedEntry::Kind::Boolean) {
            filled_[size_t(col)] = true;
            worksheet_write_boolean(sheet_, lxw_row_t(row_ - 1), lxw_col_t(col - 1), e.number != 0, format(look));
            return;
        }
        number(col, e.number, look);
    }
    void value(int col, const core::Value& v) {
        // Values that are neither strings nor numbers write nothing and leave the cell to
        // finishRow.
        if (v.isString()) text(col, v.toString());
        else if (v.isNumber()) number(col, v.toDouble(), lookAt(row_, col));
    }

    // Starts a sheet row; finishes the one before with its formatted empty cells.
    void row(int r) {
        finishRow();
        row_ = r;
        filled_.fill(false);
    }
    void finishRow() {
        if (row_ == 0) return;
        for (int col = A; col <= BD; ++col)
            if (!filled_[size_t(col)])
                if (const Look look = lookAt(row_, col); !look.plain())
                    worksheet_write_blank(sheet_, lxw_row_t(row_ - 1), lxw_col_t(col - 1), format(look));
    }
    // Rows with formats only, up to the last row a format reaches.
    void formatOnlyRowsAfter(int last) {
        // Runs to the larger of row 10000 and the closing row plus 50, the furthest any rule in
        // lookAt reaches. row_ is then reset, so a later finishRow writes nothing twice.
        for (int r = last + 1; r <= std::max(kNumberFormatRows, closingRow_ + 50); ++r) row(r);
        finishRow();
        row_ = 0;
    }

    int64_t cells = 0;

private:
    void put(int col, const Look& look, const std::string& t) {
        filled_[size_t(col)] = true;
        ++cells;
        worksheet_write_string(sheet_, lxw_row_t(row_ - 1), lxw_col_t(col - 1), t.c_str(), format(look));
    }
    void number(int col, double v, const Look& look) {
        filled_[size_t(col)] = true;
        ++cells;
        worksheet_write_number(sheet_, lxw_row_t(row_ - 1), lxw_col_t(col - 1), v, format(look));
    }

    Look lookAt(int r, int col) const {
        Look l;
        // Rules run in order and later ones win. Row 6, column Q becomes Arial, 8 points and bold;
        // it is first centred, then right-aligned by the rule for L onward, and gets no number
        // format.
        const bool sheetWide = col <= BD;
        l.arial = sheetWide && r <= kFontRows;
        if (sheetWide && r >= 5 && r <= kFontRows) l.size = 8;
        else if (col == F && r == 2) l.size = 12;
        else if (col == F && (r == 3 || r == 4)) l.size = 10;
        l.bold = (sheetWide && r >= 5 && r <= 7) || (r >= 2 && r <= 5 && (col == F || col == G));
        if (sheetWide && r >= 2 && r <= 6) l.align = Center;
        if (r == 7 && col <= M) l.align = Left;
        if (r == 7 && col >= O && col <= AA) l.align = Right;
        if (r == 6 && col >= L && sheetWide) l.align = Right;
        if (col == E && r >= 6 && r <= closingRow_ + 50) l.align = Left;
        if (r == 6 && (col == Z || col == AD)) l.align = Center;
        if (r >= 5 && r <= kNumberFormatRows) {
            if (col == R || col == V) l.numberFormat = 1;
            else if (col == S || col == W || (col >= Y && col <= AE)) l.numberFormat = 2;
        }
        return l;
    }

    // A linear search keeps one entry per distinct format text, so existing indexes never move.
    uint32_t numberFormat(const std::string& f) {
        for (uint32_t i = 0; i < numberFormats_.size(); ++i)
            if (numberFormats_[i] == f) return i;
        numberFormats_.push_back(f);
        return uint32_t(numberFormats_.size() - 1);
    }

    lxw_format* format(const Look& look) {
        if (look.plain()) return nullptr;
        auto [it, added] = formats_.try_emplace(look.key(), nullptr);
        if (!added) return it->second;
        lxw_format* f = workbook_add_format(book_);
        if (look.arial) format_set_font_name(f, "Arial");
        if (look.size) format_set_font_size(f, look.size);
        if (look.bold) format_set_bold(f);
        if (look.align == Center) format_set_align(f, LXW_ALIGN_CENTER);
        if (look.align == Left) format_set_align(f, LXW_ALIGN_LEFT);
        if (look.align == Right) format_set_align(f, LXW_ALIGN_RIGHT);
        if (look.numberFormat) format_set_num_format(f, numberFormats_[look.numberFormat].c_str());
        return it->second = f;
    }

    lxw_workbook* book_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    int closingRow_;
    int row_ = 0;
    std::array<bool, BD + 1> filled_{};
    std::vector<std::string> numberFormats_;
    std::unordered_map<uint32_t, lxw_format*> formats_;
};

struct Sums {
    int64_t rooms = 0, pickUp = 0;
    double roomRevenue = 0, actualRevenue = 0;
    std::array<double, 6> catering{};
};

template <class T>
void addText(T& sum, std::string_view text) {
    const std::string t = core::trimmed(text);
    T v{};
    // from_chars reads a leading number and ignores the rest, so "12 rooms" adds 12. Empty text,
    // or text that does not begin with a number, adds nothing.
    if (!t.empty() && std::from_chars(t.data(), t.data() + t.size(), v).ec == std::errc()) sum += v;
}

template <class T>
void addValue(T& sum, const core::Value& v) {
    // Non-numbers add nothing. For an integer sum the cast truncates, so 2.7 adds 2.
    if (v.isNumber()) sum += static_cast<T>(v.toDouble());
}

std::string general(double v) {
    char buf[32];
    // Prints up to 15 significant digits, so a sum such as 0.1 + 0.2 prints as 0.3.
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

void total(Writer& w, const Sums& s, int totalColumn) {
    // Totals go through text() like typed entries, so numeric ones are written as numbers in the
    // column's format.
    w.text(totalColumn, "TOTAL");
    w.text(Q, std::to_string(s.rooms));
    w.text(U, std::to_string(s.pickUp));
    w.text(S, general(s.roomRevenue));
    w.text(W, general(s.actualRevenue));
    const int columns[] = {Y, Z, AA, AC, AD, AE};
    for (size_t i = 0; i < 6; ++i) w.text(columns[i], general(s.catering[i]));
}

}  // namespace

int64_t writeBareGroupList(const std::vector<NewGroupRow>& rows, const std::filesystem::path& file) {
    // The closing row: a data row each, two more rows where the hotel changes.
    int closing = 7 + int(rows.size()) + 1;
    // Hotels A, A, B give 7 + 3 + 1 = 11, plus 2 for the one change: 13, the final total's row.
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i].hotelCode != rows[i - 1].hotelCode) closing += 2;
    Writer w(file, closing);
    w.layout();
    // Rows 1 to 5 are opened even without text, so their formatted blanks are written.
    for (int r = 1; r <= 5; ++r) {
        w.row(r);
        if (r == 2) w.text(F, "New Group Report");
        if (r == 3) w.text(F, "Date Range: the booked range");
        if (r == 4) w.text(F, "Definites");
        if (r == 5) w.text(F, "NET Rooms");
    }
    w.row(6);
    for (const auto& h : reports::groups::newGroupsRow6Headings()) w.text(h.column, h.text);
    w.row(7);
    for (const auto& h : reports::groups::newGroupsRow7Headings()) w.text(h.column, h.text);

    int row = 7;
    Sums sums;
    for (size_t i = 0; i < rows.size(); ++i) {
        const NewGroupRow& r = rows[i];
        // A change of hotel writes the finished hotel's total labelled in F, resets the sums, and
        // leaves a row with formats only.
        if (i > 0 && r.hotelCode != rows[i - 1].hotelCode) {
            w.row(++row);
            total(w, sums, F);
            sums = Sums{};
            w.row(++row);
        }
        w.row(++row);
        const std::pair<int, const std::string_view*> texts[] = {
            {A, &r.hotelName},    {C, &r.salesId},     {D, &r.salesPersonName}, {E, &r.fileCode},
            {F, &r.accountName},  {G, &r.bookName},    {H, &r.contactFirst},    {I, &r.contactLast},
            {J, &r.contactPhone}, {K, &r.email},       {L, &r.statusWord},      {M, &r.segment},
            {N, &r.shownDate},    {O, &r.arrivalDate}, {P, &r.departureDate},   {Q, &r.rooms},
            {S, &r.roomRevenue},  {AF, &r.eventNo},    {AG, &r.street},         {AH, &r.city},
            {AI, &r.state},       {AJ, &r.zip},        {AK, &r.cancel},         {AL, &r.cancelCode}};
        for (const auto& [col, t] : texts) w.text(col, *t);
        w.value(R, r.adr);
        w.value(U, r.pickUp);
        w.value(V, r.actualAdr);
        w.value(W, r.actualRevenue);
        const int catering[] = {Y, Z, AA, AC, AD, AE};
        for (size_t c = 0; c < 6; ++c) w.value(catering[c], r.catering[c]);
        // rooms and roomRevenue are texts and are parsed; the other sums come from values.
        addText(sums.rooms, r.rooms);
        addText(sums.roomRevenue, r.roomRevenue);
        addValue(sums.pickUp, r.pickUp);
        addValue(sums.actualRevenue, r.actualRevenue);
        for (size_t c = 0; c < 6; ++c) addValue(sums.catering[c], r.catering[c]);
    }
    w.row(++row);
    // The last total is labelled in column L rather than F.
    total(w, sums, L);
    w.formatOnlyRowsAfter(row);
    w.save();
    return w.cells;
}

}  // namespace groups_bench
