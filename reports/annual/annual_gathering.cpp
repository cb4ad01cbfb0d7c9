/*
 * Reads one hotel of the annual group report. Its periods are calendar months, replaced by the
 * year's acctcal.dbf row for Xbase hotels. It adds the year's DAILYRM room blocks and, unless
 * actuals are printed, the SGBUD group budget into the hotel's row. SQL statements or Xbase
 * filters select the rows, and addRoomBlocks and addBudget then walk either kind of dataset alike.
 * readAnnualHotel calls BudLoad_Fields before addBudget, which takes its monthly field names from
 * the unit. Any failure is rethrown naming the table being read and the hotel.
 */
#include "reports/annual/annual_gathering.h"

#include <stdexcept>

#include "platform/core/files.h"
#include "platform/core/text.h"
#include "platform/xbase/table.h"
#include "reports/frame/connect/dialect.h"
#include "reports/frame/connect/hotel_failure.h"
#include "reports/frame/schema/schema.h"
#include "session/my_globals.h"

namespace reports::annual {

namespace {

constexpr const char* kBlockColumns =
    "trans_date, cancel, status, rooms, est_rm_rev, wash_rms, net_rm_rev, pick_up, act_rm_rev";

// Spans from the start of period 1 to the end of period 12, which with an accounting calendar need
// not match the calendar year.
DateRange yearRange(const Periods& p) { return {p.start[1], p.end[kPeriods]}; }

void addIfGiven(double& cell, const core::Value& v) {
    if (!v.isNull()) cell += v.toDouble();
}

std::string hotelLabel(const HotelStep& h) { return "hotel " + h.code + " (" + h.name + ")"; }

// Closes first so one query object can be reused for each hotel and statement.
void openSql(sql::ClientQuery& q, std::string statement) {
    q.close();
    q.setQuery(std::move(statement));
    q.open();
}

void openXbase(xbase::Table& t, const std::string& folder, const std::string& file) {
    t.setFolder(folder);
    t.setTableName(file);
    t.setReadOnly(true);
    t.open();
}

}  // namespace

std::string roomBlockStatement(const std::string& sqlPrefix, const BlockScope& s) {
    std::string where = SqlDateRange("\"trans_date\"", yearRange(s.periods));
    // The blank check trims the segment, but the literal uses it untrimmed.
    if (!core::trimmed(s.segment).empty()) where = SqlAnd(where, "segment = " + SqlLiteral(s.segment));
    if (s.multiProperty) where = SqlLocCodeFilter(where, s.code);
    return sqlPrefix + "select " + kBlockColumns + " From DailyRm " + where + " Order By LOCCODE,\"TRANS_DATE\",CANCEL";
}

std::string roomBlockFilter(const BlockScope& s) {
    std::string filter = XbaseDateRange("trans_date", yearRange(s.periods));
    if (!core::trimmed(s.segment).empty()) filter = XbaseAnd(filter, "segment = " + XbaseLiteral(s.segment));
    if (s.multiProperty) filter = XbaseLocCodeFilter(filter, s.code);
    return filter;
}

std::string budgetStatement(const std::string& sqlPrefix, const std::string& year, const BlockScope& s) {
    std::string where = SqlAnd("", "\"Year\" = " + SqlLiteral(year));
    if (s.multiProperty) where = SqlLocCodeFilter(where, s.code);
    return sqlPrefix + "select * From SgBud " + where;
}

std::string budgetFilter(const BlockScope& s) { return s.multiProperty ? XbaseLocCodeFilter("", s.code) : ""; }

void addRoomBlocks(ds::Dataset& d, const Periods& periods, const BlockRules& r, HotelRow& row) {
    const int day = d.fieldByName("TRANS_DATE").index(), cancel = d.fieldByName("CANCEL").index(),
              status = d.fieldByName("STATUS").index(), rooms = d.fieldByName("ROOMS").index(),
              estRev = d.fieldByName("EST_RM_REV").index(), wash = d.fieldByName("WASH_RMS").index(),
              netRev = d.fieldByName("NET_RM_REV").index(), pickUp = d.fieldByName("PICK_UP").index(),
              actRev = d.fieldByName("ACT_RM_REV").index();
    // Net takes WASH_RMS and NET_RM_REV as the booked figures; gross takes ROOMS and EST_RM_REV.
    const int bookedRooms = r.net ? wash : rooms;
    const int bookedRevenue = r.net ? netRev : estRev;
    for (d.first(); !d.eof(); d.next()) {
        // Cancelled blocks (CANCEL "Y") never count. Of the rest, only tentative "T" and definite
        // "D" are kept, and tentatives only when the rules allow them.
        if (d.value(cancel).toString() == "Y") continue;
        const std::string st = d.value(status).toString();
        const bool tentative = st == "T";
        if (!(tentative || st == "D") || (tentative && !r.tentatives)) continue;
        const core::Date date = d.value(day).toDate();
        Figures& roomCells = row[tentative ? Measure::TentativeRooms : Measure::DefiniteRooms];
        Figures& revenueCells = row[tentative ? Measure::TentativeRevenue : Measure::DefiniteRevenue];
        // A block adds to every period holding its date. It uses picked-up figures when that
        // period is at or before lastActualPeriod, actuals are on and the date precedes the report
        // date. With lastActualPeriod 3 and report date 2024-03-15, a block of 2024-02-10 adds
        // PICK_UP and ACT_RM_REV, while one of 2024-04-02 adds its booked figures.
        periods.forEachHolding(date, [&](int p) {
            const bool actual = p <= r.lastActualPeriod && r.useActuals && date < r.reportDate;
            addIfGiven(roomCells[p], d.value(actual ? pickUp : bookedRooms));
            addIfGiven(revenueCells[p], d.value(actual ? actRev : bookedRevenue));
            // When actuals are printed, a definite block still counted at its booked figures also
            // puts its picked-up figures into the comparison cells.
            if (!tentative && !actual && r.printActuals) {
                addIfGiven(row[Measure::CompareRooms][p], d.value(pickUp));
                addIfGiven(row[Measure::CompareRevenue][p], d.value(actRev));
            }
        });
    }
}

void addBudget(ds::Dataset& d, const UnitState& unit, const std::string& segment, HotelRow& row) {
    const int type = d.fieldByName("TYPE").index(), seg = d.fieldByName("SEGMENT").index();
    std::array<int, kPeriods + 1> roomsAt{}, revenueAt{};
    for (int p = 1; p <= kPeriods; ++p) {
        // The monthly column names come from the unit's field-name lists, which readAnnualHotel
        // fills through BudLoad_Fields before calling this.
        roomsAt[p] = d.fieldByName(unit.RoomFieldNames[p]).index();
        revenueAt[p] = d.fieldByName(unit.RevenueFieldNames[p]).index();
    }
    for (d.first(); !d.eof(); d.next()) {
        // Only group budget rows (TYPE "G") count; an empty segment takes rows of every segment.
        if (d.value(type).toString() != "G") continue;
        if (!segment.empty() && d.value(seg).toString() != segment) continue;
        for (int p = 1; p <= kPeriods; ++p) {
            addIfGiven(row[Measure::CompareRooms][p], d.value(roomsAt[p]));
            addIfGiven(row[Measure::CompareRevenue][p], d.value(revenueAt[p]));
        }
    }
}

void readAnnualHotel(UnitState& unit, AnnualQueries& q, const HotelStep& hotel, const AnnualOptions& o,
                     core::Date reportDate, AnnualData& data, HotelRow& row) {
    const std::string year = yearText(o.year);
    data.yearSuffix = yearSuffix(year);
    BlockScope scope{calendarMonths(o.year), o.segment, unit.MultiProperty, hotel.code};
    const std::string& folder = unit.HotelDataPath;
    // Tracks the table currently being read, so the catch below names the one that failed.
    std::string table = "DAILYRM";
    try {
        if (hotel.xbasePath) {
            table = "acctcal.dbf";
            xbase::Table calendar;
            openXbase(calendar, folder, table);
            // Only Xbase hotels take periods from acctcal.dbf. A year with no matching row keeps
            // the calendar months, since only matching rows write.
            applyAccountingYear(calendar, schema::Dialect::Xbase, year, scope.periods);
        }
        data.periods = scope.periods;
        BlockRules rules{o.net, o.tentatives, o.useActuals, o.printActuals,
                         lastActualPeriod(scope.periods, reportDate, o.useActuals, o.year), reportDate};
        if (hotel.sqlPath) {
            table = "DAILYRM";
            openSql(q.qDailyRm, roomBlockStatement(unit.SqlPrefix, scope));
            addRoomBlocks(q.qDailyRm, scope.periods, rules, row);
        } else {
            table = "dailyrm.dbf";
            xbase::Table blocks;
            openXbase(blocks, folder, table);
            blocks.setFilter(roomBlockFilter(scope));
            addRoomBlocks(blocks, scope.periods, rules, row);
        }
        // When actuals are printed, the comparison cells already hold picked-up definites, so no
        // budget is read.
        if (o.printActuals) return;
        BudLoad_Fields(unit);
        if (hotel.sqlPath) {
            table = "SGBUD";
            openSql(q.qSegBud, budgetStatement(unit.SqlPrefix, year, scope));
            addBudget(q.qSegBud, unit, o.segment, row);
        } else {
            // Xbase keeps one budget file per year, named by the year's last two digits
            // (SGBUD24.DBF for 2024). Without that file the hotel simply gets no budget.
            table = "SGBUD" + MyGlobals::RightChars(year, 2) + ".DBF";
            if (!core::findOptionalNoCase(folder, table)) return;  // no budget for the year
            xbase::Table budget;
            openXbase(budget, folder, table);
            budget.setFilter(budgetFilter(scope));
            addBudget(budget, unit, o.segment, row);
        }
    } catch (const std::exception& e) {
        // Every exception from either dialect becomes a hotel failure, such as "Cannot read
        // dailyrm.dbf of hotel H1 (Harbor)".
        throwHotelFailure(describeHotelFailure("Cannot read " + table + " of " + hotelLabel(hotel), hotel.folder, e));
    }
}

}  // namespace reports::annual
