/*
 * Builds the tables of USERS columns the user window works with: the rights check boxes grouped by
 * area, the text edits of User Details and two stand-alone flag boxes. Each accessor fills its
 * vector once, in a function-local static on first call, and hands back a reference to it, so
 * every caller shares one instance for the life of the program. Each rights box pairs a caption
 * with its column and the value a new user gets. appendNewUser in user_rows.cpp walks these groups
 * in order to set a new row's defaults.
 */
#include "app/useraccess/user_columns.h"

namespace useraccess {

namespace {

// Short names for the three new-user values, so each table row stays on one line; boxes marked E
// are left alone when a new user is appended.
constexpr NewUserValue T = NewUserValue::True;
constexpr NewUserValue F = NewUserValue::False;
constexpr NewUserValue E = NewUserValue::Empty;

// View, Add, Edit, Delete, Edit Others, Delete Others: the boxes most areas share.
RightBoxGroup sixBoxes(const std::string& label, const std::string& column) {
    // View takes the bare column and the other five add a suffix, all true for a new user;
    // "CONTACTS" gives CONTACTS, CONTACTS_ADD, CONTACTS_EDIT, CONTACTS_DELETE,
    // CONTACTS_EDIT_OTHERS and CONTACTS_DELETE_OTHERS.
    return {label,
            {{"View", column, T},
             {"Add", column + "_ADD", T},
             {"Edit", column + "_EDIT", T},
             {"Delete", column + "_DELETE", T},
             {"Edit Others", column + "_EDIT_OTHERS", T},
             {"Delete Others", column + "_DELETE_OTHERS", T}}};
}

// The areas that don't fit the six-box pattern are spelled out. Traces adds Complete, Bookings
// adds Cancel, Appointments has three boxes with Edit Others on APPTS_OTHERS, and Hold Space has
// no View. In Utilities, three boxes start false for a new user and two (DASHBOARD,
// MESSAGEOFTHEDAY) keep whatever the new row already holds.
std::vector<RightBoxGroup> buildGroups() {
    return {
        sixBoxes("Accounts", "ACCOUNTS"),
        sixBoxes("Contacts", "CONTACTS"),
        sixBoxes("Sales Calls", "CALLS"),
        {"Traces",
         {{"View", "TRACES", T},
          {"Add", "TRACES_ADD", T},
          {"Edit", "TRACES_EDIT", T},
          {"Delete", "TRACES_DELETE", T},
          {"Complete", "TRACES_COMPLETE", T},
          {"Edit Others", "TRACES_EDIT_OTHERS", T},
          {"Delete Others", "TRACES_DELETE_OTHERS", T},
          {"Complete Others", "TRACES_COMPLETE_OTHERS", T}}},
        {"Appointments", {{"View", "APPTS", T}, {"Add/Edit", "APPTS_ADD_EDIT", T}, {"Edit Others", "APPTS_OTHERS", T}}},
        {"Bookings",
         {{"View", "BOOKINGS", T},
          {"Add", "BOOKINGS_ADD", T},
          {"Edit", "BOOKINGS_EDIT", T},
          {"Cancel", "BOOKINGS_CANCEL", T},
          {"Delete", "BOOKINGS_DELETE", T},
          {"Edit Others", "BOOKINGS_EDIT_OTHERS", T},
          {"Cancel Others", "BOOKINGS_CANCEL_OTHERS", T},
          {"Delete Others", "BOOKINGS_DELETE_OTHERS", T}}},
        sixBoxes("Catering", "CATERING"),
        sixBoxes("Lost Business", "LOSTBUS"),
        {"Hold Space",
         {{"Add", "HOLD_ADD", T},
          {"Edit", "HOLD_EDIT", T},
          {"Delete", "HOLD_DELETE", T},
          {"Edit Others", "HOLD_EDIT_OTHERS", T},
          {"Delete Others", "HOLD_DELETE_OTHERS", T}}},
        {"Daily Tracking",
         {{"View", "DAILYTRACKING", T},
          {"Add", "DAILYTRACKING_ADD", T},
          {"Edit", "DAILYTRACKING_EDIT", T},
          {"Delete", "DAILYTRACKING_DELETE", T}}},
        {"Utilities",
         {{"View", "UTILITIES", T},
          {"Override Availability", "OVERRIDE_AVAILABILITY", T},
          {"Override Rates", "OVERRIDE_RATES", T},
          {"Set Availability", "SET_AVAILABILITY", T},
          {"Set Rates", "SET_RATES", T},
          {"Backup", "UTIL_BACKUP", T},
          {"Index Files", "UTIL_INDEX", T},
          {"Table Maintenance", "UTIL_TABLEMAINT", T},
          {"Program Config", "UTIL_PROGRAMCONFIG", T},
          {"Advanced Utilities", "UTIL_ADVANCEDUTIL", T},
          {"Hold All Space", "HOLD_ALL_SPACE", F},
          {"Post Over Hold All", "POST_OVER_HOLD_ALL", F},
          {"Open Traces Startup", "OPEN_TRACES_STARTUP", T},
          {"Open Dashboard Startup", "DASHBOARD", E},
          {"User Access", "USERACCESS", F},
          {"Message Of The Day", "MESSAGEOFTHEDAY", E}}},
    };
}

}  // namespace

// The static is initialised on the first call only, and C++ makes that initialisation thread-safe;
// later calls return the same vector.
const std::vector<RightBoxGroup>& rightBoxGroups() {
    static const std::vector<RightBoxGroup> groups = buildGroups();
    return groups;
}

// Only the first three columns (SID, USERLOGON, PASSWORD) carry upperCase true.
const std::vector<TextColumn>& textColumns() {
    static const std::vector<TextColumn> cols = {
        {"ID:", "SID", true},
        {"User Logon:", "USERLOGON", true},
        {"Password:", "PASSWORD", true},
        {"First Name:", "FIRSTNAME", false},
        {"Last Name:", "LASTNAME", false},
        {"Name:", "NAME", false},
        {"Default Hotel Code:", "DEFAULT_HOTEL", false},
        {"Proposal Path User Name:", "PROPOSAL_PATH_USER_NAME", false},
        {"Group Type Default:", "GROUP_TYPE_DEFAULT", false},
    };
    return cols;
}

// Neither column is in the rights groups, so appendNewUser leaves both as the new row holds them.
const std::vector<FlagColumn>& flagColumns() {
    static const std::vector<FlagColumn> cols = {
        {"View Only User:", "VIEWONLY_USER"},
        {"This User Can Only View Their Data", "VIEW_THEIR_DATA_ONLY"},
    };
    return cols;
}

}  // namespace useraccess
