// Group bookings, their nights and catering by day, the change log, the
// authorised-rooms calendar, lost business and the tracking table SALES.
//
// Key expressions chosen here where only the tag name is fixed: GROUPS
// "ARRIVAL" on DTOS(ARR_DATE); DAILYRM and SALES "DATE" on the day as
// DTOS(); CHG_LOG "LOCCODE" on LOCCODE+DTOS(TRANS_DATE), so rows of one hotel
// come in date order. AUTH_TOT "DATE" is LOCCODE+DTOS(BLK_DATE) (see authTotKey).

#include "reports/frame/schema/table_lists.h"

namespace schema {

using namespace build;

namespace {

// Builds the definitions of eight booking-side tables. Each builder fills a Table's name, xBase
// file, index tags and columns, then calls addKeys, and addBookingTables appends the eight to the
// caller's list. A table's column order is the order of its push_back calls, so moving a line
// moves that column. Two helpers are shared: kName sizes BOOK_NAME, and addStatus appends the
// STATUS and CANCEL pair. DAILYFB gets no xBase file.
constexpr int kName = 50;

// Appends two one-character columns, STATUS then CANCEL, wherever it is called. GROUPS, DAILYRM,
// DAILYFB and CHG_LOG each call it once, so the pair sits at a different index in each table.
void addStatus(std::vector<Column>& c) {
    c.push_back(text("STATUS", 1));
    c.push_back(text("CANCEL", 1));
}

Table groups() {
    Table t;
    t.name = "GROUPS";
    t.xbaseFile = "GROUPS.DBF";
    // Each field named in a key expression must be a column kept in the xBase form, or
    // schema_test's storage check fails. Here that means EVENT_NO and ARR_DATE.
    t.tags = {{"EVENT_NO", "EVENT_NO"}, {"ARRIVAL", "DTOS(ARR_DATE)"}};
    auto& c = t.columns;
    c.push_back(text("EVENT_NO", kEventNo));
    c.push_back(text("LOCCODE", kLocCode));
    c.push_back(text("FILE_CODE", kFileCode));
    c.push_back(text("ACCT_NAME", kAcctName));
    c.push_back(text("BOOK_NAME", kName));
    c.push_back(text("CON1_FIRST", 15));
    c.push_back(text("CON1_LAST", 20));
    c.push_back(text("CON1_PHONE", 20));
    c.push_back(text("EMAIL", 50));
    c.push_back(text("ADDR1", 40));
    c.push_back(text("CITY", 25));
    c.push_back(text("STATE", 2));
    c.push_back(text("ZIP", 10));
    c.push_back(text("SALES_ID", kSalesId));
    c.push_back(text("SALES_ID2", kSalesId));
    addStatus(c);
    c.push_back(text("CAN_CODE", 4));
    c.push_back(date("CAN_DATE"));
    c.push_back(text("SEGMENT", kSegment));
    c.push_back(text("ORIGIN", 4));
    c.push_back(text("BOOK_TYPE", 1));
    c.push_back(text("GRP_TYPE", 1));
    c.push_back(date("BOOK_DATE"));
    c.push_back(date("DEFDATE"));
    c.push_back(date("ARR_DATE"));
    c.push_back(date("DEP_DATE"));
    c.push_back(integer("RM_BLOCK"));
    c.push_back(amount("EST_RM_REV"));
    c.push_back(integer("WASH_RMS"));
    c.push_back(amount("NET_RM_REV"));
    c.push_back(integer("PICK_UP"));
    c.push_back(amount("PICK_ADR", kRateDigits));
    c.push_back(amount("ACT_RM_REV"));
    for (const char* n : {"TOT_FD_REV", "TOT_BV_REV", "TOT_RMRENT", "TOT_AVRENT", "ACT_FD_REV",
                          "ACT_BV_REV", "ACT_RMRENT"})
        c.push_back(amount(n));
    // Newer databases only; the column check lists the hotels that have it.
    c.push_back(optional(text("BEO_COMPLETE", 1)));
    // Called after the last column, so anything it adds comes after BEO_COMPLETE.
    addKeys(t);
    return t;
}

Table dailyRm() {
    Table t;
    t.name = "DAILYRM";
    t.xbaseFile = "DAILYRM.DBF";
    // The key is the day alone, with no LOCCODE, unlike CHG_LOG and AUTH_TOT. Rows of different
    // hotels on the same day therefore share a key.
    t.tags = {{"DATE", "DTOS(TRANS_DATE)"}};
    auto& c = t.columns;
    c.push_back(text("LOCCODE", kLocCode));
    c.push_back(date("TRANS_DATE"));
    c.push_back(text("EVENT_NO", kEventNo));
    c.push_back(text("FILE_CODE", kFileCode));
    addStatus(c);
    c.push_back(text("SALES_ID", kSalesId));
    c.push_back(text("SEGMENT", kSegment));
    c.push_back(integer("ROOMS"));
    c.push_back(amount("EST_RM_REV"));
    c.push_back(integer("WASH_RMS"));
    c.push_back(amount("NET_RM_REV"));
    c.push_back(integer("PICK_UP"));
    c.push_back(amount("ACT_RM_REV"));
    for (const char* n : {"SING", "MULTI", "TRIP", "QUAD", "N_SING", "N_MULTI", "N_TRIP", "N_QUAD",
                          "PICK_SG", "PICK_DB", "PICK_TR", "PICK_QD"})
        c.push_back(integer(n));
    addKeys(t);
    return t;
}

// Catering by day exists in the SQL form only.
Table dailyFb() {
    // No xbaseFile and no tags are set, and schema_test checks that DAILYFB has an SQL form but no
    // xBase form.
    Table t;
    t.name = "DAILYFB";
    auto& c = t.columns;
    c.push_back(text("LOCCODE", kLocCode));
    c.push_back(date("DATE"));
    c.push_back(text("EVENT_NO", kEventNo));
    addStatus(c);
    c.push_back(text("BOOK_TYPE", 1));
    for (const char* n : {"FOOD_REV", "BEV_REV", "RENT_REV", "AV_REV", "OTHER_REV", "AFOOD_REV",
                          "ABEV_REV", "ARENT_REV"})
        c.push_back(amount(n));
    addKeys(t);
    return t;
}

Table chgLog() {
    Table t;
    t.name = "CHG_LOG";
    // The lower-case file name is kept as stored, and schema_test expects the index name
    // chg_log.cdx to follow it.
    t.xbaseFile = "chg_log.dbf";
    // DTOS renders a date as eight digits, year then month then day, so string order of the key is
    // date order within one LOCCODE.
    t.tags = {{"LOCCODE", "LOCCODE+DTOS(TRANS_DATE)"}};
    auto& c = t.columns;
    c.push_back(text("LOCCODE", kLocCode));
    c.push_back(date("TRANS_DATE"));
    c.push_back(text("TRANS_ID", 1));
    addStatus(c);
    // MONTH and YEAR are text of two and four characters, so they compare as strings, not numbers.
    c.push_back(text("MONTH", 2));
    c.push_back(text("YEAR", 4));
    c.push_back(integer("RM_BLOCK"));
    c.push_back(integer("WASH_RMS"));
    c.push_back(amount("EST_RM_REV"));
    c.push_back(amount("NET_RM_REV"));
    for (const char* n : {"FOOD_REV", "BEV_REV", "RM_RENT", "AV_RENT", "OTH_REV"}) c.push_back(amount(n));
    c.push_back(text("SALES_ID", kSalesId));
    c.push_back(text("SALES_ID2", kSalesId));
    addKeys(t);
    return t;
}

Table authTot() {
    Table t;
    t.name = "AUTH_TOT";
    t.xbaseFile = "AUTH_TOT.DBF";
    // This must stay the same text that authTotKey builds; schema_test checks both. For example,
    // authTotKey with "H1" and 1 March 2024 gives "H1   20240301": the code is padded with spaces
    // to five characters, then the eight date digits follow.
    t.tags = {{"DATE", "LOCCODE+DTOS(BLK_DATE)"}};
    // Assigning the list replaces any columns, so LOCCODE and BLK_DATE lead and the eight counts
    // follow in list order.
    t.columns = {text("LOCCODE", kLocCode), date("BLK_DATE")};
    for (const char* n : {"AUTH_RMS", "BOOK_RMS", "BOOK_SG", "BOOK_DB", "NET_RMS", "PICK_RMS", "PICK_SG",
                          "PICK_DB"})
        t.columns.push_back(integer(n));
    addKeys(t);
    return t;
}

Table lostBus() {
    Table t;
    t.name = "LOSTBUS";
    t.xbaseFile = "LOSTBUS.DBF";
    // No SGUID is pushed among the columns here. Even so, schema_test requires the sqlKey column
    // to exist, in the SQL form, once the table is built.
    t.sqlKey = "SGUID";
    auto& c = t.columns;
    c.push_back(text("LOCCODE", kLocCode));
    c.push_back(text("LOCN", 4));
    c.push_back(text("FILE_CODE", kFileCode));
    c.push_back(text("EVENT_NO", kEventNo));
    c.push_back(date("DATE"));
    c.push_back(date("ARR_DATE"));
    c.push_back(date("DEP_DATE"));
    c.push_back(text("ACCT_NAME", kAcctName));
    c.push_back(text("ADDR1", 30));
    c.push_back(text("ADDR2", 30));
    c.push_back(text("CITY", 20));
    c.push_back(text("STATE", 2));
    c.push_back(text("ZIP", 10));
    c.push_back(text("C_SAL", 4));
    c.push_back(text("C_FIRST", 15));
    c.push_back(text("C_LAST", 20));
    c.push_back(text("C_TITLE", 40));
    c.push_back(text("PHONE", 15));
    c.push_back(text("EXT", 6));
    c.push_back(text("FAX", 15));
    c.push_back(text("SALES_ID", kSalesId));
    c.push_back(integer("ROOMS"));
    c.push_back(amount("ADR", kRateDigits));
    for (const char* n : {"RM_REV", "FOOD_REV", "BEV_REV", "RM_RENT"}) c.push_back(amount(n));
    c.push_back(text("LOST_CODE", 4));
    c.push_back(date("TRACE"));
    c.push_back(text("TRACE_CODE", kTraceCode));
    c.push_back(text("CALL_TYPE", kCallType));
    c.push_back(memo("MEMO"));
    // Appends six text columns of width 50, EMAIL through EMAIL_5, in list order.
    texts(c, {"EMAIL", "EMAIL_1", "EMAIL_2", "EMAIL_3", "EMAIL_4", "EMAIL_5"}, 50);
    c.push_back(text("COUNTRY", 20));
    c.push_back(text("LEAD", 4));
    addKeys(t);
    return t;
}

Table lostCode() {
    Table t;
    t.name = "LOSTCODE";
    t.xbaseFile = "LOSTCODE.DBF";
    // LOST_CODE has the same width, four, as LOST_CODE in LOSTBUS.
    t.columns = {text("LOST_CODE", 4), text("LOST_DESC", 20)};
    addKeys(t);
    return t;
}

Table sales() {
    Table t;
    t.name = "SALES";
    t.xbaseFile = "SALES.DBF";
    // The field itself is named DATE, so the key reads DTOS(DATE). The field scan in schema_test
    // drops DTOS because a parenthesis follows it, and keeps DATE.
    t.tags = {{"DATE", "DTOS(DATE)"}};
    t.columns = {text("LOCCODE", kLocCode),   text("CORP_NO", 9),          date("DATE"),
                 integer("ROOMS"),            amount("RMREV"),             amount("RATE", kRateDigits),
                 text("SALES_ID", kSalesId),  text("SEGMENT", kSegment),   text("SEG_TYPE", 1)};
    addKeys(t);
    return t;
}

}  // namespace

// Each builder returns a newly built Table. A second call therefore appends all eight tables
// again.
void addBookingTables(std::vector<Table>& out) {
    out.push_back(groups());
    out.push_back(dailyRm());
    out.push_back(dailyFb());
    out.push_back(chgLog());
    out.push_back(authTot());
    out.push_back(lostBus());
    out.push_back(lostCode());
    out.push_back(sales());
}

}  // namespace schema
