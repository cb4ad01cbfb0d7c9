/*
 * Lays out the annual report worksheet. SheetWriter walks the ordered rows once and tracks three
 * things: the next free sheet row, the region last headed, and how many blocks are on the page. A
 * new page heading is written when the page is full or, outside sorted mode, when the region
 * changes. Each hotel gets a twelve-row block built from FigureLine lists by writeLines. The
 * company totals page comes next, and the first page's header row 5 is written last.
 */
#include "reports/annual/annual_sheet.h"

#include <vector>

#include "platform/core/text.h"
#include "reports/annual/sheet_look.h"
#include "reports/frame/excel/excel_output.h"
#include "session/my_globals.h"

namespace reports::annual {

namespace {

constexpr int kLabelColumn = 2;
constexpr int kYearColumn = 3;
// Column 15 (O): the year column 3 plus one column per period.
constexpr int kLastPeriodColumn = kYearColumn + kPeriods;  // O
constexpr int kCompanyFormatEnd = 22;                      // V
// The first page's first block; later pages set their own start in pageHeading.
constexpr int kFirstBlockRow = 7;
constexpr int kBlocksPerPage = 3;
// Lines use offsets 0 to 10, and the block's last row (offset 11) is shaded.
constexpr int kBlockRows = 12;

// One line of figures: label in B, the year in C, periods in D..O; a variance
// line writes values minus `minus`, negatives in red.
struct FigureLine {
    int offset;
    std::string label;
    // Points into a hotel row or a local Figures array, which must stay alive while writeLines
    // runs.
    const Figures* values;
    const Figures* minus = nullptr;
    // Applied to columns C through formatEnd; a null format leaves the cells as written.
    const char* format = nullptr;
};

// The year cell (index kYear) goes to column C and period p to column 3 + p, so period 1 lands in
// D and period 12 in O. A line's format spans C to formatEnd: V for company lines, O for hotel
// lines.
void writeLines(wb::Worksheet& s, int first, const std::vector<FigureLine>& lines, int formatEnd) {
    for (const FigureLine& l : lines) {
        const int r = first + l.offset;
        SetText(s.cells(r, kLabelColumn), l.label);
        auto put = [&](int column, int i) {
            if (!l.minus) return SetNumber(s.cells(r, column), (*l.values)[i]);
            SetNumber(s.cells(r, column), (*l.values)[i] - (*l.minus)[i], MarkNegative::Red);
        };
        put(kYearColumn, kYear);
        for (int p = 1; p <= kPeriods; ++p) put(kYearColumn + p, p);
        if (l.format) s.range(s.cells(r, kYearColumn), s.cells(r, formatEnd)).setNumberFormat(l.format);
    }
}

std::string compareWord(const AnnualOptions& o) { return o.printActuals ? "Actual" : "Budget"; }

// Booked, comparison and variance lines (variances the other way round with actuals).
std::vector<FigureLine> budgetLines(const HotelRow& h, const AnnualOptions& o) {
    using M = Measure;
    const std::string cmp = compareWord(o);
    // With actuals printed, the pair is swapped, so the variance becomes compare minus booked. For
    // example, 90 booked rooms against 100 actual gives 10 rather than -10.
    auto variance = [&](M booked, M compare) {
        return o.printActuals ? std::pair{&h[compare], &h[booked]} : std::pair{&h[booked], &h[compare]};
    };
    const auto [rooms, roomsMinus] = variance(M::TotalRooms, M::CompareRooms);
    const auto [revenue, revenueMinus] = variance(M::TotalRevenue, M::CompareRevenue);
    const auto [adr, adrMinus] = variance(M::TotalADR, M::CompareADR);
    // Offsets 3 and 7 stay empty as spacers between the groups.
    return {
        {0, "Rooms", &h[M::TotalRooms]},
        {1, "Revenue", &h[M::TotalRevenue], nullptr, numfmt::kWholeRedParens},
        {2, "ADR", &h[M::TotalADR], nullptr, numfmt::kCents},
        {4, cmp + " Rms", &h[M::CompareRooms]},
        {5, cmp + " Rev", &h[M::CompareRevenue], nullptr, numfmt::kWholeRedParens},
        {6, cmp + " ADR", &h[M::CompareADR], nullptr, numfmt::kCents},
        {8, "Variance Rms", rooms, roomsMinus, numfmt::kWholeRedParens},
        {9, "Variance Rev", revenue, revenueMinus, numfmt::kWholeRedParens},
        {10, "Variance ADR", adr, adrMinus, numfmt::kTwoDecimalsRedParens},
    };
}

// The definite/tentative layout has no comparison or variance lines, so the compare options leave
// it unchanged.
std::vector<FigureLine> splitLines(const HotelRow& h) {
    using M = Measure;
    return {
        {0, "Definite Rms", &h[M::DefiniteRooms]},
        {1, "Revenue", &h[M::DefiniteRevenue], nullptr, numfmt::kWholeRedParens},
        {2, "ADR", &h[M::DefiniteADR], nullptr, numfmt::kCents},
        {4, "Tentative Rms", &h[M::TentativeRooms]},
        {5, "Tentative Rev", &h[M::TentativeRevenue], nullptr, numfmt::kWholeRedParens},
        {6, "Tentative ADR", &h[M::TentativeADR], nullptr, numfmt::kCents},
        {8, "Total Rms", &h[M::TotalRooms], nullptr, numfmt::kWholeRedParens},
        {9, "Total Rev", &h[M::TotalRevenue], nullptr, numfmt::kWholeRedParens},
        {10, "Total ADR", &h[M::TotalADR], nullptr, numfmt::kTwoDecimalsRedParens},
    };
}

// Company figures carry no font colour: negatives are red through the format only.
void writeCompanyLines(wb::Worksheet& s, int first, const CompanyTotals& c, const AnnualOptions& o) {
    Figures roomsVariance{}, revenueVariance{};
    // Gives the same direction as the hotel variances: with actuals, 950 booked against 1000
    // actual gives 50. Unlike a hotel block, there is no ADR variance line.
    const double sign = o.printActuals ? -1 : 1;
    // Index 0 is never used; the cells run from period 1 to the year cell 13.
    for (int i = 1; i <= kYear; ++i) {
        roomsVariance[i] = sign * (c.rooms[i] - c.compareRooms[i]);
        revenueVariance[i] = sign * (c.revenue[i] - c.compareRevenue[i]);
    }
    const std::string cmp = compareWord(o);
    writeLines(s, first,
               {{0, "Rooms", &c.rooms, nullptr, numfmt::kWholeRedParens},
                {1, "Revenue", &c.revenue, nullptr, numfmt::kWholeRedParens},
                {2, "ADR", &c.adr, nullptr, numfmt::kCents},
                {4, cmp + " Rms", &c.compareRooms, nullptr, numfmt::kWholeRedParens},
                {5, cmp + " Rev", &c.compareRevenue, nullptr, numfmt::kWholeRedParens},
                {6, cmp + " ADR", &c.compareAdr, nullptr, numfmt::kCents},
                {8, "Variance Rms", &roomsVariance, nullptr, numfmt::kWholeRedParens},
                {9, "Variance Rev", &revenueVariance, nullptr, numfmt::kWholeRedParens}},
               kCompanyFormatEnd);
}

// Holds references to the sheet, the data and the options, so it must not outlive them. write() is
// meant to run once, because the page counters start only from their initial values.
class SheetWriter {
public:
    SheetWriter(wb::Worksheet& s, const AnnualData& d, const AnnualOptions& o) : s_(s), d_(d), o_(o) {}

    void write() {
        writeHeading();
        formatSheet();
        // Seeded with the first row's region, so the first hotel does not trigger a region
        // heading. The first page's titles come from writeHeading instead.
        currentRegion_ = d_.rows.empty() ? std::string() : d_.rows.front().region;
        for (const HotelRow& row : d_.rows) {
            const bool sorted = o_.sortedMode();
            // hotelsOnPage_ starts at 1 and each block adds one. After three blocks it is 4, and 4
            // > 3 starts a new page before the fourth hotel.
            if (hotelsOnPage_ > kBlocksPerPage || (!sorted && currentRegion_ != row.region))
                pageHeading(sorted ? Heading::Sorted : Heading::Region, row.region);
            hotelBlock(row);
        }
        companyPage();
        firstPageHeader();
    }

private:
    enum class Heading { Region, Sorted, Company };

    wb::Range cell(int r, int c) { return s_.cells(r, c); }
    wb::Range rowSpan(int r, int from, int to) { return s_.range(cell(r, from), cell(r, to)); }

    void captionStyle(wb::Range g, double size) {
        SetBold(g);
        SetSize(g, size);
        g.setHorizontalAlignment(wb::xl::Center);
    }

    std::string statusCaption() const { return o_.tentatives ? "Tentative + Definite" : "Definites Only"; }

    void writeHeading() {
        SetText(s_.range("A1"), RunDateHeading());
        if (!o_.segment.empty()) SetText(s_.range("A2"), "Segment:  " + o_.segment);
        SetText(s_.range("G1"), "Annual Report By Month");
        // entireRow widens the range, so every row from 2 to 4000 gets this height.
        s_.range("A2", "CM4000").entireRow().setRowHeight(12.75);
        // The workbook heading passes the ticked useActuals, whereas page headings always pass
        // true.
        SetText(s_.range("G2"), roomCaption(o_.useActuals, o_.net, o_.printActuals));
        SetText(s_.range("G3"), statusCaption());
    }

    void formatSheet() {
        FormatTitleBlock(s_);
        auto& page = s_.pageSetup();
        page.setOrientation(wb::xl::Landscape);
        SetListMargins(page);
        page.setZoom(90);
        FormatColumns(s_, {"A1:AM4000", 8, 22, 11, 9, "A1:AZ4000", "A4:AZ4000", 8});
        s_.range("B4", "B4000").setHorizontalAlignment(wb::xl::Right);
    }

    // Captions come from the periods of the last hotel read, or from the calendar months when no
    // hotel was read.
    void periodHeaders(int r) {
        SetText(cell(r, kYearColumn), "TOTALS");
        for (int p = 1; p <= kPeriods; ++p)
            cell(r, kYearColumn + p).setValue(periodCaption(d_.periods.start[p], d_.yearSuffix));
    }

    // A page break before the current row, the titles, and the period header row
    // four rows down; returns that row.
    int pageHeading(Heading kind, const std::string& region) {
        // Example: with sheetRow_ at 43, the break goes above row 43, the titles fill rows 44 to
        // 46, the header is row 48 and the next block starts at row 50.
        const int s = sheetRow_;
        s_.addHPageBreak(cell(s, 1));
        const int r = s + 1;
        // A company page keeps the region last set.
        if (kind != Heading::Company) currentRegion_ = region;
        captionStyle(cell(r, 7), 14);
        SetText(cell(r, 1), RunDateHeading());
        SetSize(cell(r, 1), 10);
        SetText(cell(r, 7), "Annual Report By Month");
        // High enough for the title's font in any spreadsheet (15, the height first given, cuts it).
        rowSpan(r, 1, 1).entireRow().setRowHeight(wb::rowHeightForFont(14));
        if (!o_.segment.empty()) SetText(cell(r + 1, 1), "Segment:  " + o_.segment);
        SetSize(cell(r + 1, 1), 10);
        captionStyle(cell(r + 1, 7), 10);
        // Only region pages show the slippage caption; sorted and company pages show the actuals
        // caption even when actuals are printed.
        const bool slippage = kind == Heading::Region && o_.printActuals;
        SetText(cell(r + 1, 7), roomCaption(true, o_.net, slippage));
        captionStyle(cell(r + 2, 7), 10);
        SetText(cell(r + 2, 7), statusCaption());
        const int header = r + 4;
        // Sorted pages leave the header's column A plain, because each sorted block carries its
        // own region caption.
        if (kind != Heading::Sorted) {
            SetSize(cell(header, 1), 10);
            cell(header, 1).font().setColor(wb::xl::Blue);
        }
        if (kind == Heading::Region) SetText(cell(header, 1), regionCaption(currentRegion_));
        SetText(cell(header, kYearColumn), "TOTALS");
        rowSpan(header, kYearColumn, kLastPeriodColumn).setHorizontalAlignment(wb::xl::Right);
        periodHeaders(header);
        SetBold(rowSpan(header, 1, kLastPeriodColumn));
        // Returns without moving sheetRow_ or resetting the page count; companyPage places its
        // lines relative to the header.
        if (kind == Heading::Company) {
            SetText(cell(header, 1), "Company Totals");
            return header;
        }
        // Blocks start two rows below the header, and the count restarts at 1 so that three blocks
        // fit on the page.
        sheetRow_ = r + 6;
        hotelsOnPage_ = 1;
        return header;
    }

    void hotelBlock(const HotelRow& row) {
        const int r = sheetRow_;
        ++hotelsOnPage_;
        SetText(cell(r, 1), row.name);
        SetBold(cell(r, 1));
        // Sorted page headings show no region, so each block writes its region under the hotel
        // name.
        if (o_.sortedMode()) {
            currentRegion_ = row.region;
            SetText(cell(r + 1, 1), regionCaption(row.region));
        }
        // The separate layout takes precedence over the budget layout, whatever the compare
        // options are.
        writeLines(s_, r, o_.separateLayout ? splitLines(row) : budgetLines(row, o_), kLastPeriodColumn);
        Shade(rowSpan(r + kBlockRows - 1, 1, kLastPeriodColumn));
        sheetRow_ = r + kBlockRows;
    }

    void companyPage() {
        const int header = pageHeading(Heading::Company, {});
        const int first = header + 2;
        // The count includes every listed hotel, including those that were not read.
        SetText(cell(first, 1), "Totals-All Properties-" + std::to_string(d_.hotelCount));
        cell(first, 1).setHorizontalAlignment(wb::xl::Right);
        writeCompanyLines(s_, first, d_.company, o_);
    }

    void firstPageHeader() {
        constexpr int kRow = 5;
        // Row 5 is the first page's header, two rows above kFirstBlockRow. Sorted mode, or a sheet
        // with no rows, leaves its column A empty.
        if (!o_.sortedMode() && !d_.rows.empty()) {
            wb::Range a = cell(kRow, 1);
            SetText(a, regionCaption(d_.rows.front().region));
            SetSize(a, 10);
            a.font().setColor(wb::xl::Blue);
            a.setHorizontalAlignment(wb::xl::Left);
        }
        periodHeaders(kRow);
    }

    wb::Worksheet& s_;
    const AnnualData& d_;
    const AnnualOptions& o_;
    int sheetRow_ = kFirstBlockRow;
    std::string currentRegion_;
    int hotelsOnPage_ = 1;
};

}  // namespace

std::string regionCaption(const std::string& code) {
    const auto& list = MyGlobals::RegionList;
    int64_t n = 0;
    // Example: code " 2 " trims to 2 and gives the second entry's description. Code "0" or "A"
    // fails the test and yields "Region 0" or "Region A", using the untrimmed code.
    if (!list.empty() && core::parseInt(core::trimmed(code), n) && n >= 1 && n <= static_cast<int64_t>(list.size()))
        return list[static_cast<size_t>(n - 1)].description;
    return "Region " + code;
}

std::string roomCaption(bool useActuals, bool net, bool printActuals) {
    const std::string basis = net ? "Net" : "Gross";
    // printActuals overrides useActuals. For example, (true, true, true) gives "Net vs Actual -
    // Slippage" and (true, false, false) gives "Actual + Gross Rooms".
    if (printActuals) return basis + " vs Actual - Slippage";
    return useActuals ? "Actual + " + basis + " Rooms" : basis + " Rooms";
}

void writeAnnualSheet(wb::Worksheet& sheet, const AnnualData& data, const AnnualOptions& o) {
    // A temporary writer, so its counters start fresh on every call.
    SheetWriter(sheet, data, o).write();
}

}  // namespace reports::annual
