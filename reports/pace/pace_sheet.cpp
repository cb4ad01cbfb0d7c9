/*
 * Writes the pace report worksheet: sheet-wide formats and titles, one block of rows per hotel,
 * and page breaks on region changes or full pages. An optional company-totals page comes at the
 * end, and the first page's heading row is written last. A private Writer holds the sheet, style
 * and texts and advances row_ as blocks are written, so companyPage starts where hotelBlocks
 * stopped. Every value row puts the line's total column in C and months 1..months in D onward.
 */
#include "reports/pace/pace_sheet.h"

#include "platform/core/text.h"
#include "platform/workbook/constants.h"
#include "reports/frame/excel/excel_output.h"
#include "session/my_globals.h"

namespace reports::pace {

namespace {

// A holds captions, B row labels, C the total and D the first month, so month m lands in column C
// + m.
constexpr int kColA = 1, kColB = 2, kColC = 3, kColD = 4;
// Rows 1..5 hold the title lines and the first heading row, so the first hotel block starts at row
// 7.
constexpr int kFirstBlockRow = 7;
constexpr const char* kTitle = "Rooms Pace Report";

enum class Value { Rooms, Revenue, Rate };

class Writer {
public:
    // Keeps references to the sheet and to the PaceSheet's style and texts, so these must outlive
    // the Writer.
    Writer(wb::Worksheet& s, const PaceSheet& p) : s_(s), style_(p.style), t_(p.texts) {}

    void setUp();
    void hotelBlocks(const std::vector<HotelPace>& hotels);
    void companyPage(const CompanyPace& c, int hotelsShown);
    void firstPageHeading(const std::string& region);

private:
    // For example, 18 months give column 21; number formats reach one column further, to
    // lastMonthColumn() + 1.
    int lastMonthColumn() const { return kColD + style_.months - 1; }
    wb::Range cell(int r, int c) { return s_.cells(r, c); }
    wb::Range span(int r, int c1, int c2) { return s_.range(cell(r, c1), cell(r, c2)); }
    static std::string netLine(bool net) { return net ? "Blocked Net Rooms" : "Blocked Gross Rooms"; }
    std::string statusLine() const { return t_.definitesOnly ? "Definites Only" : "Tentative + Definite"; }

    void titleRows(int r, bool net);
    void headingRow(int r, const std::string& caption, int spanEnd);
    void pageHeader(int r, const std::string& region);
    int hotelBlock(int r, const HotelPace& h);
    void blankNewBusinessTotals(int r, const HotelPace& h);
    void captionA(int r, const std::string& text, bool right);
    void valueRow(int r, const std::string& label, const PaceLine& line, Value v, const char* format);
    void varianceRow(int r, const std::string& label, const PaceLine& a, const PaceLine& b, Value v,
                     const char* format, MarkNegative mark);

    wb::Worksheet& s_;
    const PaceSheetStyle& style_;
    const PaceSheetTexts& t_;
    // The next free row; hotelBlocks advances it, and companyPage starts from it.
    int row_ = kFirstBlockRow;
};

// Columns are read with at(), so a column beyond the line's width throws std::out_of_range instead
// of reading past the end.
double valueOf(const PaceLine& l, Value v, int c) {
    switch (v) {
        case Value::Rooms: return static_cast<double>(l.rooms.at(c));
        case Value::Revenue: return l.revenue.at(c);
        case Value::Rate: return l.rate.at(c);
    }
    // Reached only for a value outside the three enumerators.
    return 0;
}

const char* formatOf(Value v) { return v == Value::Rate ? numfmt::kCents : numfmt::kWholeRedParens; }

// Runs once before any block. It sets row height, fonts, widths and alignment over fixed ranges,
// so rows written later take them on. The title lines go in rows 1..3 of style_.titleColumn.
void Writer::setUp() {
    SetText(s_.range("A1"), RunDateHeading());
    // The pace-month line, and the smaller size on A1..A3, appear only when that text is given.
    if (!t_.paceMonthLine.empty()) {
        SetText(s_.range("A3"), t_.paceMonthLine);
        SetSize(s_.range("A1", "A3"), 10);
    }
    const int t = style_.titleColumn;
    SetText(cell(1, t), kTitle);
    SetText(cell(2, t), netLine(t_.net));
    SetText(cell(3, t), statusLine());
    // Formatting is applied over fixed ranges such as A2:CM4000, so rows past 4000 keep the sheet
    // defaults.
    s_.range("A2", "CM4000").entireRow().setRowHeight(12.75);
    SetSize(cell(1, t), 14);
    SetBold(cell(1, t));
    SetSize(s_.range(cell(2, t), cell(3, t)), 10);
    SetBold(s_.range(cell(2, t), cell(3, t)));
    s_.range(cell(1, t), cell(3, t)).setHorizontalAlignment(wb::xl::Center);
    SetBold(span(5, kColA, style_.firstHeadingBoldEnd));
    ApplyPageLayout(s_, {.printTitleRows = {}, .zoom = style_.zoom});
    // Widths go from general to specific: every column first, then A, B, C and the month columns
    // D..U override it, so this order matters.
    s_.range("A1", "AM4000").entireColumn().setColumnWidth(style_.defaultWidth);
    SetColumnWidth(s_, "A1", style_.widthA);
    SetColumnWidth(s_, "B1", style_.widthB);
    SetColumnWidth(s_, "C1", style_.widthC);
    s_.range("D1", "U1").entireColumn().setColumnWidth(style_.monthWidth);
    s_.range("A1", "AZ4000").font().setName("Arial");
    SetSize(s_.range("A4", "AZ4000"), style_.fontSize);
    s_.range("A4", "AZ5").setHorizontalAlignment(wb::xl::Right);
    s_.range("B4", "B4000").setHorizontalAlignment(wb::xl::Right);
}

// Repeats the title lines at the top of each later page. The run date goes in A, the title in
// style_.pageTitleColumn, and the net and status lines in the two rows below it.
void Writer::titleRows(int r, bool net) {
    const int t = style_.pageTitleColumn;
    SetText(cell(r, kColA), RunDateHeading());
    SetSize(span(r, kColA, t), 10);
    auto title = cell(r, t);
    SetBold(title);
    SetText(title, kTitle);
    SetSize(title, 14);
    title.setHorizontalAlignment(wb::xl::Center);
    // High enough for the title's font in any spreadsheet (15, the height first given, cuts it).
    cell(r, kColA).entireRow().setRowHeight(wb::rowHeightForFont(14));
    for (auto [offset, text] : {std::pair{1, netLine(net)}, std::pair{2, statusLine()}}) {
        auto g = cell(r + offset, t);
        SetBold(g);
        SetSize(g, 10);
        g.setHorizontalAlignment(wb::xl::Center);
        SetText(g, text);
    }
}

// Caption in A, "TOTALS" in C, the month headings in D.., bold and right to `spanEnd`.
void Writer::headingRow(int r, const std::string& caption, int spanEnd) {
    auto a = cell(r, kColA);
    SetText(a, caption);
    SetSize(a, 10);
    a.font().setColor(wb::xl::Blue);
    SetText(cell(r, kColC), "TOTALS");
    span(r, kColC, spanEnd).setHorizontalAlignment(wb::xl::Right);
    for (int m = 1; m <= style_.months; ++m) {
        // A month past the known starts gets a null date, which monthHeading turns into its
        // fallback heading.
        const core::Date start = m <= static_cast<int>(t_.monthStarts.size()) ? t_.monthStarts[m - 1] : core::Date();
        SetText(cell(r, kColC + m), monthHeading(start));
    }
    SetBold(span(r, kColA, spanEnd));
}

// Puts a page break at r, the title lines at r+1..r+3 and the heading row at r+5. The caller then
// advances seven rows, so r+6 stays blank before the next block.
void Writer::pageHeader(int r, const std::string& region) {
    s_.addHPageBreak(cell(r, kColA));
    titleRows(r + 1, t_.net);
    headingRow(r + 5, regionCaption(region), style_.pageHeadingEnd);
}

void Writer::captionA(int r, const std::string& text, bool right) {
    // An empty text writes nothing, so an optional note leaves column A as it was.
    if (text.empty()) return;
    auto a = cell(r, kColA);
    if (right) a.setHorizontalAlignment(wb::xl::Right);
    SetText(a, text);
}

void Writer::valueRow(int r, const std::string& label, const PaceLine& line, Value v, const char* format) {
    SetText(cell(r, kColB), label);
    // C always shows the line's last column, whatever the month count. For example, a 14-wide
    // new-business line in a 12-month report shows months 1..12 and its total, so column 13 is
    // counted in the total but never printed.
    SetNumber(cell(r, kColC), valueOf(line, v, line.width()));
    for (int m = 1; m <= style_.months; ++m) SetNumber(cell(r, kColC + m), valueOf(line, v, m));
    // A null format leaves the cells' existing format; a hotel's first Rooms row passes null.
    if (format) span(r, kColC, lastMonthColumn() + 1).setNumberFormat(format);
}

void Writer::varianceRow(int r, const std::string& label, const PaceLine& a, const PaceLine& b, Value v,
                         const char* format, MarkNegative mark) {
    SetText(cell(r, kColB), label);
    // Room differences go through int64_t, so they print as whole numbers; revenue and rate
    // differences keep their fractions.
    auto diff = [&](int c) {
        const double d = valueOf(a, v, c) - valueOf(b, v, c);
        return v == Value::Rooms ? static_cast<double>(static_cast<int64_t>(d)) : d;
    };
    // The total column is taken at a's width for both lines, so b must be at least that wide or
    // at() throws.
    SetNumber(cell(r, kColC), diff(a.width()), mark);
    for (int m = 1; m <= style_.months; ++m) SetNumber(cell(r, kColC + m), diff(m), mark);
    span(r, kColC, lastMonthColumn() + 1).setNumberFormat(format);
}

// Counts the rows hotelBlock uses: 4 for the on-the-books rows (12 when the budget rows are
// shown), 8 for last year, and 4 more for each optional section. For example, budget plus new
// business give 12 + 8 + 4 = 24.
int blockHeightOf(const PaceSheetTexts& t) {
    int grey = (t.showBudget ? 12 : 4) + 8;  // row after the last-year variances, block-relative
    if (t.lastYearActualRows) grey += 4;
    if (t.newBusinessRows) grey += 4;
    return grey;  // the grey bar is row grey - 1
}

// An unread hotel (no mark) has no new-business totals; a rate total needs rooms and revenue.
void Writer::blankNewBusinessTotals(int r, const HotelPace& h) {
    // An unread hotel loses its rooms and revenue totals at r and r + 1 as well as its rate at r +
    // 2. A read hotel loses only a rate total that rates() left at 0.
    const int w = h.newBusiness.width();
    const bool unread = h.lastYearMark.empty();
    if (unread) {
        cell(r, kColC).setValue(core::Value());
        cell(r + 1, kColC).setValue(core::Value());
    }
    if (unread || !(h.newBusiness.rooms.at(w) > 0 && h.newBusiness.revenue.at(w) > 0))
        cell(r + 2, kColC).setValue(core::Value());
}

// Writes one hotel's rows from row r and returns the number of rows used, blank separators
// included; hotelBlocks adds this to row_. The layout must stay in step with blockHeightOf.
int Writer::hotelBlock(int r, const HotelPace& h) {
    auto name = cell(r, kColA);
    SetText(name, h.hotel.name);
    SetBold(name);
    // This first row gets no number format, so it keeps whatever setUp left on the sheet.
    valueRow(r, "Rooms", h.shown, Value::Rooms, nullptr);
    captionA(r + 1, t_.onBooksNote, false);
    valueRow(r + 1, "Revenue", h.shown, Value::Revenue, formatOf(Value::Revenue));
    valueRow(r + 2, "ADR", h.shown, Value::Rate, formatOf(Value::Rate));
    if (t_.showBudget) {
        valueRow(r + 4, "Budget Rms", h.budget, Value::Rooms, formatOf(Value::Rooms));
        valueRow(r + 5, "Budget Rev", h.budget, Value::Revenue, formatOf(Value::Revenue));
        valueRow(r + 6, "Budget ADR", h.budget, Value::Rate, formatOf(Value::Rate));
        varianceRow(r + 8, "Variance Rms", h.shown, h.budget, Value::Rooms, numfmt::kWholeRedParens, MarkNegative::Red);
        varianceRow(r + 9, "Variance Rev", h.shown, h.budget, Value::Revenue, numfmt::kWholeRedParens,
                    MarkNegative::Red);
        varianceRow(r + 10, "Variance ADR", h.shown, h.budget, Value::Rate, numfmt::kTwoDecimalsRedParens,
                    MarkNegative::Red);
    }
    // With the budget rows shown, the last-year section starts 12 rows down; without them it
    // starts 4 rows down. Either way one blank row comes before it.
    const int s = r + (t_.showBudget ? 12 : 4);
    // Only mark "Y" gets the calced caption; "N" and an unread hotel's empty mark get the plain
    // one.
    captionA(s, h.lastYearMark == "Y" ? "Same Time Last Year (calced)" : "Same Time Last Year", true);
    valueRow(s, "Rooms", h.lastYearShown, Value::Rooms, formatOf(Value::Rooms));
    captionA(s + 1, t_.lastYearNote, t_.lastYearNoteRight);
    valueRow(s + 1, "Revenue", h.lastYearShown, Value::Revenue, formatOf(Value::Revenue));
    valueRow(s + 2, "ADR", h.lastYearShown, Value::Rate, formatOf(Value::Rate));
    varianceRow(s + 4, "Variance Rms", h.shown, h.lastYearShown, Value::Rooms, numfmt::kWholeRedParens,
                MarkNegative::Red);
    varianceRow(s + 5, "Variance Rev", h.shown, h.lastYearShown, Value::Revenue, numfmt::kWholeRedParens,
                MarkNegative::Red);
    varianceRow(s + 6, "Variance ADR", h.shown, h.lastYearShown, Value::Rate, numfmt::kTwoDecimalsRedParens,
                MarkNegative::Red);
    // Each optional section takes three rows plus a blank row, so x moves by 4 for each section
    // shown.
    int x = s + 8;
    if (t_.lastYearActualRows) {
        valueRow(x, t_.lastYearText + " Actual Rooms", h.lastYearActual, Value::Rooms, formatOf(Value::Rooms));
        valueRow(x + 1, t_.lastYearText + " Actual Revenue", h.lastYearActual, Value::Revenue,
                 formatOf(Value::Revenue));
        valueRow(x + 2, t_.lastYearText + " Actual ADR", h.lastYearActual, Value::Rate, formatOf(Value::Rate));
        x += 4;
    }
    if (t_.newBusinessRows) {
        captionA(x, "New Business Booked", true);
        valueRow(x, "Rooms", h.newBusiness, Value::Rooms, formatOf(Value::Rooms));
        captionA(x + 1, t_.newBusinessRange, true);
        valueRow(x + 1, "Revenue", h.newBusiness, Value::Revenue, formatOf(Value::Revenue));
        valueRow(x + 2, "ADR", h.newBusiness, Value::Rate, formatOf(Value::Rate));
        if (t_.blankUnsetNewBusinessTotals) blankNewBusinessTotals(x, h);
        x += 4;
    }
    // The blank row after the last section is shaded from A to the last month, and x - r counts it
    // as part of the block.
    Shade(span(x - 1, kColA, lastMonthColumn()));
    return x - r;
}

// Lays the hotels out in the order given. A new page with its own header starts when the region
// changes (unless sorted by name) or when the page is full. When sorted by name, a full page
// breaks only if the style allows it.
void Writer::hotelBlocks(const std::vector<HotelPace>& hotels) {
    if (hotels.empty()) return;
    // Starting from the first hotel's region keeps the first block from breaking; the first page's
    // heading row is written later, by firstPageHeading.
    std::string pageRegion = hotels.front().hotel.region;
    int onPage = 1;
    for (const HotelPace& h : hotels) {
        const bool regionBreaks = !t_.sortByName;
        // onPage is one more than the number of blocks on the page, so a page holds two blocks.
        // For example, the third hotel sees onPage 3 and breaks.
        const bool full = onPage > 2 && (regionBreaks || style_.breaksWhenSortedByName);
        if ((regionBreaks && h.hotel.region != pageRegion) || full) {
            pageHeader(row_, h.hotel.region);
            pageRegion = h.hotel.region;
            // Skips the seven header rows that pageHeader wrote.
            row_ += 7;
            onPage = 1;
        }
        ++onPage;
        row_ += hotelBlock(row_, h);
    }
}

// Starts a new page at row_, after the last hotel block. A given company net setting takes the
// place of the sheet's net setting in the title.
void Writer::companyPage(const CompanyPace& c, int hotelsShown) {
    const int r = row_;
    s_.addHPageBreak(cell(r, kColA));
    titleRows(r + 1, t_.companyNet.value_or(t_.net));
    const int t = r + 5;
    // A zero companyHeadingEnd makes the heading run to the last month column.
    headingRow(t, "Company Totals", style_.companyHeadingEnd ? style_.companyHeadingEnd : lastMonthColumn());
    const char* whole = numfmt::kWholeRedParens;
    captionA(t + 2, "Totals-All Properties-" + std::to_string(hotelsShown), true);
    valueRow(t + 2, "Rooms", c.onBooks, Value::Rooms, whole);
    valueRow(t + 3, "Revenue", c.onBooks, Value::Revenue, whole);
    valueRow(t + 4, "ADR", c.onBooks, Value::Rate, numfmt::kCents);
    // Budget rows appear unless the texts tie them to showBudget and showBudget is off.
    const bool budgetRows = !t_.companyBudgetFollowsShowBudget || t_.showBudget;
    if (budgetRows) {
        valueRow(t + 6, "Budget Rms", c.budget, Value::Rooms, whole);
        valueRow(t + 7, "Budget Rev", c.budget, Value::Revenue, whole);
        valueRow(t + 8, "Budget ADR", c.budget, Value::Rate, numfmt::kCents);
        varianceRow(t + 10, "Variance Rms", c.onBooks, c.budget, Value::Rooms, whole, MarkNegative::No);
        varianceRow(t + 11, "Variance Rev", c.onBooks, c.budget, Value::Revenue, whole, MarkNegative::No);
    }
    // Without the budget rows everything below moves up 8 rows, so e + 14 lands at t + 6, just
    // under the on-the-books rows.
    const int e = t + (budgetRows ? 0 : -8);
    // Both last-year captions show the number of hotels that had last-year rooms, the same set
    // that comparable and lastYear were summed over.
    const std::string withLastYear = std::to_string(c.hotelsWithLastYear);
    captionA(e + 14, "Properties w/Same Time Last Yr - " + withLastYear, true);
    valueRow(e + 14, "Rooms", c.comparable, Value::Rooms, whole);
    valueRow(e + 15, "Revenue", c.comparable, Value::Revenue, whole);
    valueRow(e + 16, "ADR", c.comparable, Value::Rate, numfmt::kCents);
    captionA(e + 18, "Same Time Last Year - " + withLastYear, true);
    valueRow(e + 18, "Rooms", c.lastYear, Value::Rooms, whole);
    valueRow(e + 19, "Revenue", c.lastYear, Value::Revenue, whole);
    valueRow(e + 20, "ADR", c.lastYear, Value::Rate, numfmt::kCents);
    varianceRow(e + 22, "Variance Rms", c.comparable, c.lastYear, Value::Rooms, whole, MarkNegative::No);
    varianceRow(e + 23, "Variance Rev", c.comparable, c.lastYear, Value::Revenue, whole, MarkNegative::No);
    // Only the totals-with-new-business layout goes on to the actual and new-business rows.
    if (t_.company != PaceSheetTexts::Company::TotalsWithNewBusiness) return;
    int x = e + 25;
    if (t_.lastYearActualRows) {
        valueRow(x, t_.lastYearText + " Actual Rooms", c.lastYearActual, Value::Rooms, whole);
        valueRow(x + 1, t_.lastYearText + " Actual Revenue", c.lastYearActual, Value::Revenue, whole);
        valueRow(x + 2, t_.lastYearText + " Actual ADR", c.lastYearActual, Value::Rate, numfmt::kCents);
        x += 4;
    }
    captionA(x, "New Business Booked", true);
    valueRow(x, "Rooms", c.newBusiness, Value::Rooms, whole);
    captionA(x + 1, t_.companyRange, true);
    valueRow(x + 1, "Revenue", c.newBusiness, Value::Revenue, whole);
    valueRow(x + 2, "ADR", c.newBusiness, Value::Rate, numfmt::kCents);
}

void Writer::firstPageHeading(const std::string& region) {
    // Row 5 is written only after the blocks. When sorted by name it has no caption; otherwise it
    // shows the first hotel's region.
    headingRow(5, t_.sortByName ? std::string() : regionCaption(region), lastMonthColumn());
    if (!t_.sortByName) s_.range("A5").setHorizontalAlignment(wb::xl::Left);
}

}  // namespace

std::string monthHeading(core::Date start) {
    // The heading comes from the date 16 days after the period start, so a period starting on the
    // 20th of a month is headed with the next month. The result is an apostrophe, three letters of
    // the month name, a dash and the last two digits of the year.
    const core::Date d = (start.isNull() ? core::Date::fromYmd(1899, 12, 30) : start).addDays(16);
    const std::string name = MyGlobals::MonthNameOf(std::to_string(d.month()));
    const std::string year = std::to_string(d.year());
    return "'" + name.substr(0, 3) + "-" + year.substr(year.size() >= 2 ? year.size() - 2 : 0);
}

std::string regionCaption(const std::string& region) {
    const auto& list = MyGlobals::RegionList;
    int64_t k = 0;
    // When the trimmed region parses to a number k from 1 to the list size, entry k - 1 gives the
    // caption. Anything else, including an empty list, prints as "Region " followed by the region
    // text unchanged.
    if (!list.empty() && core::parseInt(core::trimmed(region), k) && k >= 1 && k <= static_cast<int64_t>(list.size()))
        return list[static_cast<size_t>(k - 1)].description;
    return "Region " + region;
}

int blockHeight(const PaceSheetTexts& t) { return blockHeightOf(t); }

std::string rangeCaption(core::Date from, core::Date to) {
    return "From " + core::shortDate(from) + " through " + core::shortDate(to);
}

// Copies the four switches and the month starts; every other text keeps its default until callers
// such as addNewBusiness fill it in.
PaceSheetTexts sheetTexts(const SheetSwitches& s, std::vector<core::Date> monthStarts) {
    PaceSheetTexts t;
    t.net = s.net;
    t.definitesOnly = s.definitesOnly;
    t.showBudget = s.showBudget;
    t.sortByName = s.sortByName;
    t.monthStarts = std::move(monthStarts);
    return t;
}

void addNewBusiness(PaceSheetTexts& t, core::Date from, core::Date to, bool rangeOnCompanyPage) {
    // Unless both dates are set, the new-business rows stay off and no range caption is made.
    if (from.isNull() || to.isNull()) return;
    t.newBusinessRows = true;
    t.newBusinessRange = rangeCaption(from, to);
    // The company page's range caption is copied only when asked; otherwise it keeps the value it
    // had.
    if (rangeOnCompanyPage) t.companyRange = t.newBusinessRange;
}

// The order of calls matters: setUp formats the sheet, hotelBlocks advances the row that
// companyPage starts from, and firstPageHeading fills row 5 last. The company page needs both a
// company and a company layout other than None.
void writePaceSheet(wb::Worksheet& s, const PaceSheet& sheet, const std::vector<HotelPace>& hotels,
                    const CompanyPace* company) {
    Writer w(s, sheet);
    w.setUp();
    if (hotels.empty()) return;  // nothing to head or total
    w.hotelBlocks(hotels);
    if (company && sheet.texts.company != PaceSheetTexts::Company::None)
        w.companyPage(*company, company->hotelsProcessed);
    w.firstPageHeading(hotels.front().hotel.region);
}

}  // namespace reports::pace
