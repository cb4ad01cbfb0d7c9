/*
 * Builds the room allotment variance report from each selected hotel's AUTH_TOT calendar.
 * gatherVariances connects to each selected location code in turn and rebuilds a folder's calendar
 * at most once when asked. It then has readCalendar append one VarianceRow per listed date.
 * writeVarianceSheet lays all rows out on one sheet. runCheckAllotment runs these steps in that
 * order once both dates are set, and CheckAllotment fills VarianceOptions from the form's
 * controls.
 */
#include "reports/groups/allotment_variance.h"

#include <set>
#include <stdexcept>

#include "platform/core/text.h"
#include "platform/workbook/workbook.h"
#include "platform/xbase/table.h"
#include "reports/frame/connect/dialect.h"
#include "reports/frame/connect/hotel_connection.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/screen.h"
#include "reports/frame/writes/table_file_copies.h"
#include "reports/groups/auth_calendar.h"
#include "reports/groups/group_reading.h"
#include "reports/groups/list_sheet_frame.h"

namespace reports::groups {

namespace {

constexpr size_t kMaxSheetName = 31;

const char* weekday(core::Date d) {
    static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    return kDays[d.dayOfWeek() - 1];
}

// A row is kept when variancesOnly is off or when its variance is below zero. Authorised 10
// against 12 booked gives -2 and is listed; 10 against 10 gives 0 and is dropped.
bool listed(const VarianceRow& r, const VarianceOptions& o) { return !o.variancesOnly || r.variance(o.gross) < 0; }

void readCalendar(const std::string& folder, const std::string& code, const std::string& hotel,
                  const VarianceOptions& o, std::vector<VarianceRow>& rows) {
    xbase::Table t(folder, "auth_tot.dbf");
    t.setReadOnly(true);
    t.setIndexName("DATE");
    TableFileCopies::openForReading(t, kAuthCalendarCopySuffix);
    // Only this location code's records dated from o.from through o.to pass the filter, and they
    // are read in the order of the DATE index set above.
    t.setFilter(XbaseAnd("loccode = " + XbaseLiteral(code), XbaseDateRange("blk_date", {o.from, o.to})));
    const int day = t.fieldByName("BLK_DATE").index(), auth = t.fieldByName("AUTH_RMS").index(),
              book = t.fieldByName("BOOK_RMS").index(), net = t.fieldByName("NET_RMS").index();
    t.first();
    // With no dates in range, the hotel still gets one placeholder row, "No Dates", with zero
    // counters. That row bypasses listed, so it appears even with variancesOnly on.
    if (t.eof()) {
        rows.push_back({hotel, "No Dates", " "});
        return;
    }
    for (; !t.eof(); t.next()) {
        const core::Date d = t.value(day).toDate();
        VarianceRow r{hotel, core::shortDate(d), d.isNull() ? " " : weekday(d), t.value(auth).toInt(),
                      t.value(book).toInt(), t.value(net).toInt()};
        if (listed(r, o)) rows.push_back(std::move(r));
    }
}

size_t utf8Length(std::string_view s) {
    size_t n = 0;
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so a two-byte "é" counts
    // as one character.
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// Cuts at the start byte of character count+1 and never inside a character. For example, "abcdef"
// with count 3 returns "abc". A string of count characters or fewer comes back whole.
std::string cutToCharacters(std::string_view s, size_t count) {
    size_t seen = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && seen++ == count) return std::string(s.substr(0, i));
    return std::string(s);
}

// Deletes the new workbook's default sheets but always keeps one.
void keepOneSheet(wb::Workbook& book) {
    // At most two sheets are removed, always the active one, and each only while more than one is
    // left. Three sheets end as one; five end as three.
    for (int i = 0; i < 2 && book.sheetCount() > 1; ++i) book.activeSheet().remove(ExcelLcid);
}

wb::Worksheet& addHotelTabs(wb::Workbook& book, const UnitState& unit) {
    keepOneSheet(book);
    for (const std::string& code : unit.SelectedLocCodes) {
        const THotelEntry* entry = unit.findHotel(code);
        wb::Worksheet& tab = book.sheets().add(ExcelLcid);
        tab.setName(validSheetName(book, entry ? entry->name() : code, code));
    }
    // The sheet at item 1 is selected, activated and returned, so all report rows go onto that one
    // sheet.
    wb::Worksheet& first = book.worksheets().item(1);
    first.select(ExcelLcid);
    first.activate(ExcelLcid);
    return first;
}

}  // namespace

std::string validSheetName(const wb::Workbook& book, const std::string& wanted, const std::string& fallback) {
    std::string base;
    for (char c : wanted)
        if (std::string_view(":\\/?*[]").find(c) == std::string_view::npos) base += c;
    base = core::trimmed(base);
    if (base.empty()) base = fallback.empty() ? std::string("Hotel") : fallback;
    base = cutToCharacters(base, kMaxSheetName);
    std::string name = base;
    for (int n = 2; book.findSheet(name); ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        name = cutToCharacters(base, kMaxSheetName - utf8Length(suffix)) + suffix;
    }
    return name;
}

std::vector<VarianceRow> gatherVariances(UnitState& unit, const VarianceOptions& o,
                                         const RebuildProgress& rebuildProgress) {
    std::vector<VarianceRow> rows;
    std::set<std::string> rebuilt;  // a folder shared by several hotels is rebuilt once
    HotelSession session;
    for (const std::string& code : unit.SelectedLocCodes) {
        const HotelStep hotel = ConnectToHotel(unit, session, "CheckAllotment", code);
        // A hotel known to the unit but with no data folder is reported and skipped; this is
        // checked before hotel.process.
        if (unit.findHotel(code) && unit.HotelDataPath.empty()) {
            screen().message("Hotel " + code + " has no data folder and is skipped.");
            continue;
        }
        if (!hotel.process) continue;
        const std::string folder = unit.HotelDataPath;
        // insert(...).second is true only the first time a folder appears, so codes sharing a
        // folder rebuild it once. With rebuild off, nothing is inserted.
        if (o.rebuild && rebuilt.insert(folder).second) rebuildAuthCalendar(folder, rebuildProgress);
        try {
            readCalendar(folder, hotel.code, hotel.name, o, rows);
        } catch (const std::exception& e) {
            // A read failure ends the whole gathering, and the rows of hotels already read are
            // discarded with it.
            throw std::runtime_error("Cannot read AUTH_TOT of hotel " + hotel.code + " (" + hotel.name +
                                     "): " + e.what());
        }
    }
    return rows;
}

void writeVarianceSheet(wb::Worksheet& s, const std::vector<VarianceRow>& rows, const VarianceOptions& o) {
    writeListFrame(s, "Room Allotment Variance Report", o.from, o.to, {25, 2, 8, 6, 9, 9, 9, 9});
    s.range("E4").setValue(o.gross ? "GROSS Rooms" : "NET Rooms");

    int row = 6;
    const std::string* previous = rows.empty() ? nullptr : &rows.front().hotel;
    for (const VarianceRow& r : rows) {
        // The first row lands on row 7, just after the headings. A change of hotel skips a blank
        // row, so hotels A, A, B fill rows 7, 8 and 10.
        row += r.hotel == *previous ? 1 : 2;
        previous = &r.hotel;
        SetText(s.cells(row, 1), r.hotel);
        SetText(s.cells(row, 3), r.date);
        SetText(s.cells(row, 4), r.weekday);
        s.cells(row, 5).setValue(r.authorised);
        s.cells(row, 6).setValue(r.gross);
        s.cells(row, 7).setValue(r.net);
        SetNumber(s.cells(row, 8), static_cast<double>(r.variance(o.gross)), MarkNegative::Red);
    }
    const char* headings[] = {"HOTEL NAME", "", "DATE", "DOW", "AUTH RMS", "GROSS RMS", "NET RMS", "VARIANCE"};
    for (int c = 0; c < 8; ++c)
        if (*headings[c]) s.cells(6, c + 1).setValue(headings[c]);
}

void runCheckAllotment(UnitState& unit, const VarianceOptions& o, wb::Application& app,
                       const RebuildProgress& rebuildProgress) {
    if (!datesChosen(!o.from.isNull() && !o.to.isNull())) return;
    Hourglass busy;
    const std::vector<VarianceRow> rows = gatherVariances(unit, o, rebuildProgress);
    ExcelOutput out(app);
    if (o.tabs) out.setSheet(addHotelTabs(out.workbook(), unit));
    writeVarianceSheet(out.sheet(), rows, o);
    out.release();
}

void CheckAllotment(TReports& form) {
    VarianceOptions o;
    o.from = form.date("RzDateTimeEdit17");
    o.to = form.date("RzDateTimeEdit18");
    o.gross = form.isTicked("RzRadioButton20");
    o.tabs = form.isTicked("CheckBox10");
    o.variancesOnly = form.isTicked("CheckBox11");
    o.rebuild = form.isTicked("CheckBox12");
    runCheckAllotment(form.unit(), o, wb::Application::shared(),
                      [&form](const std::string& line) { form.setProgress("Label39", line); });
}

}  // namespace reports::groups
