#pragma once
// The gathering steps of one hotel, each a walk over a record set that the
// caller has opened (an SQL result or a filtered xBase table), adding to the
// hotel's rows of the work table. Both forms of the report run these steps;
// only where the records come from differs.

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/dataset/dataset.h"
#include "reports/flash/flash_grid.h"
#include "reports/flash/flash_options.h"
#include "reports/flash/flash_statements.h"

namespace reports::flash {

// Sales people by id (MASTPER); the first row of an id counts.
class SalesPeople {
public:
    void read(ds::Dataset& mastPer);
    // Trim(first) + " " + Trim(last), or "Unknown Salesperson".
    std::string nameOf(const std::string& salesId) const;

private:
    std::unordered_map<std::string, std::string> names_;
};

// Points per call type (SALECODE); the first row of a code counts.
class CallTypePoints {
public:
    void read(ds::Dataset& saleCode);
    std::optional<double> points(const std::string& code) const;

private:
    std::unordered_map<std::string, double> points_;
};

// The ADDED date of the account with a file code; nullopt when there is none.
// An empty file code names no account.
using AccountAddedLookup = std::function<std::optional<core::Date>(const std::string& fileCode)>;

enum class GoalKind { Consumption, Production };

class HotelPass {
public:
    HotelPass(FlashGrid& grid, HotelIdentity hotel, const SalesPeople& people)
        : grid_(grid), hotel_(std::move(hotel)), people_(people) {}

    // A calls row per CALLGOAL row of an accepted call type, its monthly goal
    // scaled by the month count.
    void addGoalRows(ds::Dataset& callGoal, const CallTypePoints& points, int monthCount,
                     const std::function<bool(const std::string& code)>& accepts);
    // Every call counts on its sales person's row of its call type (made when missing).
    void countCalls(ds::Dataset& calls);
    // Every sales person who booked a selected group has a row.
    void addGroupBookings(ds::Dataset& groups);
    // Catering of the change log to the credited sales id (SALES_ID2 with the credit on).
    void addCatering(ds::Dataset& chgLog, bool creditSecond, const StatusBoxes& status);
    // Rooms and room revenue of the change log to SALES_ID, net or gross.
    void addProduction(ds::Dataset& chgLog, bool gross, const StatusBoxes& status);
    // Rooms and revenue of the group days: picked up and actual, or net with `net`.
    void addConsumption(ds::Dataset& dailyRm, bool net, const StatusBoxes& status);
    // Transient ("I") tracking rows of sales people who have a row.
    void addTransient(ds::Dataset& sales);
    // Goal rows of the range's years onto the sales people's rows; with
    // `groupOnly` only type "G"; with `onlyHotel` only rows of that LOCCODE.
    void addGoals(ds::Dataset& goals, const FlashPeriod& period, GoalKind kind, bool groupOnly,
                  const HotelRestriction& onlyHotel = std::nullopt);
    // Accounts and contacts of the window onto the sales people's rows.
    void countNewAccounts(ds::Dataset& accounts, ds::Dataset& contacts, const AccountAddedLookup& accountAdded);

    // A hotel whose name no row carries gains nothing from the adding steps.
    bool hasRows() const { return grid_.hasHotel(hotel_.code); }

private:
    FlashRow& addSalesRow(const std::string& salesId);
    template <class Fn>
    bool forSalesRows(const std::string& salesId, Fn&& fn);

    FlashGrid& grid_;
    HotelIdentity hotel_;
    const SalesPeople& people_;
};

// The months m1..m2 of goal year `year` inside the range; empty when m1 > m2.
struct MonthSpan {
    int from = 1, to = 0;
};
MonthSpan goalMonths(int year, const FlashPeriod& period);

}  // namespace reports::flash
