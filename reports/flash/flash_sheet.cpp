/*
 * Writes a finished FlashGrid onto a new worksheet in three steps. layout sets the title, merged
 * group headings, column widths, number formats, fonts and alignment. dataRows writes the rows
 * from row 7, adding shaded separators between hotels and regions and returning the last row used.
 * headings fills row 5 and shades spacer columns and a closing row down from that last row. Most
 * styling goes through eachPiece, so a format never spreads into a merged heading it only crosses.
 */
#include "reports/flash/flash_sheet.h"

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "reports/frame/excel/excel_output.h"

namespace reports::flash {

const FlashSheetStyle kFlashRep1Style{"Sales Results Flash Report", 4000, true, true, false, false, 1, 2};
const FlashSheetStyle kFlashRep2Style{"Sales Results Flash Report2", 1000, false, false, true, true, 0, 1};

namespace {

// Column numbers of the sheet (A = 1).
enum Col : int {
    // Only columns used by number are listed; values follow the letters, so AA = 27 and AY = 51.
    A = 1, C = 3, D = 4, F = 6, G = 7, H = 8, I = 9, J = 10, K = 11, L = 12, M = 13, N = 14, O = 15, P = 16,
    Q = 17, R = 18, S = 19, T = 20, U = 21, V = 22, W = 23, X = 24, Y = 25, Z = 26, AA = 27, AB = 28, AC = 29,
    AD = 30, AE = 31, AF = 32, AG = 33, AH = 34, AI = 35, AJ = 36, AK = 37, AL = 38, AM = 39, AN = 40, AO = 41,
    AR = 44, AT = 46, AU = 47, AV = 48, AY = 51, BA = 53,
};

// Rows 1 to 5 hold headings and the panes freeze at row 6, so data begins below.
constexpr int kFirstDataRow = 7;
constexpr int kWideSeparator = AY;   // with the catering block
constexpr int kNarrowSeparator = 43;  // A to AQ

// at("AB", 7) gives "AB7".
std::string at(const char* column, int row) { return std::string(column) + std::to_string(row); }

wb::Range span(wb::Worksheet& s, int top, int left, int bottom, int right) {
    return s.range(s.cells(top, left), s.cells(bottom, right));
}

void merged(wb::Worksheet& s, const char* a, const char* b, const char* text = nullptr) {
    wb::Range r = s.range(a, b);
    r.setMergeCells(true);
    if (text) SetText(r, text);
}

// Calls fn on the pieces of a block that leave out every merged area the
// block cuts: such an area gets fn once, whole, when the block holds its
// top-left cell (the cell whose format the area shows), else not at all. The
// workbook model gives a format that touches a merged area to the whole area,
// which would restyle a heading the block only crosses.
void eachPiece(wb::Worksheet& s, wb::Range block, const std::function<void(wb::Range)>& fn) {
    // Merged areas that lie wholly inside the block are left alone, since styling the block styles
    // them whole anyway.
    const wb::Rect r = block.area();
    std::vector<wb::Rect> cut;
    for (const wb::Rect& m : s.mergedAreas())
        if (m.intersects(r) && !r.contains(m)) cut.push_back(m);
    if (cut.empty()) {
        fn(block);
        return;
    }
    // The block's edges, plus each cut area's edges clamped to the block, split it into a grid.
    // std::set sorts the edges and drops duplicates.
    std::set<int> rowEdges{r.top, r.bottom + 1}, colEdges{r.left, r.right + 1};
    for (const wb::Rect& m : cut) {
        rowEdges.insert(std::clamp(m.top, r.top, r.bottom + 1));
        rowEdges.insert(std::clamp(m.bottom + 1, r.top, r.bottom + 1));
        colEdges.insert(std::clamp(m.left, r.left, r.right + 1));
        colEdges.insert(std::clamp(m.right + 1, r.left, r.right + 1));
    }
    const std::vector<int> rows(rowEdges.begin(), rowEdges.end()), cols(colEdges.begin(), colEdges.end());
    for (size_t i = 0; i + 1 < rows.size(); ++i) {
        // Columns start at 1, so 0 means no run of free pieces is open.
        int runLeft = 0;
        auto flush = [&](int right) {
            if (runLeft) fn(s.range(s.cells(rows[i], runLeft), s.cells(rows[i + 1] - 1, right)));
            runLeft = 0;
        };
        for (size_t j = 0; j + 1 < cols.size(); ++j) {
            // Example: block A1:F1 with merged C1:D2 gives column edges {1,3,5,7} and row edges
            // {1,2}. fn then gets A1:B1, C1:D2 whole, and E1:F1.
            const wb::Rect piece{rows[i], cols[j], rows[i + 1] - 1, cols[j + 1] - 1};
            auto m = std::find_if(cut.begin(), cut.end(), [&](const wb::Rect& a) { return a.intersects(piece); });
            if (m == cut.end()) {
                if (!runLeft) runLeft = piece.left;
                continue;
            }
            flush(piece.left - 1);
            // The top-left test holds only when the area's top-left cell lies inside the block;
            // clamped pieces never match it.
            if (piece.top == m->top && piece.left == m->left)
                fn(s.range(s.cells(m->top, m->left), s.cells(m->bottom, m->right)));
        }
        // Closes the last free run of this band at the block's right edge.
        flush(r.right);
    }
}

struct Width {
    const char* from;
    const char* to;
    double width;
};

// Holds references to the output, options and style, so all three must outlive it. writeFlashSheet
// calls layout, dataRows and headings in that order.
class FlashSheet {
public:
    FlashSheet(ExcelOutput& out, const FlashSheetOptions& o, const FlashSheetStyle& style)
        : out_(out), s_(out.sheet()), o_(o), style_(style) {}

    void layout(const FlashPeriod& p);
    int dataRows(const FlashGrid& grid);
    void headings(int last);

private:
    void groupHeadings();
    void widths();
    void formats();
    void writeRow(const FlashRow& row, int r);
    void quotient(int r, int column, double num, double den, int test1, int test2);
    void separator(int r, bool thin);
    int separatorWidth() const { return o_.catering ? kWideSeparator : kNarrowSeparator; }
    // The named column's cell on the style's last formatted row.
    std::string lastRow(const char* column) const { return at(column, style_.lastFormattedRow); }
    void bold(wb::Range r) { eachPiece(s_, r, SetBold); }
    void size(wb::Range r, double points) { eachPiece(s_, r, [points](wb::Range p) { SetSize(p, points); }); }
    void align(wb::Range r, int alignment) {
        eachPiece(s_, r, [alignment](wb::Range p) { p.setHorizontalAlignment(alignment); });
    }

    ExcelOutput& out_;
    wb::Worksheet& s_;
    const FlashSheetOptions& o_;
    const FlashSheetStyle& style_;
};

void FlashSheet::layout(const FlashPeriod& p) {
    SetText(s_.range("A2"), style_.title);
    SetSize(s_.range("A2"), 12);
    SetBold(s_.range("A2", "A4"));
    ApplyPageLayout(s_, {.printTitleRows = "$1:$5", .zoom = 75});
    SetText(s_.range("A3"), DateRangeHeading(p.first, p.last));
    // G6 is selected first so the frozen panes keep rows 1 to 5 and columns A to F in view.
    s_.range("G6").select();
    out_.ExcelApp().activeWindow().setFreezePanes(true);
    SetText(s_.range("A4"), "Status: " + statusText(o_.status));
    groupHeadings();
    merged(s_, "S2", "AB2");
    merged(s_, "AD2", "AM2");
    if (o_.catering) merged(s_, "AO2", "AS2");
    merged(s_, "F3", "F5", "Region");
    s_.range("F5").setOrientation(90);
    SetText(s_.range("S2"), "GROUP PRODUCTION (BOOKING PACE)");
    SetText(s_.range("AD2"), o_.transient ? "GROUP/TRANSIENT CONSUMPTION" : "GROUP CONSUMPTION");
    if (o_.catering) {
        SetText(s_.range("AO2"), "CATERING PRODUCTION");
        SetBold(s_.range("AO2"));
    }
    SetBold(s_.range("S2"));
    SetBold(s_.range("AD2"));

    const char* const accountHeadings[] = {"New Accounts", "New Account Contacts", "New Contacts Existing Accts"};
    // With catering, columns AO to AT hold the six catering figures and AU is a spacer. The three
    // account columns therefore move from AO to AV.
    const int firstAccountColumn = o_.catering ? AV : AO;
    for (int k = 0; k < 3; ++k) {
        const int c = firstAccountColumn + k;
        // Each account heading fills rows 1 to 5 of its column, and the row-5 cell is turned
        // upright.
        wb::Range whole = span(s_, 1, c, 5, c);
        whole.setMergeCells(true);
        SetText(whole, accountHeadings[k]);
        s_.cells(5, c).setOrientation(90);
        if (k > 0) s_.cells(5, c).setWrapText(true);
    }
    SetBold(span(s_, 1, firstAccountColumn, 5, firstAccountColumn + 2));

    // Each "left:right" string is split at the colon into the two corner cells.
    for (const char* b : {"S2:AB2", "AD2:AM2"}) {
        const std::string range(b);
        const auto colon = range.find(':');
        s_.range(range.substr(0, colon), range.substr(colon + 1))
            .borderAround(wb::xl::Continuous, wb::xl::Thin, wb::xl::Automatic, wb::xl::Automatic);
    }
    size(s_.range("AO1", "AX5"), 7);
    widths();
    formats();
    if (o_.hidePoints)
        for (const char* c : {"M1", "N1", "O1", "P1", "Q1"}) s_.range(c).entireColumn().setHidden(true);

    const int last = style_.lastFormattedRow;
    if (style_.rowHeights) {
        // Only with the style's rowHeights flag: every row from 2 to the last formatted row gets
        // 12.75 points.
        s_.range("A2", at("CM", last)).entireRow().setRowHeight(12.75);
        // The 12-point title in A2 needs more: 12.75 cuts it in any spreadsheet.
        s_.range("A2").entireRow().setRowHeight(wb::rowHeightForFont(12));
    }
    eachPiece(s_, s_.range("A1", lastRow("CM")), [](wb::Range r) { r.font().setName("Arial"); });
    // This blanket 7-point size is why A2 is set back to 12 and B2 to 10 below; those lines must
    // stay after it.
    size(s_.range("A2", lastRow("CM")), 7);

    align(s_.range("B2", "CM4"), wb::xl::Center);
    align(s_.range("A5", "CM5"), wb::xl::Right);
    align(s_.range("E2", lastRow("F")), wb::xl::Center);
    SetSize(s_.range("A2"), 12);
    if (style_.titleLinesSize10) size(s_.range("A3", "A4"), 10);
    SetSize(s_.range("B2"), 10);
    for (const char* b : {"I3:L4", "N3:Q4", "S3:V4", "X3:AB4", "AD3:AG4", "AI3:AM4"}) {
        const std::string range(b);
        const auto colon = range.find(':');
        align(s_.range(range.substr(0, colon), range.substr(colon + 1)), wb::xl::Center);
    }
    // Comes after the centring of row 2 onward, which starts at column B, so the title cells read
    // from the left.
    align(s_.range("A2", "A3"), wb::xl::Left);
    align(s_.range("S2", "AB2"), wb::xl::Center);
    align(s_.range("AD2", "AM2"), wb::xl::Center);
}

void FlashSheet::groupHeadings() {
    const char* actuals = o_.transient ? "Group/Transient Actuals" : "Group Actuals";
    struct Block {
        const char *left, *right, *row3, *row4;
    };
    const Block blocks[] = {
        {"I", "L", "TOTAL", "CALLS w/GOALS"},     {"N", "Q", "TOTAL", "POINTS w/GOALS"},
        {"S", "V", "Group Bookings", "Rooms"},    {"X", "AB", "Group Bookings", "Revenue"},
        {"AD", "AG", actuals, "Rooms"},           {"AI", "AM", actuals, "Revenue"},
    };
    for (const Block& b : blocks) {
        // Rows 3 and 4 of each block are merged apart, and the text goes in the block's left cell.
        s_.range(at(b.left, 3), at(b.right, 3)).setMergeCells(true);
        s_.range(at(b.left, 4), at(b.right, 4)).setMergeCells(true);
        SetText(s_.range(at(b.left, 3)), b.row3);
        SetText(s_.range(at(b.left, 4)), b.row4);
    }
    if (o_.catering) merged(s_, "AO4", "AS4", "Revenue");
}

void FlashSheet::widths() {
    // Every column from A to BX starts at width 4. Later entries override earlier ones: AA ends at
    // 5, and AC and AN at 0.5, because their spacer entries come after their wider ranges.
    s_.range("A1", "BX1").entireColumn().setColumnWidth(4);
    static const Width common[] = {
        {"A", "A", 18},     {"B", "B", 1},      {"C", "C", 3},      {"D", "D", 12},     {"E", "E", 6},
        {"F", "F", 3},      {"H", "H", 0.5},    {"G", "G", 6},      {"M", "M", 0.5},    {"L", "L", 4.25},
        {"Q", "Q", 4.25},   {"V", "V", 4.25},   {"AA", "AA", 4.25}, {"S", "T", 5},      {"U", "V", 4.25},
        {"X", "Y", 5},      {"Z", "AA", 5},     {"AB", "AB", 5},    {"AC", "AD", 5},    {"AE", "AF", 4.25},
        {"AG", "AI", 5},    {"AJ", "AK", 5},    {"AL", "AL", 5},    {"AM", "AN", 5},    {"R", "R", 0.5},
        {"W", "W", 0.5},    {"AC", "AC", 0.5},  {"AH", "AH", 0.5},  {"AN", "AN", 0.5},  {"AU", "AU", 0.5},
    };
    static const Width withCatering[] = {{"AY", "AY", 0.5}, {"AO", "AS", 5}, {"AW", "AX", 3}};
    static const Width withoutCatering[] = {{"AO", "AQ", 3}, {"AR", "AR", 0.5}};
    // Widths address whole columns, so row 1 is enough.
    auto apply = [&](const Width& w) { s_.range(at(w.from, 1), at(w.to, 1)).entireColumn().setColumnWidth(w.width); };
    for (const Width& w : common) apply(w);
    if (o_.catering)
        for (const Width& w : withCatering) apply(w);
    else
        for (const Width& w : withoutCatering) apply(w);
}

void FlashSheet::formats() {
    struct Format {
        const char *left, *right;
        int top;
        const char* format;
    };
    const char* whole = numfmt::kWhole;
    const char* percent = numfmt::kPercentOneDecimal;
    const char* dollars = numfmt::kDollarCents;
    // Order matters where ranges overlap. X:Z gets the whole-number format and then Y gets
    // dollars; AI:AK gets whole and then AJ gets dollars.
    const Format list[] = {
        {"N", "N", 6, "#"},     {"O", "O", 6, "#"},     {"P", "P", 6, "#"},       {"L", "L", 6, percent},
        {"Q", "Q", 6, percent}, {"V", "V", 6, percent}, {"X", "Z", 1, whole},     {"Y", "Y", 1, dollars},
        {"AI", "AK", 1, whole}, {"AB", "AB", 6, percent}, {"AG", "AG", 6, percent}, {"AJ", "AJ", 1, dollars},
        {"AM", "AM", 6, percent}, {"AO", "AT", 1, whole},
    };
    for (const Format& f : list)
        eachPiece(s_, s_.range(at(f.left, f.top), lastRow(f.right)), [&](wb::Range r) { r.setNumberFormat(f.format); });
}

void FlashSheet::separator(int r, bool thin) {
    // A thin separator row is 5 points high. It is shaded from A to AY with catering, or to column
    // 43 without.
    if (thin) s_.cells(r, A).entireRow().setRowHeight(5);
    Shade(span(s_, r, A, r, separatorWidth()));
}

int FlashSheet::dataRows(const FlashGrid& grid) {
    int r = kFirstDataRow;
    if (grid.empty()) return r;
    const FlashRow* previous = &grid[0];
    std::string hotel = grid[0].hotelCode, region = grid[0].region;
    for (const FlashRow& row : grid.rows()) {
        // Rows of one run share a sheet row, so later values overwrite earlier ones in the same
        // cells.
        if (sameRun(*previous, row)) {
            // another row of the same run: written over the same sheet row
        } else if (row.hotelCode == hotel) {
            ++r;
        } else if (row.region == region) {
            if (!o_.removeFormatting) {
                r += style_.thinRowDirectlyBelow ? 1 : 2;
                separator(r, true);
            }
            ++r;
            hotel = row.hotelCode;
        } else {
            // A new region: at r = 10 the shaded separator goes on 12 and the next data row on 15.
            r += 2;
            separator(r, false);
            r += 3;
            hotel = row.hotelCode;
            region = row.region;
        }
        previous = &row;
        writeRow(row, r);
    }
    // Once all rows are written, negative numbers in the variance columns turn red, from row 6 to
    // the last data row.
    const int redColumns[] = {K, P, U, AA, AF, AL};
    for (int row = 6; row <= r; ++row)
        for (int c : redColumns) {
            const core::Value v = s_.cells(row, c).value();
            if (v.isNumber() && v.toDouble() < 0) s_.cells(row, c).font().setColor(wb::xl::Red);
        }
    // The last sheet row written, or 7 for an empty grid.
    return r;
}

// Written only when both test cells of the row, as they now stand, are above 0.
void FlashSheet::quotient(int r, int column, double num, double den, int test1, int test2) {
    // The test cells are read back from the sheet, so both must be written for this row before the
    // call. The denominator is not always one of them; Y and AJ test the rooms and revenue cells.
    if (s_.cells(r, test1).value().toDouble() > 0 && s_.cells(r, test2).value().toDouble() > 0)
        SetNumber(s_.cells(r, column), num / den);
}

void FlashSheet::writeRow(const FlashRow& row, int r) {
    auto number = [&](int c, double v) { SetNumber(s_.cells(r, c), v); };
    // The int64 counts become doubles for the sheet.
    auto d = [](int64_t v) { return static_cast<double>(v); };
    SetText(s_.cells(r, A), row.hotelName);
    SetText(s_.cells(r, C), row.salesId);
    SetText(s_.cells(r, D), row.salesName);
    SetText(s_.cells(r, F), row.region);
    number(G, d(row.totalAllCalls));
    number(I, d(row.totalCallsWithGoal));
    number(J, d(row.totalCallGoal));
    number(K, d(row.totalCallVariance));
    quotient(r, L, d(row.totalCallsWithGoal), d(row.totalCallGoal), I, J);
    number(N, row.totalPointsEarned);
    number(O, row.totalGoalPoints);
    number(P, row.totalPointsVariance);
    quotient(r, Q, row.totalPointsEarned, row.totalGoalPoints, N, O);
    number(S, d(row.bookedRooms));
    number(T, d(row.productionGoalRooms));
    number(U, d(row.bookedRooms - row.productionGoalRooms));
    quotient(r, V, d(row.bookedRooms), d(row.productionGoalRooms), S, T);
    number(X, d(row.bookedRevenue));
    number(Z, d(row.productionGoalRevenue));
    number(AA, d(row.bookedRevenue - row.productionGoalRevenue));
    quotient(r, Y, d(row.bookedRevenue), d(row.bookedRooms), S, X);
    quotient(r, AB, d(row.bookedRevenue), d(row.productionGoalRevenue), X, Z);
    number(AD, d(row.consumedRooms));
    number(AE, d(row.consumptionGoalRooms));
    number(AF, d(row.consumedRooms - row.consumptionGoalRooms));
    quotient(r, AG, d(row.consumedRooms), d(row.consumptionGoalRooms), AD, AE);
    number(AI, d(row.consumedRevenue));
    number(AK, d(row.consumptionGoalRevenue));
    number(AL, d(row.consumedRevenue - row.consumptionGoalRevenue));
    quotient(r, AJ, d(row.consumedRevenue), d(row.consumedRooms), AD, AI);
    quotient(r, AM, d(row.consumedRevenue), d(row.consumptionGoalRevenue), AI, AK);
    // Account columns start at AO and move to AV when catering figures fill AO onward.
    int accounts = AO;
    if (o_.catering) {
        for (size_t k = 0; k < row.catering.size(); ++k) number(AO + static_cast<int>(k), d(row.catering[k]));
        accounts = AV;
    }
    number(accounts, d(row.newAccounts));
    number(accounts + 1, d(row.newAccountContacts));
    number(accounts + 2, d(row.newContactsExistingAccounts));
    // A call type with a goal and no calls.
    if (row.callVariance < 0 && !(row.calls > 0 && row.callGoal > 0)) s_.cells(r, K).font().setColor(wb::xl::Red);
}

void FlashSheet::headings(int last) {
    // callTotalsHeadingOff defaults to true, so call headings are written only when the box is
    // cleared.
    const bool callHeadings = !o_.callTotalsHeadingOff;
    if (callHeadings) SetText(s_.cells(3, G), "TOTAL");
    // Without callHeadingsOptional in the style, G4:G5 always read "Total/Calls". With it, they
    // read "CALLS/Calls" only when call headings are on.
    if (!style_.callHeadingsOptional) {
        SetText(s_.cells(4, G), "Total");
        SetText(s_.cells(5, G), "Calls");
    } else if (callHeadings) {
        SetText(s_.cells(4, G), "CALLS");
        SetText(s_.cells(5, G), "Calls");
    }
    struct Heading {
        int column;
        const char* text;
    };
    static const Heading callsRow5[] = {{I, "Calls"}, {J, "Goal"}, {K, "Var"}, {L, "Pen%"}};
    static const Heading row5[] = {
        {N, "Points"}, {O, "Goal"},  {P, "Var"},     {Q, "Pen%"},    {S, "Booked"},  {T, "Goal"},
        {U, "Var"},    {V, "Pen%"},  {X, "Booked"},  {Y, "ADR"},     {Z, "Goal"},    {AA, "Var"},
        {AB, "Pen%"},  {AD, "Actuals"}, {AE, "Goal"}, {AF, "Var"},   {AG, "Pen%"},   {AI, "Actuals"},
        {AJ, "ADR"},   {AK, "Goal"}, {AL, "Var"},    {AM, "Pen%"},
    };
    if (!style_.callHeadingsOptional || callHeadings)
        for (const Heading& h : callsRow5) SetText(s_.cells(5, h.column), h.text);
    for (const Heading& h : row5) SetText(s_.cells(5, h.column), h.text);

    if (!style_.callHeadingsOptional) {
        s_.cells(5, G).setHorizontalAlignment(wb::xl::Center);
        bold(s_.range("E4", "G5"));
    } else {
        bold(s_.range("E4", "E5"));
    }
    // Row 3 is bolded from A to BA and row 4 from F to BA, both through eachPiece.
    bold(span(s_, 3, A, 3, BA));
    bold(span(s_, 4, F, 4, BA));
    if (o_.catering) {
        static const char* const catering[] = {"Food", "Bev", "RmRent", "AV Rev", "Other", "Total"};
        for (int k = 0; k < 6; ++k) SetText(s_.cells(5, AO + k), catering[k]);
    }

    // Spacer columns are shaded from row 2 down to the style's number of rows past the last data
    // row.
    const int spacerEnd = last + style_.spacerRowsBelowData;
    std::vector<int> spacers = {H, M, R, W, AC, AH, AN};
    if (o_.catering) {
        spacers.push_back(AU);
        spacers.push_back(AY);
    } else {
        spacers.push_back(AR);
    }
    for (int c : spacers) Shade(span(s_, 2, c, spacerEnd, c));
    // The closing row is 5 points high and shaded to AY with catering, or to AR without.
    const int closing = last + style_.closingRowBelowData;
    s_.cells(closing, A).entireRow().setRowHeight(5);
    Shade(span(s_, closing, A, closing, o_.catering ? AY : AR));
}

}  // namespace

std::string statusText(const StatusBoxes& s) {
    std::string t;
    // For example, definites and prospects ticked give "Definite, Prospect".
    if (s.definites) t = "Definite";
    if (s.tentatives && !t.empty()) t += ", Tentative";
    if (s.prospects && !t.empty()) t += ", Prospect";
    return t;
}

int writeFlashSheet(ExcelOutput& out, const FlashGrid& grid, const FlashPeriod& period, const FlashSheetOptions& o,
                    const FlashSheetStyle& style) {
    FlashSheet sheet(out, o, style);
    sheet.layout(period);
    // headings needs the last data row, so it runs only after dataRows.
    const int last = sheet.dataRows(grid);
    sheet.headings(last);
    return last;
}

}  // namespace reports::flash
