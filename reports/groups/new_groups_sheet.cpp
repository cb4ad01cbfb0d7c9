/*
 * Writes the gathered rows into the "New Group Report" sheet. The heading block and formats come
 * first, then one row per group from row 8 with running sums for the totals, then the column
 * headings once the last row is known. In the hotel layout, the sums close into a sub-total
 * whenever the hotel code changes; in the "Account Only" layout, the rows run as one list. Text
 * cells go through SetText, and figures are summed as numbers, throwing when a summed text does
 * not read as one.
 */
#include "reports/groups/new_groups_sheet.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/core/text.h"
#include "reports/frame/excel/excel_output.h"

namespace reports::groups {

namespace {

// Columns by number: A = 1 ... AL = 38.
enum Col {
    // Column B, number 2, has no name here and is given by number in the widths table.
    A = 1, C = 3, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z, AA, AB, AC, AD, AE, AF,
    AG, AH, AI, AJ, AK, AL
};

constexpr int kFirstDataRow = 8;

// The sums of a hotel (or, in the "Account Only" layout, of every row).
struct Sums {
    // Rooms and pick-up sum as integers, while revenues and catering sum as doubles.
    int64_t rooms = 0, pickUp = 0;
    double roomRevenue = 0, actualRevenue = 0;
    std::array<double, 6> catering{};
};

// A summed value: blank adds nothing; anything else must read as a number.
template <class T>
void add(T& sum, std::string_view text, const NewGroupRow& row) {
    const std::string t = core::trimmed(text);
    // A blank or all-space text, as in a "No New Groups" row, adds nothing.
    if (t.empty()) return;
    if constexpr (std::is_same_v<T, int64_t>) {
        int64_t v = 0;
        if (core::parseInt(t, v)) return void(sum += v);
    } else {
        double v = 0;
        if (core::parseDouble(t, v)) return void(sum += v);
    }
    // Any other text that does not parse stops the sheet with this message, which names the
    // group's event and hotel.
    throw std::runtime_error("The figure \"" + t + "\" of group " + std::string(row.eventNo) + " at " +
                             std::string(row.hotelName) + " is not a number.");
}

// A number of the sum's own kind adds as it is: its text reads back to the same
// number. Anything else goes through its text.
template <class T>
void add(T& sum, const core::Value& v, const NewGroupRow& row) {
    if constexpr (std::is_same_v<T, int64_t>) {
        // An integer value adds directly; any other kind, a double included, goes through its text
        // and must parse as a whole number.
        if (v.isInt()) return void(sum += v.toInt());
    } else {
        // A non-finite double falls through to its text, which the parse then judges.
        if (v.isDouble() && std::isfinite(v.toDouble())) return void(sum += v.toDouble());
    }
    // A null value, such as the default catering of a group without catering rows, adds nothing.
    if (!v.isNull()) add(sum, std::string_view(v.toString()), row);
}

void addRow(Sums& s, const NewGroupRow& r) {
    add(s.rooms, r.rooms, r);
    add(s.roomRevenue, r.roomRevenue, r);
    add(s.pickUp, r.pickUp, r);
    add(s.actualRevenue, r.actualRevenue, r);
    for (size_t i = 0; i < 6; ++i) add(s.catering[i], r.catering[i], r);
}

// As printf's "%.15g" writes it in the "C" locale: the text is typed into the
// sheet, where "1234,5" would stay a text.
std::string general(double v) {
    char buf[32];
    // Fifteen significant digits are used, so 1234.5 gives "1234.5" and 0.1 + 0.2 gives "0.3";
    // this always fits the 32-byte buffer.
    const auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15).ptr;
    return std::string(buf, end);
}

void put(wb::Worksheet& s, int row, int col, const core::Value& v) {
    // String values are typed in as text, while numbers and other values are set directly.
    if (v.isString())
        SetText(s.cells(row, col), v.toString());
    else
        s.cells(row, col).setValue(v);
}

void writeTotal(wb::Worksheet& s, int row, const Sums& sums, int totalColumn) {
    // The label's column differs: F for a hotel's sub-total and L for the closing row.
    s.cells(row, totalColumn).setValue("TOTAL");
    // Integer sums are written in decimal, and double sums go through general, so the sheet always
    // sees a point as the decimal mark.
    SetText(s.cells(row, Q), std::to_string(sums.rooms));
    SetText(s.cells(row, U), std::to_string(sums.pickUp));
    SetText(s.cells(row, S), general(sums.roomRevenue));
    SetText(s.cells(row, W), general(sums.actualRevenue));
    const int columns[] = {Y, Z, AA, AC, AD, AE};
    for (size_t i = 0; i < 6; ++i) SetText(s.cells(row, columns[i]), general(sums.catering[i]));
}

// A cell of a group's row: a text entered as typed, or a value as it is.
struct RowField {
    int col;
    const std::string_view* text = nullptr;
    const core::Value* value = nullptr;
};

// Left to right: each cell lands at the end of its row rather than moving the
// cells right of it.
void writeRow(wb::Worksheet& s, int row, const NewGroupRow& r, bool contacts, bool addressAndCancel) {
    const RowField fields[] = {
        {A, &r.hotelName},         {C, &r.salesId},         {D, &r.salesPersonName},   {E, &r.fileCode},
        {F, &r.accountName},       {G, &r.bookName},        {H, &r.contactFirst},      {I, &r.contactLast},
        {J, &r.contactPhone},      {K, &r.email},           {L, &r.statusWord},        {M, &r.segment},
        {N, &r.shownDate},         {O, &r.arrivalDate},     {P, &r.departureDate},     {Q, &r.rooms},
        {R, nullptr, &r.adr},      {S, &r.roomRevenue},     {U, nullptr, &r.pickUp},   {V, nullptr, &r.actualAdr},
        {W, nullptr, &r.actualRevenue}, {Y, nullptr, &r.catering[0]}, {Z, nullptr, &r.catering[1]},
        {AA, nullptr, &r.catering[2]}, {AC, nullptr, &r.catering[3]}, {AD, nullptr, &r.catering[4]},
        {AE, nullptr, &r.catering[5]}, {AF, &r.eventNo},    {AG, &r.street},           {AH, &r.city},
        {AI, &r.state},            {AJ, &r.zip},            {AK, &r.cancel},           {AL, &r.cancelCode}};
    for (const RowField& f : fields) {
        // Columns H to K hold the contact name, phone and email, and the account layout never
        // writes them.
        if (!contacts && f.col >= H && f.col <= K) continue;
        // Columns AF onward hold the event number, address and cancel fields.
        if (!addressAndCancel && f.col >= AF) continue;
        if (f.text) SetText(s.cells(row, f.col), *f.text);
        else put(s, row, f.col, *f.value);
    }
}

std::string statusLine(const NewGroupsOptions& o) {
    // Only three combinations of ticks have a line; any other combination leaves F4 blank.
    if (o.definites && !o.tentatives && !o.prospects) return "Definites";
    if (o.definites && o.tentatives && !o.prospects) return "Definites and Tentatives";
    if (o.definites && o.tentatives && o.prospects) return "Definites, Tentatives and Prospects";
    return {};
}

std::string filterLine(const NewGroupsOptions& o) {
    std::string line;
    if (!o.segment.empty()) line = "Segment := " + o.segment;
    // Segment "CORP" and file code "X1" give "Segment := CORP and File Code = X1", and a file code
    // alone gives "File Code = X1".
    if (!o.fileCode.empty()) line += (o.segment.empty() ? "File Code = " : " and File Code = ") + o.fileCode;
    return line;
}

void writeHeading(wb::Worksheet& s, const NewGroupsOptions& o) {
    s.range("F2").setValue("New Group Report");
    SetSize(s.range("F2"), 12);
    SetSize(s.range("F3", "F5"), 10);
    SetBold(s.range("F2", "G5"));
    SetBold(s.range("A5", "BD7"));
    ApplyPageLayout(s, PageLayout{});
    // The heading shows the range of whichever date kind the run chose.
    if (o.kind == DateKind::Arrival)
        SetText(s.range("F3"), DateRangeHeading(o.arrivalFrom, o.arrivalTo));
    else
        SetText(s.range("F3"), DateRangeHeading(o.bookedFrom, o.bookedTo));
    if (const std::string status = statusLine(o); !status.empty()) s.range("F4").setValue(status);
    s.range("F5").setValue(o.netRooms ? "NET Rooms" : "GROSS Rooms");
    if (const std::string filters = filterLine(o); !filters.empty()) SetText(s.range("F6"), filters);
}

void writeFormats(wb::Worksheet& s, bool contactInfo) {
    // Every column from A to BD first gets width 5, and the table and address widths then override
    // their own columns.
    s.range("A1", "BD500").entireColumn().setColumnWidth(5);
    for (const SheetColumnEntry& c : newGroupsColumnWidths()) s.cells(1, c.column).entireColumn().setColumnWidth(c.width);
    if (contactInfo) {
        const std::pair<int, double> address[] = {{AF, 7}, {AG, 20}, {AH, 15}, {AI, 7}, {AJ, 7}};
        for (const auto& [col, width] : address) s.cells(1, col).entireColumn().setColumnWidth(width);
    }
    s.range("A1", "BD1000").font().setName("Arial");
    SetSize(s.range("A5", "BD1000"), 8);
    s.range("A2", "BD6").setHorizontalAlignment(wb::xl::Center);
    s.range("A7", "M7").setHorizontalAlignment(wb::xl::Left);
    s.range("O7", "AA7").setHorizontalAlignment(wb::xl::Right);
    // The number formats run to row 10000, and data rows past it keep the sheet's default format.
    s.range("R5", "R10000").setNumberFormat(numfmt::kCents);
    s.range("V5", "V10000").setNumberFormat(numfmt::kCents);
    for (const char* from : {"S5", "W5"}) {
        std::string to = std::string(1, from[0]) + "10000";
        s.range(from, to).setNumberFormat(numfmt::kWholeRedParens);
    }
    s.range("Y5", "AE10000").setNumberFormat(numfmt::kWholeRedParens);
}

void writeHeadings(wb::Worksheet& s, int closingRow, const NewGroupsOptions& o) {
    s.range("L6", "BD6").setHorizontalAlignment(wb::xl::Right);
    // Column E is left-aligned from row 6 to fifty rows past the closing total, which is why this
    // needs the closing row.
    s.range(s.cells(6, E), s.cells(closingRow + 50, E)).setHorizontalAlignment(wb::xl::Left);
    s.cells(6, Z).setHorizontalAlignment(wb::xl::Center);
    s.cells(6, AD).setHorizontalAlignment(wb::xl::Center);
    for (const SheetColumnEntry& h : newGroupsRow6Headings()) s.cells(6, h.column).setValue(h.text);
    for (const SheetColumnEntry& h : newGroupsRow7Headings()) s.cells(7, h.column).setValue(h.text);
    // The cancel headings appear only when canceled groups or all groups were asked for.
    if (o.canceledOnly || o.printAllGroups) {
        s.cells(7, AK).setValue("CANCEL");
        s.cells(7, AL).setValue("CANCEL CODE");
    }
}

}  // namespace

std::span<const SheetColumnEntry> newGroupsRow6Headings() {
    // The arrays are static, so the returned spans stay valid for the program's whole run.
    static const SheetColumnEntry row6[] = {{N, "BOOKED or"}, {V, "ACTUAL"}, {Z, "FORECAST"}, {AD, "ACTUAL"}};
    return row6;
}

std::span<const SheetColumnEntry> newGroupsRow7Headings() {
    static const SheetColumnEntry row7[] = {
        {A, "HOTEL NAME"}, {D, "SALES PERSON"}, {E, "FILE CODE"}, {F, "ACCOUNT NAME"}, {G, "GROUP NAME"},
        {H, "FIRST NAME"}, {I, "LAST NAME"},    {J, "PHONE"},     {K, "EMAIL"},        {L, "STATUS"},
        {M, "SEG"},        {N, "or DEFDATE"},   {O, "ARRIVAL"},   {P, "DEPARTURE"},    {Q, "ROOMS"},
        {R, "ADR"},        {S, "RM REV"},       {U, "ROOMS"},     {V, "ADR"},          {W, "RM REV"},
        {Y, "FOOD"},       {Z, "BEV"},          {AA, "RM RENT"},  {AC, "FOOD"},        {AD, "BEV"},
        {AE, "RM RENT"},   {AF, "Event #"},     {AG, "STREET"},   {AH, "CITY"},        {AI, "STATE"},
        {AJ, "ZIP"}};
    return row7;
}

std::span<const SheetColumnEntry> newGroupsColumnWidths() {
    static const SheetColumnEntry widths[] = {
        {A, nullptr, 18}, {2, nullptr, 1},  {C, nullptr, 4},  {D, nullptr, 14}, {E, nullptr, 10}, {F, nullptr, 33},
        {G, nullptr, 33}, {H, nullptr, 12}, {I, nullptr, 12}, {J, nullptr, 12}, {K, nullptr, 33}, {L, nullptr, 7},
        {M, nullptr, 4},  {N, nullptr, 9},  {O, nullptr, 9},  {P, nullptr, 9},  {Q, nullptr, 6},  {R, nullptr, 6},
        {S, nullptr, 7},  {T, nullptr, 2},  {U, nullptr, 6},  {V, nullptr, 6},  {W, nullptr, 7},  {X, nullptr, 2},
        {Y, nullptr, 7},  {Z, nullptr, 7},  {AA, nullptr, 7}, {AC, nullptr, 7}, {AD, nullptr, 7}, {AE, nullptr, 7}};
    return widths;
}

void writeNewGroupsSheet(wb::Worksheet& s, const std::vector<NewGroupRow>& rows, const NewGroupsOptions& o) {
    writeHeading(s, o);
    writeFormats(s, o.contactInfo);
    // Starts one above the first data row, since each write pre-increments.
    int row = kFirstDataRow - 1;
    Sums sums;
    if (o.accountLayout()) {
        for (const NewGroupRow& r : rows) {
            // The account layout leaves out the contact columns, and writes the event, address and
            // cancel columns only with contact information.
            writeRow(s, ++row, r, false, o.contactInfo);
            addRow(sums, r);
        }
    } else {
        // A hotel's subtotal closes where the code changes: two hotels may share a name.
        std::string_view hotel = rows.empty() ? std::string_view() : rows.front().hotelCode;
        for (const NewGroupRow& r : rows) {
            // Example: hotel X has rows at 8 and 9, then hotel Y follows. X's sub-total lands at
            // row 10, row 11 stays blank and Y's first row is row 12.
            if (r.hotelCode != hotel) {
                writeTotal(s, ++row, sums, F);
                sums = Sums{};
                row += 1;
                hotel = r.hotelCode;
            }
            writeRow(s, ++row, r, true, true);
            addRow(sums, r);
        }
    }
    // The sums hold only what was added since the last reset: the last hotel's rows in the hotel
    // layout, every row in the account layout. With no rows at all, a zero total lands at row 8.
    writeTotal(s, ++row, sums, L);
    // The headings are written last because column E's alignment reaches down past the closing
    // row.
    writeHeadings(s, row, o);
}

}  // namespace reports::groups
