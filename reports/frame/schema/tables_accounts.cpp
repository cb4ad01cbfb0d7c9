// Accounts, contacts, sales calls with their types and goals, sales persons,
// traces, negotiated-rate agreements and the small code tables.
//
// Widths chosen here (nothing else fixes them): codes as in table_lists.h,
// names 50, address lines 40, city 25, telephone 20, e-mail 50, titles 40.

#include "reports/frame/schema/table_lists.h"

namespace schema {

using namespace build;

namespace {

// Width of both address lines. This width and the contact widths below are shared by ACCOUNT,
// CONTACTS and SALECALL, and the name and title widths also by MASTPER, so one field keeps the
// same width across tables.
constexpr int kAddress = 40;
constexpr int kCity = 25;
constexpr int kPhone = 20;
constexpr int kEmail = 50;
constexpr int kTitle = 40;
constexpr int kFirst = 15;
constexpr int kLast = 20;
// CORP_NO and CORP_NO2 both take this width.
constexpr int kCorpNo = 9;
constexpr int kProfile = 30;  // profile columns: free texts

// Appends five columns in this order. ACCOUNT and CONTACTS use it, while SALECALL lists ADDR1,
// CITY, STATE and ZIP itself, without ADDR2.
void addAddress(std::vector<Column>& c) {
    c.push_back(text("ADDR1", kAddress));
    c.push_back(text("ADDR2", kAddress));
    c.push_back(text("CITY", kCity));
    c.push_back(text("STATE", 2));
    c.push_back(text("ZIP", 10));
}

// SGUID is the column tools use to resolve edits, and FILE_CODE is the only index tag. Columns are
// pushed in physical order, so inserting one in the middle moves every later position in both
// forms.
Table account() {
    Table t;
    t.name = "ACCOUNT";
    t.xbaseFile = "ACCOUNT.DBF";
    t.sqlKey = "SGUID";
    t.tags = {{"FILE_CODE", "FILE_CODE"}};
    auto& c = t.columns;
    c.push_back(text("FILE_CODE", kFileCode));
    c.push_back(text("CORP_NO", kCorpNo));
    c.push_back(text("CORP_NO2", kCorpNo));
    c.push_back(text("ACCT_NAME", kAcctName));
    addAddress(c);
    c.push_back(text("PHONE", kPhone));
    c.push_back(text("FAX", kPhone));
    c.push_back(text("C_SAL", 4));
    c.push_back(text("C_FIRST", kFirst));
    c.push_back(text("C_LAST", kLast));
    c.push_back(text("C_TITLE", kTitle));
    c.push_back(text("C_EXT", 6));
    c.push_back(text("SALES_ID", kSalesId));
    c.push_back(text("SEGMENT", kSegment));
    c.push_back(text("SUB_SEG", kSegment));
    c.push_back(text("SOURCE", 4));
    texts(c, {"U_CODE1", "U_CODE2", "U_CODE3", "U_CODE4", "U_CODE5"}, 10);
    c.push_back(text("WEBSITE", kEmail));
    c.push_back(date("ADDED"));
    c.push_back(date("MODIFIED"));
    c.push_back(text("ACCTSTATUS", 10));
    // NATIONALACCT has twelve characters, so tables() makes it SQL-only; GENERIC, KEYACCT and
    // LOCALACCT stay in both forms.
    texts(c, {"GENERIC", "NATIONALACCT", "KEYACCT", "LOCALACCT"}, 1);
    c.push_back(text("REFERREDBY", kProfile));
    // Rates use 10 digits with 2 decimals, while LAST_REV and YTD_RMREV below take the default 14
    // digits and 2 decimals.
    c.push_back(amount("TARGETRATE", kRateDigits));
    c.push_back(amount("RATE_1A", kRateDigits));
    c.push_back(amount("RATE_1B", kRateDigits));
    // This memo column is why memoFileName gives ACCOUNT.FPT.
    c.push_back(memo("MEMO"));
    // statistics, rewritten by the account statistics rebuild
    c.push_back(date("LAST_CALL"));
    c.push_back(date("NEXT_TRACE"));
    c.push_back(date("LAST_BOOK"));
    c.push_back(integer("LAST_RMS"));
    // Kept here as an amount with decimals, while the local MASTACCT list stores the same column
    // as a whole number.
    c.push_back(amount("LAST_REV"));
    c.push_back(integer("YTD_ROOMS"));
    c.push_back(amount("YTD_RMREV"));
    c.push_back(amount("YTD_ADR", kRateDigits));
    // account profile: read by the profile statements only, kept as texts
    texts(c, {"RM_POTENT", "HOW_OFTEN", "HOW_LONG", "RMREV_POT", "BUSTYPE", "NO_EMPS", "TOT_EMPS",
              "OFF_TYPE", "DIVISION", "DEPT", "CO_NEWS", "TRAV_PAT", "RES_MADEBY", "LRA", "HSIA",
              "PARKING", "BREAKFAST", "WAIVEEDF", "TRANS_POT", "GROUP_POT", "EXTSTA_POT", "RELO",
              "SHLDR_POT", "WKEND_POT", "HOWTOGETBUSINESS"},
          kProfile);
    // Each prefix gets four numbered columns, CUST_NEED1..CUST_NEED4 and so on. The longest of
    // these, COMP_RATE4 and BEN_DISLK4, are exactly ten characters, so they remain in the xBase
    // form.
    for (const char* prefix : {"CUST_NEED", "GST_NEED", "COMP_HOT", "COMP_RATE", "SHOPRATE", "BEN_DISLK"})
        monthly(c, prefix, 4, text("", kProfile));
    // MARKET_PERC1..MARKET_PERC3 are longer than ten characters and become SQL-only. The fourth is
    // spelled MARK_PERC4 on the next line, which fits, so it stays in both forms.
    monthly(c, "MARKET_PERC", 3, text("", kProfile));
    c.push_back(text("MARK_PERC4", kProfile));
    monthly(c, "OBJECT_", 3, text("", kProfile));
    monthly(c, "GST_COMPL", 3, text("", kProfile));
    monthly(c, "CUSTFLD", 15, text("", kProfile));
    // Appends AUTOID and SGUID last; since they are SQL-only, every xBase position stays
    // unchanged.
    addKeys(t);
    return t;
}

// Has no sqlKey and no tags, yet cdxFileName still returns 'CONTACTS.CDX', because only the file
// name decides it.
Table contacts() {
    Table t;
    t.name = "CONTACTS";
    t.xbaseFile = "CONTACTS.DBF";
    auto& c = t.columns;
    c.push_back(text("FILE_CODE", kFileCode));
    c.push_back(text("ACCT_NAME", kAcctName));
    c.push_back(text("C_SAL", 4));
    c.push_back(text("C_FIRST", kFirst));
    c.push_back(text("C_LAST", kLast));
    c.push_back(text("C_TITLE", kTitle));
    c.push_back(text("C_PHONE", kPhone));
    addAddress(c);
    c.push_back(text("EMAIL", kEmail));
    c.push_back(text("DONOTEMAIL", 3));  // "Y"; some databases spell it "YES"
    c.push_back(text("SALES_ID", kSalesId));
    c.push_back(text("SEGMENT", kSegment));
    c.push_back(date("ADDED"));
    c.push_back(date("MODIFIED"));
    addKeys(t);
    return t;
}

Table saleCall() {
    Table t;
    t.name = "SALECALL";
    t.xbaseFile = "salecall.dbf";
    auto& c = t.columns;
    c.push_back(text("FILE_CODE", kFileCode));
    c.push_back(date("DATE"));
    c.push_back(text("SALES_ID", kSalesId));
    c.push_back(text("CALL_TYPE", kCallType));
    c.push_back(text("ACCT_NAME", kAcctName));
    c.push_back(text("C_FIRST", kFirst));
    c.push_back(text("C_LAST", kLast));
    c.push_back(text("C_PHONE", kPhone));
    c.push_back(text("ADDR1", kAddress));
    c.push_back(text("CITY", kCity));
    c.push_back(text("STATE", 2));
    c.push_back(text("ZIP", 10));
    c.push_back(memo("MEMO"));
    c.push_back(date("TRACE"));
    c.push_back(date("POSTED_ON"));
    c.push_back(text("U_CODE4", 10));
    c.push_back(text("LEAD", 4));
    c.push_back(date("ORIG_DATE"));
    c.push_back(text("ORIG_SID", kSalesId));
    c.push_back(text("ORIG_CODE", kCallType));
    c.push_back(date("CODE_CHG"));
    c.push_back(date("DATE_CHG"));
    c.push_back(date("SID_CHG"));
    addKeys(t);
    return t;
}

// POINTS is an amount of 8 digits with 2 decimals, and the only tag indexes SALE_CODE alone.
Table saleCode() {
    Table t;
    t.name = "SALECODE";
    t.xbaseFile = "salecode.dbf";
    t.tags = {{"SALE_CODE", "SALE_CODE"}};
    t.columns = {text("SALE_CODE", kCallType), text("SALE_DESC", 30), amount("POINTS", 8),
                 text("KEY_CODE", 1)};
    addKeys(t);
    return t;
}

// Tag SALES_ID on "SALES_ID+HOT_CODE": the call statistics rebuild it with that key.
Table callGoal() {
    Table t;
    t.name = "CALLGOAL";
    t.xbaseFile = "callgoal.dbf";
    t.sqlKey = "SGUID";
    t.tags = {{"SALES_ID", "SALES_ID+HOT_CODE"}};
    // HOT_CODE takes the hotel-code width kLocCode, and GOAL and POINTS are amounts of 8 digits
    // with 2 decimals.
    t.columns = {text("SALES_ID", kSalesId), text("HOT_CODE", kLocCode), text("SALE_CODE", kCallType),
                 text("SALE_DESC", 30), amount("GOAL", 8), amount("POINTS", 8)};
    addKeys(t);
    return t;
}

// One row per sales person, with an index tag on SALES_ID alone.
Table mastPer() {
    Table t;
    t.name = "MASTPER";
    t.xbaseFile = "mastper.dbf";
    t.tags = {{"SALES_ID", "SALES_ID"}};
    t.columns = {text("SALES_ID", kSalesId), text("SFIRST", kFirst), text("SLAST", kLast),
                 text("TITLE", kTitle), text("EMAIL", kEmail)};
    addKeys(t);
    return t;
}

// Has no tags and no sqlKey; its only key columns are the AUTOID and SGUID that addKeys appends.
Table traces() {
    Table t;
    t.name = "TRACES";
    t.xbaseFile = "TRACES.DBF";
    t.columns = {text("FILE_CODE", kFileCode), text("ACCT_NAME", kAcctName),
                 text("SALES_ID", kSalesId),   text("TRACE_CODE", kTraceCode),
                 date("TRACE_DATE"),           text("STATUS", 1),
                 date("COMP_DATE"),            text("COMP_BY", kSalesId)};
    addKeys(t);
    return t;
}

// With no xbaseFile it has no xBase form: columnsOf(Xbase) is empty, and xbaseFileName,
// cdxFileName and memoFileName all return empty strings.
Table lnrAgreements() {
    Table t;
    t.name = "LNRAGREEMENTS";  // SQL form only: read for VA1 hotels alone
    t.columns = {text("LOCCODE", kLocCode),  text("FILE_CODE", kFileCode), text("AGREEMENTTYPE", 20),
                 date("CREATEDATE"),         date("STARTDATE"),            date("ENDDATE"),
                 integer("ROOMS"),           amount("ADR", kRateDigits),   amount("ROOMREV"),
                 text("LOS", 15),            text("DOW", 15)};
    addKeys(t);
    return t;
}

// A code table: code, name and any further columns, with the SQL keys.
Table codeTable(const char* name, const char* file, std::vector<Column> columns,
                std::vector<IndexTag> tags = {}) {
    // Leaves sqlKey empty, so no code table names a key column for the tools' SQL edits, even
    // though addKeys still appends AUTOID and SGUID.
    Table t;
    t.name = name;
    t.xbaseFile = file;
    t.columns = std::move(columns);
    t.tags = std::move(tags);
    addKeys(t);
    return t;
}

}  // namespace

// The push order here is the order these tables take at the start of tables(), because
// addAccountTables runs first there.
void addAccountTables(std::vector<Table>& out) {
    out.push_back(account());
    out.push_back(contacts());
    out.push_back(saleCall());
    out.push_back(saleCode());
    out.push_back(callGoal());
    out.push_back(mastPer());
    out.push_back(traces());
    out.push_back(codeTable("TRACCODE", "TRACCODE.DBF", {text("TR_CODE", kTraceCode), text("TR_DESC", 30)}));
    out.push_back(lnrAgreements());
    // The only code table in this group given an index tag, SEGMENT on SEGMENT.
    out.push_back(codeTable("MASTSEG", "mastseg.dbf",
                            {text("SEGMENT", kSegment), text("SEGNAME", 30), text("TYPE", 1),
                             text("PREFSEG", kSegment)},
                            {{"SEGMENT", "SEGMENT"}}));
    out.push_back(codeTable("SUBSEG", "SUBSEG.DBF", {text("SUB_SEG", kSegment), text("SUB_NAME", 30)}));
    out.push_back(codeTable("PARENT", "PARENT.DBF", {text("PARENT_ID", kFileCode), text("PARENT_NAM", 40)}));
    out.push_back(codeTable("ORIGIN", "ORIGIN.DBF", {text("ORIGIN", 4), text("ORIGIN_NA", 30)}));
    // FUNCTYPE follows its code and name with a PRICE amount of 10 digits and 2 decimals.
    out.push_back(codeTable("FUNCTYPE", "FUNCTYPE.DBF",
                            {text("FUNC_ID", 4), text("FUNC_NAME", 30), amount("PRICE", kRateDigits)}));
}

}  // namespace schema
