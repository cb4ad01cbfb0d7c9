/*
 * Defines the main menu as one static table of MenuItem entries, each naming its parent submenu by
 * name, so the tree is flat and kept in declaration order. Small builders fill the common fields
 * for submenus, Report and Report2 entries that carry a code string, and tool forms under Tools1.
 * mainMenuItems builds the table on its first call and returns the same vector afterwards.
 * findMenuItem scans that vector by name.
 */
#include "app/main_menu.h"

namespace app {
namespace {

// A null parent is used for the top entries Reports2, Reports1 and Tools1; all other submenus name
// one of them.
MenuItem submenu(const char* name, const char* caption, const char* parent = nullptr) {
    return {.name = name, .caption = caption, .parent = parent, .action = MenuAction::Submenu};
}

// The code is a string kept per action, so the same code can serve both actions: "4" opens Trace
// Statistics w/Detail as a Report and Key Accts/National Accts as a Report2.
MenuItem report(const char* name, const char* caption, const char* parent, const char* code,
                MarkerRule marker = MarkerRule::None) {
    return {.name = name, .caption = caption, .parent = parent, .action = MenuAction::Report, .code = code,
            .marker = marker};
}

// Built through report() and then switched to Report2, so both kinds carry the same fields and
// marker default.
MenuItem report2(const char* name, const char* caption, const char* parent, const char* code,
                 MarkerRule marker = MarkerRule::None) {
    MenuItem item = report(name, caption, parent, code, marker);
    item.action = MenuAction::Report2;
    return item;
}

// Every tool entry is placed under Tools1; a tool form elsewhere would need its own builder.
MenuItem tool(const char* name, const char* caption, ToolForm form, MarkerRule marker = MarkerRule::None) {
    return {.name = name, .caption = caption, .parent = "Tools1", .action = MenuAction::Tool, .tool = form,
            .marker = marker};
}

// Designed invisible and disabled: the reports exist, no menu starts them.
MenuItem neverShown(MenuItem item) {
    // Both flags are cleared, whereas designedInvisible below clears only visibility and leaves
    // the item enabled.
    item.designVisible = false;
    item.designEnabled = false;
    return item;
}

MenuItem designedInvisible(MenuItem item) {
    item.designVisible = false;
    return item;
}

// Names must stay exactly as written, because findMenuItem compares them verbatim. Each parent
// here is listed before its children.
std::vector<MenuItem> buildItems() {
    using enum MarkerRule;
    // Lets the marker rules None, Shown and HiddenWithout be written without their enum name.
    return {
        submenu("Reports2", "Reports"),
        submenu("Account1", "Account/Contacts", "Reports2"),
        report("NewAccounts2", "New Accounts", "Account1", "6"),
        report("AccountList1", "Account List", "Account1", "7"),
        report("ListContacts2", "List Contacts", "Account1", "27"),
        report("AccountwTraceStats2", "Account w/Trace Stats", "Account1", "28"),
        report2("KeyAcctsNationalAccts1", "Key Accts/National Accts", "Account1", "4"),
        report2("AccountProfiles1", "Account Profiles", "Account1", "5"),
        submenu("SalesCallTraces1", "Sales Call/Traces", "Reports2"),
        report("SalesCallStatistics2", "Sales Call Statistics", "SalesCallTraces1", "1"),
        report("raceDetailReport2", "Trace Detail Report", "SalesCallTraces1", "5.5"),
        report("raceStatisticswDetail1", "Trace Statistics w/Detail", "SalesCallTraces1", "4"),
        report("raceStatisticsSummary1", "Trace Statistics-Summary", "SalesCallTraces1", "5"),
        neverShown(report("SalesCallDiscrepancyReport2", "Sales Call Discrepancy Report", "SalesCallTraces1", "8")),
        report("SalesCallReport2", "Sales Call Report", "SalesCallTraces1", "26"),
        submenu("GroupReports1", "Group Reports", "Reports2"),
        report("AnnualRevenuebyMonth1", "Annual Revenue by Month", "GroupReports1", "2"),
        report("PaceReport1", "Pace Report", "GroupReports1", "3"),
        report("NewGroupsReport2", "New Groups Report", "GroupReports1", "9"),
        report("PaceReportwNewBusinessBooked1", "Pace Report w/New Business Booked", "GroupReports1", "12"),
        report("LostBusiness2", "Lost Business", "GroupReports1", "15"),
        report("New12MonthPaceReport2", "New 12 Month Pace Report", "GroupReports1", "17"),
        report("GroupConsumptionbySalesPersonvsGoals1", "Group Consumption by Sales Person vs Goals",
               "GroupReports1", "30"),
        report2("New24MonthPaceReport1", "New 24 Month Pace Report", "GroupReports1", "1"),
        submenu("racking1", "Tracking", "Reports2"),
        report("racking2", "Tracking", "racking1", "11"),
        report("rackingwGroupActuals1", "Tracking w/Group Actuals", "racking1", "18"),
        report("SalesResultFlashReport1", "Sales Result Flash Report", "Reports2", "10"),

        submenu("Reports1", "Other"),
        neverShown(report("PaceReportwNewBusinessSortedbyHotelName1",
                          "Pace Report w/New Business Sorted by Hotel Name", "Reports1", "13")),
        neverShown(report("CheckRoomAllocationVariance1", "Check Room Allocation Variance", "Reports1", "14")),
        report("PrintConsumptionProductionGoals1", "Print Consumption/Production Goals", "Reports1", "19"),
        report("CountContactsEmails1", "Count Contacts/Emails", "Reports1", "24"),
        report("ListCodes1", "*List Codes", "Reports1", "16"),
        report("GIFReport1", "DERO Forecast Report", "Reports1", "31", HiddenWithout),
        report2("GIFWOWReport1", "DERO WOW Report", "Reports1", "2", Shown),

        submenu("Tools1", "Tools"),
        tool("BuildHotelList1", "Build Hotel List", ToolForm::Hotels),
        tool("BuildSalesCallCodeList1", "Build Sales Call Code List", ToolForm::CallCodes),
        tool("IndexFiles1", "Index Files", ToolForm::Index),
        designedInvisible({.name = "UnZipData1", .caption = "UnZip Data", .parent = "Tools1"}),
        tool("SetDataPath1", "Set Data Path", ToolForm::LocateFiles),
        tool("BrowseFile1", "Browse File", ToolForm::BrowseFiles, HiddenWithout),
        report("CheckGUIDInAPPTS1", "Check GUID", "Tools1", "20", HiddenWithout),
        report("SetSalesCallGoalDescriptions1", "Set Sales Call Goal Descriptions", "Tools1", "21"),
        report("CheckLostBusinessFile1", "Check Lost Business File", "Tools1", "22", HiddenWithout),
        designedInvisible(report("ExecuteSQL1", "Execute SQL", "Tools1", "23", Shown)),
        report("CheckPace1", "Check Pace", "Tools1", "25", HiddenWithout),
        tool("BrowseUsersFile1", "Browse Users File", ToolForm::UserAccess, Shown),
        report("RebuildAccountStats1", "Rebuild Account Stats", "Tools1", "29"),
        report2("UploadDocument1", "Upload Document", "Tools1", "3"),
        designedInvisible(report("CheckColumnCount1", "Check BEOComplete Column", "Tools1", "32", Shown)),
        report2("CheckTableStructure1", "Check Table Structure", "Tools1", "6", HiddenWithout),
    };
}

}  // namespace

const std::vector<MenuItem>& mainMenuItems() {
    // A function-local static is built once, with thread-safe initialisation since C++11, so
    // pointers handed out by findMenuItem stay valid until the program ends.
    static const std::vector<MenuItem> items = buildItems();
    return items;
}

// Returns the first entry whose name matches, or nullptr when none does; the search is linear over
// the whole table.
const MenuItem* findMenuItem(std::string_view name) {
    for (const auto& item : mainMenuItems())
        if (name == item.name) return &item;
    return nullptr;
}

}  // namespace app
