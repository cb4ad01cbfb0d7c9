/*
 * Runs one hotel's read through the HotelPass steps, either from SQL queries (readSqlHotel) or
 * from dbf tables of a folder (readXbaseHotel, readXbaseExtras). In each path the SalesPeople and
 * point look-ups are filled before the steps make rows, and they outlive the pass that holds a
 * reference to them. Each SQL step gets its own query in FlashQueries. The xBase tables are opened
 * read-only and filtered, and one Table object may be reopened on another file.
 */
#include "reports/flash/read_flash_hotel.h"

#include "platform/xbase/table.h"
#include "reports/frame/schema/codes.h"

namespace reports::flash {

namespace {

void send(sql::ClientQuery& q, std::string statement) {
    // The query is closed before its text changes, so the same query can be sent again.
    q.close();
    q.setQuery(std::move(statement));
    q.open();
}

// Opens a table of the folder read-only, in the order of `tag` when one is given.
xbase::Table& openTable(xbase::Table& t, const std::string& folder, const char* file, const char* tag = nullptr) {
    // Closing first lets a Table object be reused for another file.
    t.close();
    t.setFolder(folder);
    t.setTableName(file);
    t.setReadOnly(true);
    // An empty index name walks the table in record order.
    t.setIndexName(tag ? tag : "");
    t.open();
    return t;
}

// The ADDED date of an account by file code: the first row of the look-up result.
class SqlAccountIndex {
public:
    explicit SqlAccountIndex(ds::Dataset& d) {
        const int fc = d.fieldByName("FILE_CODE").index(), added = d.fieldByName("ADDED").index();
        // The first row of a repeated file code wins.
        for (d.first(); !d.eof(); d.next()) added_.try_emplace(d.value(fc).toString(), d.value(added).toDate());
    }
    std::optional<core::Date> operator()(const std::string& fileCode) const {
        auto it = added_.find(fileCode);
        if (it == added_.end()) return std::nullopt;
        return it->second;
    }

private:
    std::unordered_map<std::string, core::Date> added_;
};

// New accounts and contacts of an xBase folder: both tables on ADDED in the
// range, the contact's account found on the tag FILE_CODE.
void countXbaseAccounts(HotelPass& pass, const std::string& folder, const FlashPeriod& p) {
    // The look-up is its own table, so seeking on it does not move the filtered walk over
    // accounts.
    xbase::Table accounts, contacts, lookup;
    openTable(contacts, folder, "contacts.dbf").setFilter(xbaseAddedFilter(p));
    openTable(accounts, folder, "account.dbf").setFilter(xbaseAddedFilter(p));
    openTable(lookup, folder, "account.dbf", "FILE_CODE");
    const int added = lookup.fieldByName("ADDED").index();
    pass.countNewAccounts(accounts, contacts, [&](const std::string& fileCode) -> std::optional<core::Date> {
        // A file code that the FILE_CODE tag cannot find has no ADDED date.
        if (!lookup.seek(fileCode)) return std::nullopt;
        return lookup.value(added).toDate();
    });
}

}  // namespace

bool creditsSecondSalesPerson(const std::string& misc2) {
    return schema::codes::misc2Flag(misc2, schema::codes::kMisc2CreditSecondSales);
}

bool xbaseCateringCredit(const std::string& folder) {
    xbase::Table system;
    openTable(system, folder, "system.dbf");
    system.first();
    // An empty system table means no second-sales-person credit.
    return !system.eof() && creditsSecondSalesPerson(system["MISC2"].asString());
}

bool xbaseHoldsSeveralHotels(const std::string& folder) {
    xbase::Table hotels2;
    openTable(hotels2, folder, "HOTELS2.DBF");
    // Two or more HOTELS2 records count as several hotels.
    return hotels2.recordCount() >= 2;
}

void readSqlHotel(FlashQueries& q, const std::string& prefix, const HotelRead& read, FlashGrid& grid,
                  const HotelIdentity& hotel) {
    const FlashOptions& o = read.options;
    const FlashPeriod& p = read.period;
    const HotelRestriction only = read.restriction();

    send(q.qSystem, kSystemStatement);
    q.qSystem.first();
    const bool creditSecond = !q.qSystem.eof() && creditsSecondSalesPerson(q.qSystem["MISC2"].asString());
    q.qSystem.close();

    send(q.qCallGoal, callGoalStatement(prefix));
    send(q.qSaleCode, saleCodeStatement(prefix));
    send(q.qMastPer, mastPerStatement(prefix));
    SalesPeople people;
    // The names must be read before the pass makes any rows, so those rows carry them.
    people.read(q.qMastPer);
    CallTypePoints points;
    points.read(q.qSaleCode);
    HotelPass pass(grid, hotel, people);
    // Goal rows come before calls so that calls add to those rows instead of making new ones.
    pass.addGoalRows(q.qCallGoal, points, p.monthCount, read.acceptsCallType);
    send(q.qCalls, saleCallStatement(prefix, p));
    pass.countCalls(q.qCalls);

    // The actuals window runs from the period start to the actuals end; the groups, goals and
    // account statements use the whole period.
    const DateRange actuals{p.first, actualsEnd(p, o)};
    send(q.qGroups, groupsStatement(prefix, p, o.status, only));
    pass.addGroupBookings(q.qGroups);
    send(q.qChg_Log, chgLogStatement(prefix, actuals, only));
    // Catering and production walk the same result, and each step starts again from first().
    pass.addCatering(q.qChg_Log, creditSecond, o.status);
    pass.addProduction(q.qChg_Log, o.gross, o.status);
    send(q.qDailyRm, dailyRmStatement(prefix, actuals, only));
    pass.addConsumption(q.qDailyRm, o.netConsumption, o.status);
    if (o.transient) {
        send(q.qSales, salesStatement(prefix, actuals, only));
        pass.addTransient(q.qSales);
    }

    send(q.qCGoals, goalStatement(prefix, "CGoals", p, only));
    // For SQL the hotel restriction is already in the statement, so no onlyHotel argument is
    // passed.
    pass.addGoals(q.qCGoals, p, GoalKind::Consumption, o.groupGoalsOnly);
    send(q.qPGoals, goalStatement(prefix, "PGoals", p, only));
    pass.addGoals(q.qPGoals, p, GoalKind::Production, o.groupGoalsOnly);

    send(q.qAccounts, newAccountsStatement(prefix, p));
    send(q.qContacts, newContactsStatement(prefix, p));
    send(q.qAccounts2, accountLookupStatement(prefix));
    // The index reads the whole look-up result before counting starts.
    const SqlAccountIndex accountAdded(q.qAccounts2);
    pass.countNewAccounts(q.qAccounts, q.qContacts, accountAdded);
}

void readXbaseExtras(const std::string& folder, const HotelRead& read, FlashGrid& grid, const HotelIdentity& hotel) {
    const SalesPeople none;  // both steps only add to rows that exist
    HotelPass pass(grid, hotel, none);
    // This returns when no row belongs to the hotel, because these steps only add to existing
    // rows.
    if (!pass.hasRows()) return;
    xbase::Table goals;
    openTable(goals, folder, "pgoals.dbf", "DATE");
    // The xBase extras add production goals only, without a hotel restriction.
    pass.addGoals(goals, read.period, GoalKind::Production, read.options.groupGoalsOnly);
    countXbaseAccounts(pass, folder, read.period);
}

void readXbaseHotel(const std::string& folder, bool callsData, const HotelRead& read, FlashGrid& grid,
                    const HotelIdentity& hotel) {
    const FlashPeriod& p = read.period;
    const StatusBoxes& status = read.options.status;
    const HotelRestriction only = read.restriction();
    const bool creditSecond = xbaseCateringCredit(folder);

    xbase::Table mastPer;
    openTable(mastPer, folder, "mastper.dbf", "SALES_ID");
    SalesPeople people;
    people.read(mastPer);
    HotelPass pass(grid, hotel, people);
    if (callsData) {
        xbase::Table calls, callGoal, saleCode;
        openTable(calls, folder, "salecall.dbf");
        openTable(callGoal, folder, "callgoal.dbf", "SALES_ID");
        openTable(saleCode, folder, "salecode.dbf", "SALE_CODE");
        CallTypePoints points;
        points.read(saleCode);
        pass.addGoalRows(callGoal, points, p.monthCount, read.acceptsCallType);
        calls.setFilter(xbaseCallsFilter(p));
        pass.countCalls(calls);
    } else {
        // Without call data the hotel gets a placeholder row instead of call rows.
        grid.addPlaceholder(hotel);
    }

    // The large tables are walked in record order: reading them by their tags
    // (ARRIVAL, LOCCODE, DATE) visits the same records at twice the cost, and
    // the order in which rows are made does not show once the table is sorted.
    xbase::Table groups, chgLog, dailyRm;
    openTable(groups, folder, "groups.dbf").setFilter(xbaseGroupsFilter(p, status, only));
    pass.addGroupBookings(groups);
    // Production first, then catering: the rows production makes take catering.
    openTable(chgLog, folder, "chg_log.dbf").setFilter(xbaseChangeFilter(p, only));
    pass.addProduction(chgLog, read.options.gross, status);
    pass.addCatering(chgLog, creditSecond, status);
    // Daily rooms use the change filter on trans_date over the whole period, not the actuals
    // window.
    openTable(dailyRm, folder, "dailyrm.dbf").setFilter(xbaseChangeFilter(p, only));
    // net is false, so the xBase form always takes picked-up rooms and actual revenue.
    pass.addConsumption(dailyRm, false, status);

    xbase::Table goals;
    openTable(goals, folder, "cgoals.dbf", "DATE");
    // The xBase goals are always group-only and restricted by LOCCODE when a restriction is given.
    pass.addGoals(goals, p, GoalKind::Consumption, true, only);
    // The same Table is reopened on pgoals.dbf; openTable closes cgoals.dbf first.
    openTable(goals, folder, "pgoals.dbf", "DATE");
    pass.addGoals(goals, p, GoalKind::Production, true, only);

    countXbaseAccounts(pass, folder, p);
}

}  // namespace reports::flash
