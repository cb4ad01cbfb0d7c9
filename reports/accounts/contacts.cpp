/*
 * Builds two Excel reports from each ticked hotel's Contacts table. gatherContactCounts counts
 * contacts and non-empty e-mails per hotel. gatherContactList turns each contact into a HotelLine
 * whose cells start at column B, flagged red when DONOTEMAIL is "Y". Each run function gathers
 * every hotel first and only then opens the workbook and writes the sheet through writeStatsSheet.
 * withContactTail is shared with the CSV quick save and checks the finished statement.
 */
#include "reports/accounts/contacts.h"

#include "reports/accounts/account_reading.h"
#include "reports/frame/connect/dialect.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/report_form.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/screen.h"

namespace reports::accounts {

namespace {

// FieldReader of the contact list, B to P, as the statement names them.
const std::initializer_list<const char*> kListFields = {"C_SAL",  "C_FIRST", "C_LAST", "C_TITLE", "ACCT_NAME",
                                                         "EMAIL",  "DONOTEMAIL", "ADDR1", "ADDR2", "CITY",
                                                         "STATE",  "ZIP",     "C_PHONE", "SALES_ID", "SEGMENT"};
// These are the positions of EMAIL and DONOTEMAIL in kListFields, used as reader indexes.
constexpr size_t kEmail = 5;
constexpr size_t kDoNotEmail = 6;

}  // namespace

std::string doNotEmailMark(const std::string& doNotEmail) { return doNotEmail == "Y" ? "YES" : ""; }

ContactListOptions readContactListOptions(const ReportForm& form) {
    return {form.text("Memo1"), form.isTicked("CheckBox33")};
}

std::vector<HotelLine> gatherContactCounts(UnitState& unit) {
    HotelSession session;
    sql::ClientQuery qContacts;
    std::vector<HotelLine> lines;
    forEachHotel(unit, session, "CountContacts", {&qContacts}, "the contacts", [&](const HotelStep& hotel) {
        reopen(qContacts, unit.SqlPrefix + "Select Email From Contacts ");
        FieldReader c(qContacts, {"EMAIL"});
        int64_t contacts = 0, withEmail = 0;
        for (qContacts.first(); !qContacts.eof(); qContacts.next()) {
            ++contacts;
            if (!c.text(0).empty()) ++withEmail;  // blanks count as an address
        }
        // The counts go to columns C and D, and columns E to H each get a single blank.
        lines.push_back({hotel.name,
                         {{3, std::to_string(contacts)}, {4, std::to_string(withEmail)}, {5, " "}, {6, " "},
                          {7, " "}, {8, " "}}});
    });
    qContacts.close();
    return lines;
}

void writeContactCountSheet(wb::Worksheet& s, const std::vector<HotelLine>& lines) {
    StatsSheet sheet;
    sheet.title = "List Contact Stats";
    sheet.widths = {{"A", 25}, {"B", 1}, {"C", 10}, {"D", 10}};
    // The null head leaves column B, one character wide, without a heading between the name and
    // the counts.
    sheet.heads = {"HOTEL NAME", nullptr, "CONTACTS", "w/EMAILS"};
    writeStatsSheet(s, sheet, lines);
}

void runCountContacts(UnitState& unit, wb::Application& app) {
    Hourglass busy;  // until the sheet is written
    const std::vector<HotelLine> lines = gatherContactCounts(unit);
    ExcelOutput out(app);
    writeContactCountSheet(out.sheet(), lines);
}

void CountContacts(TReports& form) { runCountContacts(form.unit(), wb::Application::shared()); }

// With an empty tail nothing is added, not even the e-mail condition. Callers that need that
// condition either filter rows themselves (gatherContactList) or put it in the base statement
// (quickSaveStatement).
std::string withContactTail(std::string statement, const std::string& memoText, bool withEmailOnly) {
    const std::string tail = memoTail(memoText);
    if (!tail.empty()) {
        statement += " " + tail;
        if (withEmailOnly) statement += " AND ((EMAIL > ''))";
    }
    RequireSingleSelect(statement);
    return statement;
}

std::string contactListStatement(const std::string& prefix, const ContactListOptions& o) {
    return withContactTail(prefix +
                               "Select C_SAL, C_FIRST, C_LAST, ACCT_NAME, ADDR1, ADDR2, CITY, STATE, ZIP, C_PHONE, "
                               "C_Title, SALES_ID, SEGMENT, Email, DONOTEMAIL From Contacts ",
                           o.tail, o.withEmailOnly);
}

std::vector<HotelLine> gatherContactList(UnitState& unit, const ContactListOptions& o) {
    const std::string statement = contactListStatement(unit.SqlPrefix, o);  // checked before any hotel
    HotelSession session;
    sql::ClientQuery qContacts;
    std::vector<HotelLine> lines;
    forEachHotel(unit, session, "ListContacts", {&qContacts}, "the contacts", [&](const HotelStep& hotel) {
        reopen(qContacts, statement);
        FieldReader c(qContacts, kListFields);
        for (qContacts.first(); !qContacts.eof(); qContacts.next()) {
            // The e-mail condition only reaches SQL together with a memo tail, so this check is
            // what drops contacts without an e-mail when the memo is empty.
            if (o.withEmailOnly && c.text(kEmail).empty()) continue;
            HotelLine line{hotel.name, {}};
            for (size_t i = 0; i < kListFields.size(); ++i) {
                std::string text = c.text(i);
                if (i == kDoNotEmail) {
                    text = doNotEmailMark(text);
                    // A row is red exactly when its DONOTEMAIL was "Y".
                    line.red = text == "YES";
                }
                // Reader index i goes to column i + 2, so C_SAL lands in B and SEGMENT, at index
                // 14, lands in P.
                line.cells.emplace_back(static_cast<int>(i) + 2, std::move(text));
            }
            lines.push_back(std::move(line));
        }
    });
    qContacts.close();
    return lines;
}

void writeContactListSheet(wb::Worksheet& s, const std::vector<HotelLine>& lines) {
    StatsSheet sheet;
    sheet.title = "List Contact Stats";
    sheet.baseWidth = false;
    sheet.widths = {{"A", 25}};
    for (const char* c : {"B", "C", "D", "E", "F", "G", "H", "I", "J", "K"}) sheet.widths.emplace_back(c, 15);
    // The font ranges reach the last row written, blank rows between hotels included.
    sheet.lastRow = std::max(lastLineRow(lines), static_cast<int>(lines.size()) + 10);
    sheet.heads = {"HOTEL NAME", "SAL",  "FIRST", "LAST", "TITLE", "ACCOUNT", "EMAIL",   "DONOTEMAIL",
                   "ADDR1",      "ADDR2", "CITY", "STATE", "ZIP",  "PHONE",   "SALESID", "SEGMENT"};
    // These are columns A, G and H, under the heads HOTEL NAME, EMAIL and DONOTEMAIL.
    sheet.redColumns = {1, 7, 8};
    writeStatsSheet(s, sheet, lines);
}

void runListContacts(UnitState& unit, const ContactListOptions& o, wb::Application& app) {
    Hourglass busy;  // until the sheet is written
    // All hotels are read before ExcelOutput is made, so a failing query ends the run before any
    // workbook is opened.
    const std::vector<HotelLine> lines = gatherContactList(unit, o);
    ExcelOutput out(app);
    writeContactListSheet(out.sheet(), lines);
}

void ListContacts(TReports& form) {
    runListContacts(form.unit(), readContactListOptions(form), wb::Application::shared());
}

}  // namespace reports::accounts
