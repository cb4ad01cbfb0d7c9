/*
 * Builds the new account report. For each ticked hotel, readHotel reads the sales people, the
 * accounts modified and contacts added in the account range, and the SALES rows of the tracking
 * range, and turns each account and each contact into a NewItemRow. An account's rooms and revenue
 * come from firstRunSums, which relies on the tracking statement's LOCCODE, CORP_NO order.
 * gatherNewAccounts collects the rows of every hotel into one vector and stable-sorts it, and
 * writeNewAccountSheet lays them out below row 5 of a new sheet.
 */
#include "reports/accounts/new_accounts.h"

#include <unordered_map>

#include "platform/core/text.h"
#include "reports/accounts/account_reading.h"
#include "reports/accounts/account_sheet.h"
#include "reports/frame/connect/dialect.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/report_form.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/screen.h"

namespace reports::accounts {

namespace {

// With no segment, the date condition goes out unchanged; otherwise the segment test is ANDed to
// it. Both the account statement and the contact statement use this filter.
std::string segmentCondition(const std::string& where, const NewAccountOptions& o) {
    return o.segment.empty() ? where : SqlAnd(where, "segment = " + SqlLiteral(o.segment));
}

struct Production {
    int64_t rooms = 0;
    double revenue = 0;
};

// Per corporate number, the sums of its first run of consecutive SALES rows in
// the statement's order (LOCCODE, CORP_NO): the run ends at another number or
// another hotel code, so rows of a later hotel of a shared database are not added.
std::unordered_map<std::string, Production> firstRunSums(ds::Dataset& sales) {
    std::unordered_map<std::string, Production> sums;
    FieldReader c(sales, {"LOCCODE", "CORP_NO", "ROOMS", "RMREV"});
    // run points at the entry being summed, or is null while the rows of a run that is not summed
    // go by.
    Production* run = nullptr;
    std::string previousLoc, previousCorp;
    bool first = true;
    for (sales.first(); !sales.eof(); sales.next()) {
        const std::string loc = c.text(0), corp = c.text(1);
        // A new run starts at the first row and wherever the corporate number or the hotel code
        // changes. try_emplace adds only a number not seen before, so a number met again in a
        // later run (at another hotel code) gets no pointer and its rows are skipped. A number
        // that isKey rejects gets an empty entry and is never summed. Example: (L1,C5,2
        // rooms,100), (L1,C5,1,50), (L2,C5,3,300) give C5 3 rooms and 150.
        if (first || corp != previousCorp || loc != previousLoc) {
            auto [it, added] = sums.try_emplace(corp);
            run = added && isKey(corp) ? &it->second : nullptr;
            previousLoc = loc;
            previousCorp = corp;
            first = false;
        }
        if (!run) continue;
        run->rooms += c.value(2).toInt();
        run->revenue += c.value(3).toDouble();
    }
    return sums;
}

NewItemRow noNewsRow(const HotelStep& hotel) {
    NewItemRow r;
    r.hotel = hotel.name;
    r.hotelCode = hotel.code;
    // These texts are single spaces, and rooms, revenue and adr stay zero.
    r.salesId = r.segment = r.account = r.contact = r.title = r.kind = r.date = " ";
    r.salesPerson = "No New Accounts";
    return r;
}

void readHotel(const HotelStep& hotel, sql::ClientQuery& qAccounts, sql::ClientQuery& qContacts,
               sql::ClientQuery& qSales, sql::ClientQuery& qMastPer, const std::string& prefix,
               const NewAccountOptions& o, std::vector<NewItemRow>& rows) {
    reopen(qMastPer, "Select * From Mastper");
    const SalesPeople people = SalesPeople::read(qMastPer);
    reopen(qAccounts, newAccountsStatement(prefix, o));
    reopen(qContacts, newContactsStatement(prefix, o));
    reopen(qSales, trackingStatement(prefix, o));
    // A hotel with neither new accounts nor new contacts gets one "No New Accounts" row, pushed
    // before anything else of that hotel.
    if (qAccounts.recordCount() == 0 && qContacts.recordCount() == 0) rows.push_back(noNewsRow(hotel));

    // The tracking sums are built once per hotel, before the account loop, and each account looks
    // them up by its CORP_NO.
    const auto sums = firstRunSums(qSales);
    FieldReader a(qAccounts, {"CORP_NO", "SALES_ID", "ACCT_NAME", "SEGMENT", "MODIFIED"});
    for (qAccounts.first(); !qAccounts.eof(); qAccounts.next()) {
        const std::string name = a.text(2);
        if (name.empty()) continue;
        NewItemRow r;
        r.hotel = hotel.name;
        r.hotelCode = hotel.code;
        r.salesId = a.text(1);
        r.salesPerson = people.nameOf(r.salesId);
        r.segment = a.text(3);
        r.account = name;
        r.contact = r.title = " ";
        r.kind = "Account";
        r.date = a.text(4);
        auto found = sums.find(a.text(0));
        // Only a key corporate number found in the sums carries production. ADR is revenue over
        // rooms, set only when both are positive: 4 rooms and 500 give 125, while zero rooms
        // leaves it 0.
        if (isKey(a.text(0)) && found != sums.end()) {
            r.rooms = found->second.rooms;
            r.revenue = found->second.revenue;
            if (r.rooms > 0 && r.revenue > 0) r.adr = r.revenue / static_cast<double>(r.rooms);
        }
        rows.push_back(std::move(r));
    }
    // With accountsOnly set, the contacts are still queried and still counted in the placeholder
    // test above, but none of them becomes a row.
    if (o.accountsOnly) return;
    FieldReader c(qContacts, {"SALES_ID", "ACCT_NAME", "C_FIRST", "C_LAST", "C_TITLE", "SEGMENT", "ADDED"});
    for (qContacts.first(); !qContacts.eof(); qContacts.next()) {
        NewItemRow r;
        r.hotel = hotel.name;
        r.hotelCode = hotel.code;
        r.salesId = c.text(0);
        r.salesPerson = people.nameOf(r.salesId);
        r.segment = c.text(5);
        r.account = c.text(1);
        // The contact's name is the trimmed first and last names joined by one space; contact rows
        // carry no production.
        r.contact = core::trimmed(c.text(2)) + " " + core::trimmed(c.text(3));
        r.title = c.text(4);
        r.kind = "Contact";
        r.date = c.text(6);
        rows.push_back(std::move(r));
    }
}

}  // namespace

// Each option comes from a fixed control of the form. The tracking dates are kept as read and are
// turned into the zero date only when the tracking statement is built.
NewAccountOptions readNewAccountOptions(const ReportForm& form) {
    NewAccountOptions o;
    o.accountFrom = form.date("RzDateTimeEdit5");
    o.accountTo = form.date("RzDateTimeEdit6");
    o.trackingFrom = form.date("RzDateTimeEdit19");
    o.trackingTo = form.date("RzDateTimeEdit20");
    o.segment = form.text("Edit2");
    o.keepContactsWithAccounts = form.isTicked("RzRadioButton11");
    o.accountsOnly = form.isTicked("CheckBox9");
    return o;
}

// The account range filters accounts on "modified"; the contact statement below applies the same
// range to "added". The prefix goes in front of each select.
std::string newAccountsStatement(const std::string& prefix, const NewAccountOptions& o) {
    const std::string where = SqlDateRange("\"modified\"", {o.accountFrom, o.accountTo});
    return prefix + "select File_Code, Corp_no, Sales_Id, Acct_name, segment, modified From Account " +
           segmentCondition(where, o);
}

std::string newContactsStatement(const std::string& prefix, const NewAccountOptions& o) {
    const std::string where = SqlDateRange("\"added\"", {o.accountFrom, o.accountTo});
    return prefix + "select File_Code, Sales_Id, Acct_name, c_first, c_last, c_title, segment, added From Contacts " +
           segmentCondition(where, o);
}

// Order By LOCCODE, CORP_NO is what firstRunSums needs, because its runs are consecutive rows of
// one hotel code and one corporate number.
std::string trackingStatement(const std::string& prefix, const NewAccountOptions& o) {
    const DateRange range{orZeroDate(o.trackingFrom), orZeroDate(o.trackingTo)};
    return prefix + "select LOCCODE, CORP_NO, ROOMS, RMREV From Sales " + SqlDateRange("\"date\"", range) +
           " Order By LOCCODE, CORP_NO";
}

std::vector<NewItemRow> gatherNewAccounts(UnitState& unit, const NewAccountOptions& o) {
    HotelSession session;
    sql::ClientQuery qAccounts, qContacts, qSales, qMastPer;
    std::vector<NewItemRow> rows;
    forEachHotel(unit, session, "NewBusiness", {&qAccounts, &qContacts, &qSales, &qMastPer}, "the new accounts",
                 [&](const HotelStep& hotel) {
                     readHotel(hotel, qAccounts, qContacts, qSales, qMastPer, unit.SqlPrefix, o, rows);
                 });
    // With keepContactsWithAccounts, the account name joins the key, so contacts sort beside the
    // account of the same name under one sales person. Otherwise, rows of one hotel and sales
    // person keep their read order, with accounts before contacts. Both sorts are stable.
    if (o.keepContactsWithAccounts)
        stableSortByKey(rows, [](const NewItemRow& r) { return r.hotel + r.hotelCode + r.salesPerson + r.account; });
    else
        stableSortByKey(rows, [](const NewItemRow& r) { return r.hotel + r.hotelCode + r.salesPerson; });
    return rows;
}

void writeNewAccountSheet(wb::Worksheet& s, const std::vector<NewItemRow>& rows, const NewAccountOptions& o) {
    AccountSheetFrame frame;
    frame.title = o.segment.empty() ? "New Account Report" : "New " + o.segment + " Account Report";
    frame.dateLine = DateRangeHeading(o.accountFrom, o.accountTo);
    frame.widths = {{"A", 25}, {"B", 2}, {"C", 4}, {"D", 14}, {"E", 5}, {"F", 26}, {"G", 18},
                    {"H", 18}, {"I", 8},  {"J", 10}, {"K", 8}, {"L", 8}, {"M", 8}};
    writeAccountSheetFrame(s, frame);
    if (!rows.empty()) {
        // Rows go below heading row 5. Each row's sheet row comes from HotelRows for that row's
        // hotel.
        HotelRows sheetRows(5, rows.front().hotel);
        for (const NewItemRow& r : rows) {
            const int row = sheetRows.next(r.hotel);
            const std::string n = std::to_string(row);
            // The eight texts fill columns C to J in order, from salesId in C to date in J, and
            // leave B empty. K, L and M take rooms, revenue and ADR.
            int column = 3;
            s.cells(row, 1).setValue(r.hotel);
            for (const std::string* t : {&r.salesId, &r.salesPerson, &r.segment, &r.account, &r.contact, &r.title,
                                         &r.kind, &r.date})
                s.cells(row, column++).setValue(*t);
            s.cells(row, 11).setValue(r.rooms);
            s.cells(row, 12).setValue(r.revenue);
            s.cells(row, 13).setValue(r.adr);
            // Number formats are set row by row, so only the rows that were written get them.
            s.range("K" + n, "L" + n).setNumberFormat(numfmt::kWholeRedParens);
            s.range("M" + n).setNumberFormat(numfmt::kDollarCents);
        }
    }
    s.range("A5", "BD5").setHorizontalAlignment(wb::xl::Left);
    s.range("K5", "M5").setHorizontalAlignment(wb::xl::Right);
    s.range("J5").setHorizontalAlignment(wb::xl::Right);
    // The headings go into row 5 after the rows are written. The two null entries leave B and C
    // without a heading, so the sales IDs in column C have none.
    writeTexts(s, 5, {"HOTEL NAME", nullptr, nullptr, "SALES PERSON", "SEG", "ACCOUNT NAME", "CONTACT NAME",
                            "TITLE", "NEW ITEM", "ADDED", "ROOMS", "REVENUE", "ADR"});
}

void runNewBusiness(UnitState& unit, const NewAccountOptions& o, wb::Application& app) {
    std::vector<NewItemRow> rows;
    {
        Hourglass busy;  // given back before the workbook opens
        rows = gatherNewAccounts(unit, o);
    }
    ExcelOutput out(app);
    writeNewAccountSheet(out.sheet(), rows, o);
}

void NewBusiness(TReports& form) {
    runNewBusiness(form.unit(), readNewAccountOptions(form), wb::Application::shared());
}

}  // namespace reports::accounts
