/*
 * Builds the account list report from form options and the selected hotels. The options give one
 * SELECT over Account, with or without the address columns and with the memo's tail. Each hotel
 * reads that statement together with its own sales people. The rows are sorted by account or by
 * hotel and written to a worksheet. The hourglass covers only the gathering, and the workbook
 * opens after all rows are in memory.
 */
#include "reports/accounts/account_list.h"

#include "reports/accounts/account_sheet.h"
#include "reports/frame/connect/dialect.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/report_form.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/screen.h"

namespace reports::accounts {

namespace {

// A hotel whose statement returns no records gets this one row, so it still appears in the list.
// Its sales person column carries the message, and the sales id, segment, account and date each
// hold a single space.
AccountListRow noAccountsRow(const HotelStep& hotel) {
    AccountListRow r;
    r.hotel = hotel.name;
    r.hotelCode = hotel.code;
    r.salesId = r.segment = r.account = r.date = " ";
    r.salesPerson = "No New Accounts";
    return r;
}

void readHotel(const HotelStep& hotel, sql::ClientQuery& qAccounts, sql::ClientQuery& qMastPer,
               const std::string& statement, bool withAddress, std::vector<AccountListRow>& rows) {
    // Mastper is reopened for each hotel after the connection step has pointed the query at that
    // hotel, so sales ids resolve against that hotel's own sales people.
    reopen(qMastPer, "Select * From Mastper");
    const SalesPeople people = SalesPeople::read(qMastPer);
    reopen(qAccounts, statement);
    // Only an empty result gets the placeholder row. A hotel whose records all have an empty
    // account name adds no rows at all.
    if (qAccounts.recordCount() == 0) {
        rows.push_back(noAccountsRow(hotel));
        return;
    }
    // Reader indices follow this list, so text(2) is ACCT_NAME and text(4) is MODIFIED.
    FieldReader c(qAccounts, {"FILE_CODE", "SALES_ID", "ACCT_NAME", "SEGMENT", "MODIFIED"});
    std::unique_ptr<FieldReader> address;
    // The address reader exists only when the statement selected the address columns, and its null
    // pointer gates the copy below.
    if (withAddress) address = std::make_unique<FieldReader>(qAccounts, std::initializer_list<const char*>{
                                                                        "ADDR1", "CITY", "STATE", "PHONE", "SOURCE"});
    for (qAccounts.first(); !qAccounts.eof(); qAccounts.next()) {
        AccountListRow r;
        r.account = c.text(2);
        // A row with an empty account name is dropped before any other field is filled.
        if (r.account.empty()) continue;
        r.hotel = hotel.name;
        r.hotelCode = hotel.code;
        r.fileCode = c.text(0);
        r.salesId = c.text(1);
        // An id that is missing from this hotel's Mastper gives kUnknownSalesperson.
        r.salesPerson = people.nameOf(r.salesId);
        r.segment = c.text(3);
        r.date = c.text(4);
        if (address) {
            r.address = address->text(0);
            r.city = address->text(1);
            r.state = address->text(2);
            r.phone = address->text(3);
            r.source = address->text(4);
        }
        rows.push_back(std::move(r));
    }
}

}  // namespace

// The braces fill AccountListOptions in field order: byAccount, includeAddress, tail.
AccountListOptions readAccountListOptions(const ReportForm& form) {
    return {form.isTicked("RadioButton3"), form.isTicked("CheckBox28"), form.text("Memo3")};
}

std::string accountListStatement(const std::string& prefix, const AccountListOptions& o) {
    // The prefix is joined with no separator. The trailing space after "Account " lets the memo
    // tail follow directly. A blank memo adds nothing, and otherwise each memo line ends in
    // "\r\n".
    std::string statement =
        prefix + (o.includeAddress
                      ? "select File_Code, Corp_no, Sales_Id, Acct_name, Addr1, City, State, Zip, Phone, Source, "
                        "segment, modified From Account "
                      : "select File_Code, Corp_no, Sales_Id, Acct_name, segment, modified From Account ");
    statement += memoTail(o.tail);
    // The check sees the finished text, prefix and tail included.
    RequireSingleSelect(statement);
    return statement;
}

std::vector<AccountListRow> gatherAccountList(UnitState& unit, const AccountListOptions& o,
                                              const Progress& progress) {
    // Checked before any hotel is read.
    const std::string statement = accountListStatement(unit.SqlPrefix, o);
    HotelSession session;
    sql::ClientQuery qAccounts, qMastPer;
    std::vector<AccountListRow> rows;
    // Both queries go to the connection step, so each is pointed at every processed hotel. Label91
    // shows each hotel code before that hotel connects.
    forEachHotel(
        unit, session, "AccountList2", {&qAccounts, &qMastPer}, "the accounts",
        [&](const HotelStep& hotel) { readHotel(hotel, qAccounts, qMastPer, statement, o.includeAddress, rows); },
        showCode(progress, "Label91"));
    if (progress) progress("Label91", "Sorting...");
    // Both sorts are stable, so equal keys keep their gathering order, which is hotel by hotel.
    // The hotel key joins the parts with no separator, for example "Bay" + "02" + "Ann Lee" +
    // "Acme" gives "Bay02Ann LeeAcme".
    if (o.byAccount)
        stableSortByKey(rows, [](const AccountListRow& r) { return r.account; });
    else
        stableSortByKey(rows, [](const AccountListRow& r) { return r.hotel + r.hotelCode + r.salesPerson + r.account; });
    return rows;
}

void writeAccountListSheet(wb::Worksheet& s, const std::vector<AccountListRow>& rows, const AccountListOptions& o) {
    AccountSheetFrame frame;
    frame.title = "Account List";
    frame.widths = {{"A", 25}, {"B", 2}, {"C", 4}, {"D", 14}, {"E", 5}, {"F", 12}, {"G", 26}, {"H", 10}};
    if (o.includeAddress) frame.widths.insert(frame.widths.end(), {{"I", 20}, {"J", 12}, {"K", 6}, {"L", 12}, {"M", 12}});
    // The font size and left alignment run 20 rows past the data. For example, 100 rows written
    // from row 6 end at row 105, while lastRow is 120.
    frame.lastRow = static_cast<int>(rows.size()) + 20;
    frame.leftThroughColumnM = true;
    writeAccountSheetFrame(s, frame);
    if (o.includeAddress) s.pageSetup().setOrientation(wb::xl::Landscape);
    int row = 6;
    for (const AccountListRow& r : rows) {
        s.cells(row, 1).setValue(r.hotel);
        int column = 3;
        for (const std::string* t : {&r.salesId, &r.salesPerson, &r.segment, &r.fileCode, &r.account, &r.date})
            s.cells(row, column++).setValue(*t);
        if (o.includeAddress)
            for (const std::string* t : {&r.address, &r.city, &r.state, &r.phone, &r.source})
                s.cells(row, column++).setValue(*t);
        ++row;
    }
    // This runs after the frame has aligned row 5 to the right, so the header row ends up
    // left-aligned.
    s.range("A5", "BD5").setHorizontalAlignment(wb::xl::Left);
    // The two null entries line up with column B and the unheaded sales id column C.
    std::vector<const char*> heads = {"HOTEL NAME", nullptr, nullptr, "SALES PERSON", "SEG", "FILE CODE",
                                      "ACCOUNT NAME", "ADDED"};
    if (o.includeAddress) heads.insert(heads.end(), {"ADDRESS", "CITY", "STATE", "PHONE", "SOURCE"});
    writeTexts(s, 5, heads);
}

void runAccountList2(UnitState& unit, const AccountListOptions& o, wb::Application& app, const Progress& progress) {
    std::vector<AccountListRow> rows;
    {
        Hourglass busy;  // given back before the workbook opens
        // If the statement is rejected, this throws before the ExcelOutput below is created, so no
        // workbook opens.
        rows = gatherAccountList(unit, o, progress);
    }
    ExcelOutput out(app);
    writeAccountListSheet(out.sheet(), rows, o);
}

void AccountList2(TReports& form) {
    // Each of the three arguments comes from the form: its options, the shared application, and
    // progress shown in the form's labels.
    runAccountList2(form.unit(), readAccountListOptions(form), wb::Application::shared(), formProgress(form));
}

}  // namespace reports::accounts
