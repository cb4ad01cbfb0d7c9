/*
 * Reads one hotel's goals, call type points, sales people and date-range calls into
 * HotelCallFacts, either through reusable SQL queries or through the xBase tables of the hotel's
 * folder. Both paths use the same column lists and the same readers, so each field position means
 * the same thing in either dialect. The goal table's index tag can also be checked or rebuilt
 * separately.
 */
#include "reports/calls/read_hotel_calls.h"

#include "platform/core/files.h"
#include "platform/xbase/table.h"
#include "reports/frame/reading/field_reader.h"

namespace reports::calls {

namespace {

constexpr const char* kCallGoalFile = "callgoal.dbf";

// The columns each reading uses: its select list and its field look-ups.
constexpr std::initializer_list<const char*> kGoalColumns = {"SALES_ID", "HOT_CODE", "SALE_CODE", "GOAL", "POINTS"};
constexpr std::initializer_list<const char*> kCallTypeColumns = {"SALE_CODE", "POINTS"};
constexpr std::initializer_list<const char*> kCallColumns = {"SALES_ID", "CALL_TYPE"};

// Field positions follow kGoalColumns: 0 SALES_ID, 1 HOT_CODE, 2 SALE_CODE, 3 GOAL, 4 POINTS.
// Goals keep the dataset's record order.
void readGoals(ds::Dataset& d, HotelCallFacts& facts) {
    FieldReader c(d, kGoalColumns);
    for (d.first(); !d.eof(); d.next())
        facts.goals.push_back({c.text(0), c.text(1), c.text(2), c.number(3), c.number(4)});
}

void readCallTypes(ds::Dataset& d, HotelCallFacts& facts) {
    FieldReader c(d, kCallTypeColumns);
    for (d.first(); !d.eof(); d.next()) facts.addCallTypePoints(c.text(0), c.number(1));
}

void readSalesPeople(ds::Dataset& d, HotelCallFacts& facts) {
    FieldReader c(d, kSalesPersonColumns);
    for (d.first(); !d.eof(); d.next()) facts.addSalesPerson(c.text(0), c.text(1), c.text(2));
}

void readCalls(ds::Dataset& d, HotelCallFacts& facts) {
    FieldReader c(d, kCallColumns);
    // countCall copies the views into its key and, for a new pair, into the tally, so the views
    // need not outlive the call.
    for (d.first(); !d.eof(); d.next()) facts.countCall(c.textView(0), c.textView(1));
}

// Closing first lets one query object be pointed at each hotel in turn.
void openSql(sql::ClientQuery& q, std::string statement) {
    q.close();
    q.setQuery(std::move(statement));
    q.open();
}

}  // namespace

std::string callGoalStatement(const std::string& sqlPrefix) {
    return sqlPrefix + "select " + SqlColumnList(kGoalColumns) + " From CallGoal Order By SALES_ID, HOT_CODE";
}
std::string saleCodeStatement(const std::string& sqlPrefix) {
    return sqlPrefix + "select " + SqlColumnList(kCallTypeColumns) + " From SaleCode ";
}
std::string mastPerStatement(const std::string& sqlPrefix) {
    return sqlPrefix + "select " + SqlColumnList(kSalesPersonColumns) + " From MastPer ";
}
std::string saleCallStatement(const std::string& sqlPrefix, DateRange range) {
    return sqlPrefix + "select " + SqlColumnList(kCallColumns) + " From SaleCall " + SqlDateRange("\"date\"", range);
}
std::string saleCallFilter(DateRange range) { return XbaseDateRange("date", range); }

// Goals, call types and sales people are read before the calls are queried for the range.
HotelCallFacts readSqlHotel(SqlCallQueries& q, const std::string& sqlPrefix, DateRange range) {
    HotelCallFacts facts;
    openSql(q.qCallGoal, callGoalStatement(sqlPrefix));
    openSql(q.qSaleCode, saleCodeStatement(sqlPrefix));
    openSql(q.qMastPer, mastPerStatement(sqlPrefix));
    readGoals(q.qCallGoal, facts);
    readCallTypes(q.qSaleCode, facts);
    readSalesPeople(q.qMastPer, facts);
    openSql(q.qCalls, saleCallStatement(sqlPrefix, range));
    readCalls(q.qCalls, facts);
    return facts;
}

// Goals are read through the SALES_ID tag, which orders them by SALES_ID+HOT_CODE. The call table
// is filtered by the range before its read starts at the first record.
HotelCallFacts readXbaseHotel(const std::string& folder, DateRange range) {
    HotelCallFacts facts;
    auto openTable = [&](xbase::Table& t, const char* file, const char* tag) {
        t.setFolder(folder);
        t.setTableName(file);
        t.setReadOnly(true);
        if (tag) t.setIndexName(tag);
        t.open();
    };
    xbase::Table calls, goals, callTypes, people;
    openTable(calls, "salecall.dbf", nullptr);
    openTable(goals, kCallGoalFile, kGoalTag);
    openTable(callTypes, "salecode.dbf", nullptr);
    openTable(people, "mastper.dbf", nullptr);
    readGoals(goals, facts);
    readCallTypes(callTypes, facts);
    readSalesPeople(people, facts);
    calls.setFilter(saleCallFilter(range));
    readCalls(calls, facts);
    return facts;
}

// Returns "not done" when the table file is missing or the exclusive open fails, giving the file
// note or the error text as the reason. A StoredWithNote after adding the tag still counts as
// done. Other exceptions reach the caller.
IndexRebuild rebuildGoalIndex(const std::string& folder) {
    xbase::Table goals(folder, kCallGoalFile);
    // A missing table is not a sharing question: the read that follows reports it.
    if (!core::findOptionalNoCase(folder, kCallGoalFile)) return {false, std::string(kCallGoalFile) + " not found"};
    goals.setExclusive(true);
    try {
        goals.open();
    } catch (const xbase::XbaseError& e) {
        return {false, e.what()};
    }
    try {
        goals.addIndex(kGoalTag, kGoalTagKey);
        goals.close();
    } catch (const xbase::StoredWithNote& e) {
        return {true, e.what()};  // in place all the same
    }
    return {true, {}};
}

// A missing table answers false without opening anything; otherwise the table is opened read-only
// to look for the tag.
bool hasGoalTag(const std::string& folder) {
    if (!core::findOptionalNoCase(folder, kCallGoalFile)) return false;
    xbase::Table goals(folder, kCallGoalFile);
    goals.setReadOnly(true);
    goals.open();
    return goals.hasIndexTag(kGoalTag);
}

}  // namespace reports::calls
