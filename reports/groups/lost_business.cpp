/*
 * Builds the lost business workbook. LostBus reads the form's dates and memo. runLostBusiness
 * checks them and then calls gatherLostBusiness, which connects to each selected hotel and reads
 * its LOSTBUS, LostCode and Groups rows into LostRows through three queries reused across hotels.
 * Rows are appended hotel by hotel and are marked as possibly repeated only after every hotel has
 * been read. writeLostBusinessSheet then writes them in that order, closing each run of equal
 * hotel codes with a total.
 */
#include "reports/groups/lost_business.h"

#include <algorithm>
#include <stdexcept>

#include "platform/core/text.h"
#include "reports/frame/connect/databases_read.h"
#include "reports/frame/connect/dialect.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/screen.h"
#include "reports/groups/list_sheet_frame.h"

namespace reports::groups {

namespace {

// The form label that LostBus updates with each hotel code as that hotel is read.
constexpr const char* kProgressLabel = "Label107";
// Groups arriving this many days around the range give the lost records their e-mail.
constexpr int kArrivalWindowDays = 60;

// Descriptions are trimmed but keys are not, so a code must match LOSTBUS exactly; blank codes are
// dropped and a repeated code keeps its first description.
KeyedTexts readLostCodes(ds::Dataset& codes) {
    KeyedTexts descriptions;
    FieldReader f(codes, {"LOST_CODE", "LOST_DESC"});
    for (codes.first(); !codes.eof(); codes.next()) descriptions.add(f.text(0), core::trimmed(f.text(1)));
    return descriptions;
}

// E-mails are stored as read, keyed by event number, and the first row of an event number wins.
KeyedTexts readGroupEmails(ds::Dataset& groups) {
    KeyedTexts emails;
    FieldReader f(groups, {"EVENT_NO", "EMAIL"});
    for (groups.first(); !groups.eof(); groups.next()) emails.add(f.text(0), f.text(1));
    return emails;
}

// Stands in for a hotel whose LOSTBUS read returned nothing, so the sheet still shows that hotel
// with zero figures; the counts keep their default of 0.
LostRow placeholder(const HotelStep& hotel) {
    LostRow r;
    r.hotel = hotel.name;
    r.hotelCode = hotel.code;
    for (std::string* s : {&r.salesId, &r.account, &r.eventNo, &r.lostCode, &r.description, &r.lostOn, &r.arrival,
                           &r.departure, &r.first, &r.last, &r.phone, &r.email})
        *s = " ";
    r.rate = core::Value(0);
    return r;
}

// `withHotelCodes`: the statement read the rows' hotel codes (a database of several hotels).
void appendLost(ds::Dataset& lost, const HotelStep& hotel, const KeyedTexts& codes, const KeyedTexts& emails,
                bool withHotelCodes, std::vector<LostRow>& rows) {
    FieldReader f(lost, {"SALES_ID", "ACCT_NAME", "EVENT_NO", "LOST_CODE", "ROOMS", "ADR", "RM_REV", "FOOD_REV",
                    "BEV_REV", "RM_RENT", "DATE", "ARR_DATE", "DEP_DATE", "C_FIRST", "C_LAST", "PHONE", "EMAIL"});
    // The column index is looked up only when the statement selected LOCCODE; otherwise -1 is
    // never used, because the && on the next line stops first.
    const int loc = withHotelCodes ? lost.fieldByName("LOCCODE").index() : -1;
    for (lost.first(); !lost.eof(); lost.next()) {
        LostRow r;
        r.namesNoHotel = withHotelCodes && core::trimmed(lost.value(loc).toString()).empty();
        r.hotel = hotel.name;
        r.hotelCode = hotel.code;
        r.salesId = f.text(0);
        r.account = f.text(1);
        r.eventNo = f.text(2);
        r.lostCode = f.text(3);
        const std::string* description = codes.find(r.lostCode);
        // Codes missing from LostCode, and blank codes, which KeyedTexts never finds, are shown as
        // "Unknown Code".
        r.description = description ? *description : std::string("Unknown Code");
        r.rooms = f.value(4).toInt();
        // ADR is kept as text inside a Value, and writeLostRow checks isString to write it as
        // text.
        r.rate = core::Value(f.text(5));
        r.roomRevenue = f.value(6).toInt();
        r.food = f.value(7).toInt();
        r.beverage = f.value(8).toInt();
        r.rent = f.value(9).toInt();
        r.lostOn = f.text(10);
        r.arrival = f.text(11);
        r.departure = f.text(12);
        r.first = f.text(13);
        r.last = f.text(14);
        r.phone = f.text(15);
        const std::string* groupEmail = emails.find(r.eventNo);
        // The Groups e-mail for the event number replaces the row's own EMAIL; a blank or
        // unmatched event number keeps the row's value.
        r.email = groupEmail ? *groupEmail : f.text(16);
        rows.push_back(std::move(r));
    }
}

// The count of rows is also what lets endHotel tell whether any possibly repeated row exists.
struct Totals {
    int64_t rows = 0, rooms = 0, roomRevenue = 0, food = 0, beverage = 0, rent = 0;
    void add(const LostRow& r) {
        ++rows;
        rooms += r.rooms;
        roomRevenue += r.roomRevenue;
        food += r.food;
        beverage += r.beverage;
        rent += r.rent;
    }
};

// The sums land in O and Q to T, which are the columns writeLostRow uses for rooms and money; ADR
// in column P is not summed.
void writeTotal(wb::Worksheet& s, int row, const Totals& t, const char* label = "Total") {
    s.range("K" + std::to_string(row)).setValue(label);
    const std::pair<const char*, int64_t> sums[] = {
        {"O", t.rooms}, {"Q", t.roomRevenue}, {"R", t.food}, {"S", t.beverage}, {"T", t.rent}};
    for (const auto& [col, v] : sums) s.range(col + std::to_string(row)).setValue(v);
}

void writeLostRow(wb::Worksheet& s, int row, const LostRow& r) {
    SetText(s.cells(row, 1), r.mayRepeat ? r.hotel + kMayRepeatMark : r.hotel);
    const std::pair<int, const std::string*> texts[] = {
        {3, &r.salesId},  {4, &r.eventNo},  {5, &r.account},    {6, &r.first},       {7, &r.last},
        {8, &r.phone},    {9, &r.email},    {10, &r.lostCode},  {11, &r.description}, {12, &r.lostOn},
        {13, &r.arrival}, {14, &r.departure}};
    for (const auto& [col, text] : texts) SetText(s.cells(row, col), *text);
    s.cells(row, 15).setValue(r.rooms);
    // ADR text goes in as text; the placeholder's numeric 0 is written as a number.
    if (r.rate.isString())
        SetText(s.cells(row, 16), r.rate.toString());
    else
        s.cells(row, 16).setValue(r.rate);
    const std::pair<int, int64_t> money[] = {{17, r.roomRevenue}, {18, r.food}, {19, r.beverage}, {20, r.rent}};
    for (const auto& [col, v] : money) s.cells(row, col).setValue(v);
}

void writeHeadings(wb::Worksheet& s) {
    // Runs after the frame and the rows, so it overrides the frame's centring of row 5 and right
    // alignment of row 6, keeping only L to BD on row 6 right-aligned.
    s.range("A5", "BD6").setHorizontalAlignment(wb::xl::Left);
    s.range("L6", "BD6").setHorizontalAlignment(wb::xl::Right);
    s.range("J5").setValue("LOST");
    const char* headings[] = {"HOTEL NAME", "",        "SALES ID",  "EVENT #",     "ACCOUNT NAME",
                              "FIRST",      "LAST",    "PHONE",     "EMAIL",       "CODE",
                              "DESCRIPTION", "LOST ON", "ARRIVAL",  "DEPARTURE",   "ROOMS",
                              "ADR",        "RM REV",  "FOOD REV",  "BEV REV",     "RM RENT"};
    // Twenty headings cover columns A to T; the empty one leaves column B, the narrow spacer,
    // blank.
    for (int c = 0; c < 20; ++c)
        if (*headings[c]) s.cells(6, c + 1).setValue(headings[c]);
}

}  // namespace

std::string lostBusStatement(const std::string& sqlPrefix, const LostBusinessOptions& o,
                             const std::string& hotelCondition) {
    // The date range always comes first, then any hotel condition joined with AND; the memo is
    // appended as typed after them, before the ordering.
    std::string where = SqlDateRange("\"date\"", {o.from, o.to});
    if (!hotelCondition.empty()) where = SqlAnd(where, hotelCondition);
    return sqlPrefix +
           "Select SALES_ID, ACCT_NAME, EVENT_NO, LOST_CODE, ROOMS, ADR, RM_REV, FOOD_REV, BEV_REV, RM_RENT, "
           "\"DATE\", ARR_DATE, DEP_DATE, C_FIRST, C_LAST, PHONE, EMAIL" +
           (hotelCondition.empty() ? "" : ", LOCCODE") + " From Lostbus " + where + o.memo + " Order By \"DATE\"";
}

LostBusinessStatements lostBusinessStatements(const std::string& sqlPrefix, const LostBusinessOptions& o) {
    LostBusinessStatements s;
    s.lostBus = lostBusStatement(sqlPrefix, o);
    // The arrival window adds 60 days on each side, so a 10-day lost range searches 130 days of
    // arrivals.
    const DateRange window{o.from.addDays(-kArrivalWindowDays), o.to.addDays(kArrivalWindowDays)};
    s.groups = sqlPrefix + "Select Event_No, Email from Groups " + SqlDateRange("arr_date", window) +
               " Order by Event_No";
    // Unlike the other two statements, this one has no sqlPrefix.
    s.lostCodes = "Select LOST_CODE, LOST_DESC From LostCode";
    return s;
}

std::vector<LostRow> gatherLostBusiness(UnitState& unit, const LostBusinessOptions& o, const HotelProgress& progress,
                                        LostDatabasesWords* words) {
    // Built once per run; the prebuilt lostBus is used only when the unit is not multi-property.
    const LostBusinessStatements statements = lostBusinessStatements(unit.SqlPrefix, o);
    std::vector<LostRow> rows;
    HotelSession session;
    DatabasesRead databasesRead;
    sql::ClientQuery qLostBus, qLostCode, qGroups;
    for (const std::string& code : unit.SelectedLocCodes) {
        if (progress) progress(code);
        const HotelStep hotel = ConnectToHotel(unit, session, "LostBus", code, {&qLostBus, &qLostCode, &qGroups});
        if (!hotel.process) continue;
        // A database of several hotels lists each hotel's own rows under it,
        // and those without a hotel code once, under its first ticked hotel.
        const bool firstOfDatabase = databasesRead.first(hotel.code, session, unit.MultiProperty);
        const std::string lostBus =
            unit.MultiProperty
                ? lostBusStatement(unit.SqlPrefix, o,
                                   firstOfDatabase ? SqlLocCodeOrNoneCondition(hotel.code)
                                                   : "loccode = " + SqlLiteral(hotel.code))
                : statements.lostBus;
        readingHotel(hotel, "the lost business", [&] {
            reopen(qLostBus, lostBus);
            // An empty LOSTBUS read yields a single placeholder row and skips reading codes and
            // e-mails for that hotel.
            if (qLostBus.isEmpty()) {
                rows.push_back(placeholder(hotel));
                return;
            }
            reopen(qLostCode, statements.lostCodes);
            reopen(qGroups, statements.groups);
            // Codes and e-mails are read again for each hotel after its connection, so every hotel
            // uses its own tables.
            appendLost(qLostBus, hotel, readLostCodes(qLostCode), readGroupEmails(qGroups), unit.MultiProperty, rows);
        });
    }
    qGroups.close();
    qLostBus.close();
    qLostCode.close();
    // The untold codes are asked for only after the loop, which is why the marks are set here
    // rather than row by row.
    const std::vector<std::string> untold = databasesRead.untold();
    for (LostRow& r : rows)
        r.mayRepeat = r.namesNoHotel && std::find(untold.begin(), untold.end(), r.hotelCode) != untold.end();
    // words is optional; when it is null, the notice and the book note are dropped.
    if (words) {
        const std::string what = "the lost business rows that name no hotel";
        *words = {databasesRead.notice(what), databasesRead.bookNote(what)};
    }
    return rows;
}

void writeLostBusinessSheet(wb::Worksheet& s, const std::vector<LostRow>& rows, const LostBusinessOptions& o,
                            const std::string& note) {
    // The 20 widths run from A to T; "$1:$6" repeats the heading rows on every printed page.
    writeListFrame(s, "Lost Business Report", o.from, o.to,
                   {21, 1, 8, 8, 33, 10, 12, 12, 25, 8, 20, 9, 10, 10, 7, 7, 8, 8, 8, 8}, "$1:$6");
    s.range("P5", "P1000").setNumberFormat(numfmt::kCents);
    // Row 6 holds the headings and every write pre-increments, so data starts on row 7.
    int row = 6;
    Totals totals, repeated;
    // A hotel's total; where it may count rows twice, the book says so beside it.
    const auto endHotel = [&] {
        writeTotal(s, ++row, totals);
        if (repeated.rows > 0 && !note.empty()) {
            writeTotal(s, ++row, repeated, kMayRepeatLine);
            WriteNoteRow(s, ++row, 20, note);
        }
        totals = Totals{};
        repeated = Totals{};
    };
    // With no rows the pointer stays null and the loop never reads it, so endHotel writes one zero
    // Total on row 7.
    const std::string* hotel = rows.empty() ? nullptr : &rows.front().hotelCode;
    for (const LostRow& r : rows) {
        // A new hotel code closes the previous hotel's total and skips a row, so the next hotel
        // starts after a blank line, for example on row 11 after a total on 9.
        if (r.hotelCode != *hotel) {
            endHotel();
            ++row;
            hotel = &r.hotelCode;
        }
        writeLostRow(s, ++row, r);
        totals.add(r);
        if (r.mayRepeat) repeated.add(r);
    }
    endHotel();
    // Headings are written last, over the alignment the frame set.
    writeHeadings(s);
}

void runLostBusiness(UnitState& unit, const LostBusinessOptions& o, wb::Application& app,
                     const HotelProgress& progress) {
    if (!datesChosen(!o.from.isNull() && !o.to.isNull())) return;
    // Checks the single-hotel statement, which carries the memo, before any hotel is connected; a
    // refusal ends the run with nothing written.
    if (!readsOnly(lostBusinessStatements(unit.SqlPrefix, o).lostBus, "lost business report")) return;
    LostDatabasesWords words;
    {
        Hourglass busy;
        const std::vector<LostRow> rows = gatherLostBusiness(unit, o, progress, &words);
        ExcelOutput out(app);
        writeLostBusinessSheet(out.sheet(), rows, o, words.bookNote);
        out.release();
    }
    if (!words.notice.empty()) screen().message(words.notice);
}

void LostBus(TReports& form) {
    LostBusinessOptions o;
    // The dates and the memo come from these named controls of the form.
    o.from = form.date("RzDateTimeEdit21");
    o.to = form.date("RzDateTimeEdit22");
    o.memo = form.text("Memo3");
    runLostBusiness(form.unit(), o, wb::Application::shared(),
                    [&form](const std::string& code) { form.setProgress(kProgressLabel, code); });
}

}  // namespace reports::groups
