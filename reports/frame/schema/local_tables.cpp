// Widths chosen here where nothing fixes them: folders 200 characters, the
// connection columns of HOTELS.DBF as the hotel form edits them.

#include "reports/frame/schema/local_tables.h"

#include "platform/core/text.h"
#include "reports/frame/schema/table_lists.h"

namespace schema::local {

using namespace build;

namespace {

// Width of every folder column in the list below: PROG_PATH, ALIASPATH, PROXY, LOCALDATABASE and
// LOCALDATA.
constexpr int kFolder = 200;

// Builds one local entry with sqlKey left empty and xbaseFilePerYear false. An empty xbaseFile
// gives the table no xBase form, because Table::hasForm decides that from the file name.
Table make(const char* name, const char* xbaseFile, bool sqlForm, std::vector<Column> columns,
           std::vector<IndexTag> tags = {}) {
    Table t;
    t.name = name;
    t.xbaseFile = xbaseFile;
    t.sqlForm = sqlForm;
    t.columns = std::move(columns);
    t.tags = std::move(tags);
    return t;
}

// The 21 listed columns come first and the nine connection columns are appended after ORDER, so
// the connection columns hold the last physical positions of HOTELS. PORT is text here but an
// integer in LOGPATH and LOGPATHCR.
std::vector<Column> hotelColumns() {
    std::vector<Column> c = {text("LOCCODE", 5), text("REGION", 1), text("LOCNAME", 75), text("SORTORDER", 2),
                             text("ADDRESS", 50), text("CITY", 25), text("STATE", 2), text("ZIP", 10),
                             text("PHONE", 15), text("FAX", 15), text("GM", 25), text("DOS", 25),
                             text("GM_EMAIL", 50), text("DOS_EMAIL", 50), text("HOTELEMAIL", 50),
                             text("DATAPATH", 75), text("MISC", 20), text("MISC2", 20), text("DISTRICT", 1),
                             text("BRAND", 15), text("ORDER", 2)};
    // connection columns, all edited as text
    for (Column x : {text("DATATYPE", 3), text("ALIASPATH", kFolder), text("ALIASNAME", 50),
                     text("CONNTYPE", 10), text("IP", 40), text("PORT", 6), text("TRANSPORT", 8),
                     text("DATABASE", 30), text("LOCALDATA", kFolder)})
        c.push_back(std::move(x));
    return c;
}

// The consolidated accounts: an account's columns with its hotel and sales
// person's name; statistics as whole numbers.
std::vector<Column> masterAccountColumns() {
    std::vector<Column> c = {text("LOCCODE", kLocCode), text("LOCNAME", 75), text("FILE_CODE", kFileCode),
                             text("ACCT_NAME", kAcctName), text("ADDR1", 40), text("ADDR2", 40), text("CITY", 25),
                             text("STATE", 2), text("ZIP", 10), text("C_SAL", 4), text("C_FIRST", 15),
                             text("C_LAST", 20), text("C_TITLE", 40), text("PHONE", 20), text("C_EXT", 6),
                             text("FAX", 20), text("SALES_ID", kSalesId), text("SALES_NAME", 36),
                             text("SEGMENT", kSegment), text("SUB_SEG", kSegment)};
    // U_CODE1..U_CODE5 at 10 characters each, placed after SUB_SEG and before the three dates.
    texts(c, {"U_CODE1", "U_CODE2", "U_CODE3", "U_CODE4", "U_CODE5"}, 10);
    for (const char* d : {"LAST_CALL", "LAST_BOOK", "NEXT_TRACE"}) c.push_back(date(d));
    c.push_back(integer("LAST_RMS"));
    // A whole number of 14 digits here, while ACCOUNT keeps LAST_REV and YTD_RMREV as amounts with
    // decimals.
    c.push_back(integer("LAST_REV", kAmountDigits));
    c.push_back(integer("YTD_ROOMS"));
    c.push_back(integer("YTD_RMREV", kAmountDigits));
    return c;
}

// Built once on first call and kept for the rest of the run. Entry order is both the order
// localTables() returns and the order findLocalTable searches. LOGPATHCR and LOGPATH pass no file
// and sqlForm true, so they exist only in the SQL form. CRPATH, REGIONS, HOTELS and CALLCODE exist
// only as xBase files, and MASTACCT has both. The tag lists give the index tags, for example
// HOTELS's REGION keyed on REGION+ORDER.
const std::vector<Table>& all() {
    static const std::vector<Table> tables = {
        make("CRPATH", "CRPATH.DBF", false, {text("PROG_PATH", kFolder)}),
        make("REGIONS", "REGIONS.DBF", false, {text("REGION", 1), text("REGIONDESC", 30)}),
        make("LOGPATHCR", "", true,
             {text("DATABASE", 30), text("ALIASNAME", 50), text("CONNECTIONTYPE", 10), text("IP", 40),
              integer("PORT", 6), text("COMMENT", 60), text("ALIASPATH", kFolder), text("TRANSPORT", 8),
              text("PROXY", kFolder), text("LOCALDATABASE", kFolder)},
             {{"ALIASNAME", "ALIASNAME"}}),
        make("HOTELS", "HOTELS.DBF", false, hotelColumns(),
             {{"LOCCODE", "LOCCODE"}, {"LOCNAME", "LOCNAME"}, {"REGION", "REGION+ORDER"}}),
        make("LOGPATH", "", true,
             {text("DATABASE", 30), text("ALIASNAME", 50), integer("REGION_NO", 4), text("MANAGEMENTCO", 25),
              text("REGION_NAME", 25), text("FRANCHISENAME", 25), text("BRAND", 25), text("OWNER", 25),
              text("LOCALDATABASE", kFolder), text("SORTORDER", 2), text("ALIASPATH", kFolder),
              text("CONNECTIONTYPE", 10), text("IP", 40), integer("PORT", 6), text("TRANSPORT", 8)}),
        make("CALLCODE", "CALLCODE.DBF", false, {text("SALE_CODE", 3), text("SALE_DESC", 30)}),
        make("MASTACCT", "mastacct.DBF", true, masterAccountColumns(),
             {{"ACCT_NAME", "UPPER(ACCT_NAME)+LOCCODE"}, {"LOCCODE", "LOCCODE+UPPER(ACCT_NAME)"}}),
    };
    return tables;
}

// Dereferences the lookup without a check, so it depends on the name being in all(); each accessor
// below passes one of its entries.
const Table& byName(std::string_view name) { return *findLocalTable(name); }

}  // namespace

const Table& crPath() { return byName("CRPATH"); }
const Table& regions() { return byName("REGIONS"); }
const Table& logPathCr() { return byName("LOGPATHCR"); }
const Table& hotels() { return byName("HOTELS"); }
const Table& logPath() { return byName("LOGPATH"); }
const Table& callCodes() { return byName("CALLCODE"); }
const Table& masterAccounts() { return byName("MASTACCT"); }

// Returns the same static list each time, so references and pointers into it stay valid for the
// whole run.
const std::vector<Table>& localTables() { return all(); }

const Table* findLocalTable(std::string_view name) {
    // Only the part before the last dot is compared, so 'HOTELS.DBF' and 'LogPath.va1' find HOTELS
    // and LOGPATH. The match is against the table name, not xbaseFile, so 'mastacct.DBF' is found
    // because its stem equals MASTACCT.
    const size_t dot = name.rfind('.');
    const std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
    // The first case-insensitive match wins; when no table name equals the stem the result is
    // nullptr.
    for (const Table& t : all())
        if (core::equalsNoCase(t.name, stem)) return &t;
    return nullptr;
}

}  // namespace schema::local
