// Budgets, goals and the room forecast by month; the hotels a database holds;
// the location and system settings.
//
// Chosen here: CGOALS / PGOALS tag "DATE" on YEAR+SALES_ID+SEGMENT (goal lists
// read them in that order). RMFORECAST exists in the SQL form only: its
// monthly column names are too long for xBase fields, and only VA1 hotels read it.

#include "reports/frame/schema/table_lists.h"

namespace schema {

using namespace build;

namespace {

constexpr int kMonthColumns = 13;  // twelve months and a thirteenth the readers load too

Table budget() {
    Table t;
    t.name = "SGBUD";
    t.xbaseFile = "SGBUD.DBF";  // stored as "SGBUD" + two year digits + ".DBF"
    t.xbaseFilePerYear = true;
    t.columns = {text("LOCCODE", kLocCode), text("YEAR", 4), text("SEGMENT", kSegment), text("TYPE", 1)};
    monthly(t.columns, "OCCRM_", kMonthColumns, integer(""));
    monthly(t.columns, "RMREV_", kMonthColumns, amount(""));
    addKeys(t);
    return t;
}

Table goals(const char* name, const char* file) {
    Table t;
    t.name = name;
    t.xbaseFile = file;
    t.tags = {{"DATE", "YEAR+SALES_ID+SEGMENT"}};
    t.columns = {text("LOCCODE", kLocCode), text("YEAR", 4), text("SALES_ID", kSalesId),
                 text("SEGMENT", kSegment), text("TYPE", 1)};
    monthly(t.columns, "RM_OCC_", kMonthColumns, integer(""));
    monthly(t.columns, "RM_REV_", kMonthColumns, amount(""));
    addKeys(t);
    return t;
}

Table roomForecast() {
    Table t;
    t.name = "RMFORECAST";
    t.sqlKey = "SGUID";
    t.columns = {text("LOCCODE", kLocCode), text("YEAR", 4), dateTime("LASTUPDATED")};
    monthly(t.columns, "FORE_RM_", 12, integer(""));
    monthly(t.columns, "FORE_RATE_", 12, amount("", kRateDigits));
    monthly(t.columns, "FORE_RMREV_", 12, amount(""));
    monthly(t.columns, "OTB_RM_", 12, integer(""));
    monthly(t.columns, "OTB_RATE_", 12, amount("", kRateDigits));
    monthly(t.columns, "OTB_RMREV_", 12, amount(""));
    monthly(t.columns, "AVRM_", 12, integer(""));
    monthly(t.columns, "SHORTTERM_", 12, integer(""));
    monthly(t.columns, "MIDTERM_", 12, integer(""));
    monthly(t.columns, "LONGTERM_", 12, integer(""));
    t.columns.push_back(sguid());
    return t;
}

// HOTELS2 lists the hotels a database holds; HOTELS (SQL only) has the same layout.
Table hotelList(const char* name, const char* file) {
    Table t;
    t.name = name;
    t.xbaseFile = file;
    t.columns = {text("LOCCODE", kLocCode), text("REGION", 1),  text("LOCNAME", 50),
                 text("DATAPATH", 50),      text("MISC", 20),   text("MISC2", 20),
                 text("DISTRICT", 1),       text("BRAND", 15),  text("ORDER", 2)};
    addKeys(t);
    return t;
}

Table locInfo() {
    Table t;
    t.name = "LOCINFO";
    t.xbaseFile = "LOCINFO.DBF";
    t.columns = {text("LOC_TYPE", 10), text("OWNER", 30), text("REGIONAL", 30), text("REVMGR", 30),
                 text("VP", 30)};
    return t;
}

Table system() {
    Table t;
    t.name = "SYSTEM";
    t.xbaseFile = "system.dbf";
    t.columns = {text("MISC2", 20), optional(text("EXCLUDECON", 1))};
    return t;
}

}  // namespace

void addPlanningTables(std::vector<Table>& out) {
    out.push_back(budget());
    out.push_back(goals("CGOALS", "CGoals.DBF"));
    out.push_back(goals("PGOALS", "PGoals.DBF"));
    out.push_back(roomForecast());
    out.push_back(hotelList("HOTELS2", "HOTELS2.DBF"));
    out.push_back(hotelList("HOTELS", ""));
    out.push_back(locInfo());
    out.push_back(system());
}

}  // namespace schema
