// The users who may log in with their rights, their log-ins, stored documents,
// and the remaining tables that only the GUID key fill touches (AUTOID and SGUID).
// These are reached through SQL only, except APPT2, whose xBase form the
// older xBase GUID fill works on (it keeps its SGUID there too).
//
// USERS: the first nine columns are the identity (not copied when a user is
// copied); ADMIN is missing from older databases.

#include "reports/frame/schema/table_lists.h"

namespace schema {

using namespace build;

namespace {

// The rights columns in the order the user form shows them.
const std::initializer_list<const char*> kRights = {
    "ACCOUNTS", "ACCOUNTS_ADD", "ACCOUNTS_EDIT", "ACCOUNTS_DELETE", "ACCOUNTS_EDIT_OTHERS",
    "ACCOUNTS_DELETE_OTHERS", "CONTACTS", "CONTACTS_ADD", "CONTACTS_EDIT", "CONTACTS_DELETE",
    "CONTACTS_EDIT_OTHERS", "CONTACTS_DELETE_OTHERS", "CALLS", "CALLS_ADD", "CALLS_EDIT", "CALLS_DELETE",
    "CALLS_EDIT_OTHERS", "CALLS_DELETE_OTHERS", "TRACES", "TRACES_ADD", "TRACES_EDIT", "TRACES_DELETE",
    "TRACES_COMPLETE", "TRACES_EDIT_OTHERS", "TRACES_DELETE_OTHERS", "TRACES_COMPLETE_OTHERS", "APPTS",
    "APPTS_ADD_EDIT", "APPTS_OTHERS", "BOOKINGS", "BOOKINGS_ADD", "BOOKINGS_EDIT", "BOOKINGS_CANCEL",
    "BOOKINGS_DELETE", "BOOKINGS_EDIT_OTHERS", "BOOKINGS_CANCEL_OTHERS", "BOOKINGS_DELETE_OTHERS",
    "CATERING", "CATERING_ADD", "CATERING_EDIT", "CATERING_DELETE", "CATERING_EDIT_OTHERS",
    "CATERING_DELETE_OTHERS", "LOSTBUS", "LOSTBUS_ADD", "LOSTBUS_EDIT", "LOSTBUS_DELETE",
    "LOSTBUS_EDIT_OTHERS", "LOSTBUS_DELETE_OTHERS", "HOLD_ADD", "HOLD_EDIT", "HOLD_DELETE",
    "HOLD_EDIT_OTHERS", "HOLD_DELETE_OTHERS", "DAILYTRACKING", "DAILYTRACKING_ADD", "DAILYTRACKING_EDIT",
    "DAILYTRACKING_DELETE", "UTILITIES", "OVERRIDE_AVAILABILITY", "OVERRIDE_RATES", "SET_AVAILABILITY",
    "SET_RATES", "UTIL_BACKUP", "UTIL_INDEX", "UTIL_TABLEMAINT", "UTIL_PROGRAMCONFIG", "UTIL_ADVANCEDUTIL",
    "HOLD_ALL_SPACE", "POST_OVER_HOLD_ALL", "OPEN_TRACES_STARTUP", "DASHBOARD", "USERACCESS",
    "MESSAGEOFTHEDAY"};

Table users() {
    Table t;
    t.name = "USERS";
    t.sqlKey = "SGUID";
    addKeys(t);
    auto& c = t.columns;
    c.push_back(text("SID", kSalesId));
    texts(c, {"USERLOGON", "PASSWORD", "FIRSTNAME", "LASTNAME", "NAME"}, 20);
    c.push_back(date("PWDATE"));
    c.push_back(optional(boolean("ADMIN")));
    c.push_back(text("DEFAULT_HOTEL", 10));
    c.push_back(text("PROPOSAL_PATH_USER_NAME", 30));
    c.push_back(text("GROUP_TYPE_DEFAULT", 1));
    c.push_back(boolean("VIEWONLY_USER"));
    c.push_back(boolean("VIEW_THEIR_DATA_ONLY"));
    for (const char* r : kRights) c.push_back(boolean(r));
    return t;
}

Table userLog() {
    Table t;
    t.name = "USERLOG";
    t.columns = {text("USERNAME", 20), date("INDATE"), text("PROGVERSION", 10)};
    return t;
}

Table documents() {
    Table t;
    t.name = "DOCUMENTS";
    t.sqlKey = "AUTOID";
    t.columns = {autoId(),           text("DOCUMENT", 100), text("DESCRIPTION", 100), text("UPLOADEDBY", 40),
                 date("UPLOADDATE"), text("MERGEFROM", 100), blob("DOCUMENTIMAGE")};
    return t;
}

Table appointments() {
    Table t;
    t.name = "APPT2";
    t.xbaseFile = "APPT2.DBF";
    t.columns = {autoId(), text("SGUID", kGuid)};
    return t;
}

// Tables of the hotel database that this system touches only through the GUID
// key fill; their other columns are of no concern here.
const std::initializer_list<const char*> kKeyOnlyTables = {
    "ACTCODE",  "ACTIONS",  "ACTTRANS", "TASKCODE", "BEOCATEG", "BILLMETH", "CALLLEAD", "CATBUD",
    "CATEDOCU", "CHG_LOG2", "CHKOUTS",  "CKOTRANS", "CUSTFLDS", "DIARYNOT", "EXPCATEG", "FBCATEG",
    "FBITEMS",  "GLACCT",   "HOLDALL",  "HOLDSPAC", "LETTERS",  "MARKET",   "MARKNOTE", "MASTBON",
    "MASTRACE", "MASTRED",  "MEETROOM", "MEMBERS",  "MENOTES",  "MENUITEM", "MERGDOCU", "PAYMENTS",
    "PAYMETH",  "PROFILES", "RATECODE", "RATES",    "REDEM",    "REDSEC",   "RESVMETH", "RESVTYPE",
    "SALETRAN", "SEATTYPE", "REVGOALS", "TARGET",   "UFILE1",   "UFILE2",   "UFILE3",   "UFILE4",
    "UFILE5"};

}  // namespace

void addSystemTables(std::vector<Table>& out) {
    out.push_back(users());
    out.push_back(userLog());
    out.push_back(documents());
    out.push_back(appointments());
    for (const char* name : kKeyOnlyTables) {
        Table t;
        t.name = name;
        addKeys(t);
        out.push_back(std::move(t));
    }
}

}  // namespace schema
