/*
 * Implements the per-hotel gathering steps: name and call-point look-ups, and HotelPass, whose
 * methods each walk an opened dataset from first to eof and add to the FlashGrid rows of the
 * pass's hotel. Rows are found through grid_.salesRows or callRows, and new ones are made with a
 * name from SalesPeople. The transient, goal and new-account steps only add to rows that already
 * exist, so they must run after the steps that make rows: call goals and calls, group bookings,
 * change log and daily rooms.
 */
#include "reports/flash/flash_steps.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "platform/core/text.h"
#include "reports/frame/reading/field_reader.h"

namespace reports::flash {

namespace {

// A key that may make a new row: above three blanks in character order.
bool makesRow(const std::string& key) { return key > "   "; }

// A string of only whitespace counts as blank.
bool isBlank(const std::string& s) { return core::trimmed(s).empty(); }

}  // namespace

void SalesPeople::read(ds::Dataset& mastPer) {
    FieldReader c(mastPer, {"SALES_ID", "SFIRST", "SLAST"});
    // try_emplace keeps the first row of a repeated id. The key is untrimmed, and the name is the
    // trimmed first and last names joined by a space.
    for (mastPer.first(); !mastPer.eof(); mastPer.next())
        names_.try_emplace(c.text(0), core::trimmed(c.text(1)) + " " + core::trimmed(c.text(2)));
}

std::string SalesPeople::nameOf(const std::string& salesId) const {
    auto it = names_.find(salesId);
    return it == names_.end() ? kUnknownSalesperson : it->second;
}

void CallTypePoints::read(ds::Dataset& saleCode) {
    FieldReader c(saleCode, {"SALE_CODE", "POINTS"});
    for (saleCode.first(); !saleCode.eof(); saleCode.next()) points_.try_emplace(c.text(0), c.number(1));
}

// nullopt for an unknown code lets addGoalRows fall back to the CALLGOAL row's own POINTS.
std::optional<double> CallTypePoints::points(const std::string& code) const {
    auto it = points_.find(code);
    if (it == points_.end()) return std::nullopt;
    return it->second;
}

// A single-year range gives its own months. Across years, the first year runs from the first month
// to 12, the last from 1 to the last month, and years between give all twelve. For example,
// November to February gives 11..12 and then 1..2.
MonthSpan goalMonths(int year, const FlashPeriod& p) {
    const int y1 = p.first.year(), y2 = p.last.year();
    if (y1 == y2) return {p.first.month(), p.last.month()};
    if (year == y1) return {p.first.month(), 12};
    if (year == y2) return {1, p.last.month()};
    return {1, 12};
}

FlashRow& HotelPass::addSalesRow(const std::string& salesId) {
    return grid_.addSalesRow(hotel_, salesId, people_.nameOf(salesId));
}

// Calls fn on every row of the sales id; false when there is none.
template <class Fn>
bool HotelPass::forSalesRows(const std::string& salesId, Fn&& fn) {
    // The loop runs over the grid's index list for this hotel and sales id.
    const std::vector<size_t>& at = grid_.salesRows(hotel_.code, salesId);
    for (size_t i : at) fn(grid_[i]);
    return !at.empty();
}

// Each accepted CALLGOAL row makes a new call row, even when one already exists for that id and
// code.
void HotelPass::addGoalRows(ds::Dataset& d, const CallTypePoints& points, int monthCount,
                            const std::function<bool(const std::string&)>& accepts) {
    FieldReader c(d, {"SALE_CODE", "SALES_ID", "GOAL", "POINTS"});
    for (d.first(); !d.eof(); d.next()) {
        const std::string code = c.text(0);
        if (!accepts(code)) continue;
        const std::string sid = c.text(1);
        FlashRow& row = grid_.addCallRow(hotel_, sid, code, people_.nameOf(sid));
        // The monthly goal times the month count is truncated, so a goal of 2.5 over 3 months
        // gives 7. A goal whose whole value is not positive keeps the row's initial goal.
        if (c.whole(2) > 0) row.callGoal = std::trunc(c.number(2) * monthCount);
        const double perCall = points.points(code).value_or(c.number(3));
        // SALECODE points win over the row's own POINTS, and negative points become 0.
        row.pointsPerCall = perCall > 0 ? perCall : 0;
        row.callVariance = static_cast<double>(row.calls) - row.callGoal;
    }
}

void HotelPass::countCalls(ds::Dataset& d) {
    FieldReader c(d, {"SALES_ID", "CALL_TYPE"});
    for (d.first(); !d.eof(); d.next()) {
        const std::string sid = c.text(0), type = c.text(1);
        const std::vector<size_t>& at = grid_.callRows(hotel_.code, sid, type);
        // A call whose type has no row gets a new row with 1 call and variance 1, since there is
        // no goal. Rows made here are not checked with accepts.
        if (at.empty()) {
            FlashRow& row = grid_.addCallRow(hotel_, sid, type, people_.nameOf(sid));
            row.calls = 1;
            row.callVariance = 1;
            continue;
        }
        for (size_t i : at) {
            FlashRow& row = grid_[i];
            ++row.calls;
            row.callVariance = static_cast<double>(row.calls) - row.callGoal;
        }
    }
}

void HotelPass::addGroupBookings(ds::Dataset& d) {
    FieldReader c(d, {"SALES_ID"});
    for (d.first(); !d.eof(); d.next()) {
        const std::string sid = c.text(0);
        // A group adds no amounts; it only makes sure the sales person has a row.
        if (grid_.salesRows(hotel_.code, sid).empty()) addSalesRow(sid);
    }
}

void HotelPass::addCatering(ds::Dataset& d, bool creditSecond, const StatusBoxes& status) {
    FieldReader c(d, {"SALES_ID", "SALES_ID2", "STATUS", "FOOD_REV", "BEV_REV", "RM_RENT", "AV_RENT", "OTH_REV"});
    for (d.first(); !d.eof(); d.next()) {
        // With the credit on, SALES_ID2 is the key, so catering goes to the second sales person.
        const std::string key = creditSecond ? c.text(1) : c.text(0);
        const bool ticked = status.ticked(c.text(2));
        std::array<int64_t, 6> amounts{};
        // An unticked status leaves all amounts at zero, but the row is still found or made.
        if (ticked) {
            for (size_t k = 0; k < 5; ++k) amounts[k] = c.whole(3 + k);
            // Fields 3 to 7 are the five revenues; the total slot holds their sum.
            amounts[kCateringTotal] = amounts[0] + amounts[1] + amounts[2] + amounts[3] + amounts[4];
        }
        const bool found = forSalesRows(key, [&](FlashRow& row) {
            for (size_t k = 0; k < amounts.size(); ++k) row.catering[k] += amounts[k];
        });
        // The credited id decides: an entry credited to an empty id has no one to go to.
        if (!found && makesRow(key)) addSalesRow(key).catering = amounts;
    }
}

void HotelPass::addProduction(ds::Dataset& d, bool gross, const StatusBoxes& status) {
    // Gross reads the block and estimated revenue; otherwise it reads the washed rooms and net
    // revenue.
    FieldReader c(d, {"SALES_ID", "STATUS", gross ? "RM_BLOCK" : "WASH_RMS", gross ? "EST_RM_REV" : "NET_RM_REV"});
    for (d.first(); !d.eof(); d.next()) {
        const std::string key = c.text(0);
        const bool ticked = status.ticked(c.text(1));
        const int64_t rooms = ticked ? c.whole(2) : 0, revenue = ticked ? c.whole(3) : 0;
        const bool found = forSalesRows(key, [&](FlashRow& row) {
            row.bookedRooms += rooms;
            row.bookedRevenue += revenue;
        });
        // makesRow rejects an empty id and ids of up to three spaces.
        if (!found && makesRow(key)) {
            FlashRow& row = addSalesRow(key);
            row.bookedRooms = rooms;
            row.bookedRevenue = revenue;
        }
    }
}

void HotelPass::addConsumption(ds::Dataset& d, bool net, const StatusBoxes& status) {
    FieldReader c(d, {"SALES_ID", "STATUS", "CANCEL", net ? "WASH_RMS" : "PICK_UP", net ? "NET_RM_REV" : "ACT_RM_REV"});
    for (d.first(); !d.eof(); d.next()) {
        const std::string key = c.text(0);
        // Cancelled records (CANCEL "Y") count zero, like unticked statuses.
        const bool counts = status.ticked(c.text(1)) && c.text(2) != "Y";
        const int64_t rooms = counts ? c.whole(3) : 0, revenue = counts ? c.whole(4) : 0;
        const bool found = forSalesRows(key, [&](FlashRow& row) {
            row.consumedRooms += rooms;
            row.consumedRevenue += revenue;
        });
        // Unlike production and catering, there is no makesRow check here, so a blank id also gets
        // a row.
        if (!found) {
            FlashRow& row = addSalesRow(key);
            row.consumedRooms = rooms;
            row.consumedRevenue = revenue;
        }
    }
}

void HotelPass::addTransient(ds::Dataset& d) {
    FieldReader c(d, {"SALES_ID", "SEG_TYPE", "ROOMS", "RMREV"});
    for (d.first(); !d.eof(); d.next()) {
        // Only segment "I" records count, and they never make rows.
        if (c.text(1) != "I") continue;
        const int64_t rooms = c.whole(2), revenue = c.whole(3);
        forSalesRows(c.text(0), [&](FlashRow& row) {
            row.consumedRooms += rooms;
            row.consumedRevenue += revenue;
        });
    }
}

void HotelPass::addGoals(ds::Dataset& d, const FlashPeriod& p, GoalKind kind, bool groupOnly,
                         const HotelRestriction& onlyHotel) {
    FieldReader c(d, {"YEAR", "SALES_ID", "TYPE", "LOCCODE"});
    // Slots 1 to 12 hold the monthly column indexes, which are looked up once before the walk;
    // slot 0 is unused.
    std::vector<int> rooms(13), revenue(13);
    for (int m = 1; m <= 12; ++m) {
        rooms[m] = d.fieldByName("RM_OCC_" + std::to_string(m)).index();
        revenue[m] = d.fieldByName("RM_REV_" + std::to_string(m)).index();
    }
    const int y1 = p.first.year(), y2 = p.last.year();
    for (d.first(); !d.eof(); d.next()) {
        const std::string yearText = core::trimmed(c.text(0));
        if (yearText.empty()) continue;
        int64_t year = 0;
        // A blank year is skipped, but a non-numeric year stops the read with the table's name in
        // the message.
        if (!core::parseInt(yearText, year))
            throw std::runtime_error("The goal year \"" + yearText + "\" of " + d.displayName() + " is not a year.");
        if (year < y1 || year > y2) continue;
        if (onlyHotel && c.text(3) != *onlyHotel) continue;
        if (groupOnly && c.text(2) != "G") continue;
        const std::string sid = c.text(1);
        // A goal counts only for a sales person who already has a row for this hotel.
        if (grid_.salesRows(hotel_.code, sid).empty()) continue;
        const MonthSpan span = goalMonths(static_cast<int>(year), p);
        int64_t roomGoal = 0, revenueGoal = 0;
        // The goal sums the monthly columns of the span; year Y of a November-to-February range
        // adds months 11 and 12.
        for (int m = span.from; m <= span.to; ++m) {
            roomGoal += d.value(rooms[m]).toInt();
            revenueGoal += d.value(revenue[m]).toInt();
        }
        forSalesRows(sid, [&](FlashRow& row) {
            if (kind == GoalKind::Consumption) {
                row.consumptionGoalRooms += roomGoal;
                row.consumptionGoalRevenue += revenueGoal;
            } else {
                row.productionGoalRooms += roomGoal;
                row.productionGoalRevenue += revenueGoal;
            }
        });
    }
}

void HotelPass::countNewAccounts(ds::Dataset& accounts, ds::Dataset& contacts,
                                 const AccountAddedLookup& accountAdded) {
    {
        FieldReader c(accounts, {"ACCT_NAME", "SALES_ID"});
        for (accounts.first(); !accounts.eof(); accounts.next()) {
            if (isBlank(c.text(0))) continue;
            // Each named account adds one to every row of its sales id; no row is made.
            forSalesRows(c.text(1), [](FlashRow& row) { ++row.newAccounts; });
        }
    }
    FieldReader c(contacts, {"ACCT_NAME", "SALES_ID", "FILE_CODE", "ADDED"});
    for (contacts.first(); !contacts.eof(); contacts.next()) {
        if (isBlank(c.text(0))) continue;
        const std::string sid = c.text(1);
        if (grid_.salesRows(hotel_.code, sid).empty()) continue;
        const std::string fileCode = c.text(2);
        const std::optional<core::Date> added = isBlank(fileCode) ? std::nullopt : accountAdded(fileCode);
        // A contact counts as on an existing account when its account is found and that account's
        // ADDED date differs from the contact's ADDED. A blank file code never counts as existing.
        const bool existing = added && *added != c.date(3);
        forSalesRows(sid, [&](FlashRow& row) {
            ++row.newAccountContacts;
            if (existing) ++row.newContactsExistingAccounts;
        });
    }
}

}  // namespace reports::flash
