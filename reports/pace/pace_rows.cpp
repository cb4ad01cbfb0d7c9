/*
 * Turns the records of a hotel's record sets into plain structs for the pace reports. Each reader
 * walks its dataset from first to eof, so it rewinds the set and leaves it at the end. Most
 * readers look their columns up by name once, through Columns, before the loop. The snapshot and
 * accounting-calendar readers instead take positions from the schema for the given dialect. Text
 * values are right-trimmed, and cancel codes are reduced to a flag through the schema codes.
 */
#include "reports/pace/pace_rows.h"

#include "platform/core/text.h"
#include "reports/frame/schema/codes.h"

namespace reports::pace {

namespace {

// Column positions looked up once per record set (a missing column throws naming it).
struct Columns {
    // Positions are kept in the order the names are listed, so the index passed to value() is that
    // list order, not the dataset's column number.
    Columns(ds::Dataset& d, std::initializer_list<const char*> names) : data(d) {
        for (const char* n : names) at.push_back(d.fieldByName(n).index());
    }
    core::Value value(size_t i) const { return data.value(at[i]); }
    // Only trailing spaces are removed here; leading spaces stay, which is why some callers trim
    // again.
    std::string text(size_t i) const { return core::trimmedRight(value(i).toString()); }
    int64_t whole(size_t i) const { return value(i).toInt(); }
    double number(size_t i) const { return value(i).toDouble(); }
    core::Date date(size_t i) const { return value(i).toDate(); }
    ds::Dataset& data;
    std::vector<int> at;
};

std::string positional(ds::Dataset& d, int position) { return core::trimmedRight(d.value(position).toString()); }

}  // namespace

std::vector<DailyRoom> readDailyRooms(ds::Dataset& d) {
    Columns c(d, {"TRANS_DATE", "EVENT_NO", "STATUS", "CANCEL", "ROOMS", "EST_RM_REV", "WASH_RMS", "NET_RM_REV",
                  "PICK_UP", "ACT_RM_REV"});
    std::vector<DailyRoom> out;
    // recordCount only sizes the reservation; the loop itself runs until eof.
    out.reserve(static_cast<size_t>(d.recordCount()));
    for (d.first(); !d.eof(); d.next()) {
        DailyRoom r;
        r.day = c.date(0);
        r.eventNo = c.text(1);
        r.status = c.text(2);
        r.cancelled = schema::codes::isCancelled(c.text(3));
        r.rooms = c.whole(4);
        r.revenue = c.number(5);
        r.netRooms = c.whole(6);
        r.netRevenue = c.number(7);
        r.pickUp = c.whole(8);
        r.actualRevenue = c.number(9);
        out.push_back(std::move(r));
    }
    return out;
}

GroupBook readGroupBook(ds::Dataset& d) {
    Columns c(d, {"EVENT_NO", "BOOK_DATE", "CAN_DATE"});
    GroupBook out;
    out.reserve(static_cast<size_t>(d.recordCount()));
    for (d.first(); !d.eof(); d.next()) {
        std::string key = c.text(0);
        // A key of only spaces is skipped. The stored key is right-trimmed only, so a lookup must
        // use an event number trimmed the same way.
        if (core::trimmed(key).empty()) continue;
        out.emplace(std::move(key), GroupDates{c.date(1), c.date(2)});
    }
    return out;
}

const GroupDates* findGroup(const GroupBook& groups, const std::string& eventNo) {
    // Uses the same blank test as readGroupBook, so a blank number never finds a group.
    if (core::trimmed(eventNo).empty()) return nullptr;
    auto it = groups.find(eventNo);
    return it == groups.end() ? nullptr : &it->second;
}

std::vector<ChangeEntry> readChangeLog(ds::Dataset& d) {
    Columns c(d, {"MONTH", "YEAR", "TRANS_ID", "STATUS", "CANCEL", "RM_BLOCK", "WASH_RMS", "EST_RM_REV",
                  "NET_RM_REV"});
    std::vector<ChangeEntry> out;
    for (d.first(); !d.eof(); d.next()) {
        ChangeEntry e;
        // Month and year are trimmed on both sides; the other text fields here are right-trimmed
        // only.
        e.month = core::trimmed(c.text(0));
        e.year = core::trimmed(c.text(1));
        e.transId = c.text(2);
        e.status = c.text(3);
        e.cancelled = schema::codes::isCancelled(c.text(4));
        e.rooms = c.whole(5);
        e.netRooms = c.whole(6);
        e.revenue = c.number(7);
        e.netRevenue = c.number(8);
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<BudgetRow> readBudget(ds::Dataset& d) {
    Columns head(d, {"YEAR", "TYPE"});
    std::vector<int> rooms, revenue;
    // Periods 1..13 are found by building each column name, e.g. OCCRM_1 and RMREV_1 for period 1,
    // stored at index 0.
    for (int i = 1; i <= 13; ++i) {
        rooms.push_back(d.fieldByName("OCCRM_" + std::to_string(i)).index());
        revenue.push_back(d.fieldByName("RMREV_" + std::to_string(i)).index());
    }
    std::vector<BudgetRow> out;
    for (d.first(); !d.eof(); d.next()) {
        BudgetRow b;
        b.year = core::trimmed(head.text(0));
        // Only group-type rows are kept; any other row is skipped before its period values are
        // read.
        b.group = head.text(1) == schema::code(schema::SegmentType::Group);
        if (!b.group) continue;
        for (size_t i = 0; i < 13; ++i) {
            b.rooms[i] = d.value(rooms[i]).toInt();
            b.revenue[i] = d.value(revenue[i]).toDouble();
        }
        out.push_back(b);
    }
    return out;
}

std::vector<SnapshotRow> readSnapshots(ds::Dataset& d, schema::Dialect dialect, const std::string& month,
                                       const std::string& year, const std::string& grossNet) {
    Columns c(d, {"MONTH", "YEAR", "GROSS_NET"});
    std::vector<SnapshotRow> out;
    for (d.first(); !d.eof(); d.next()) {
        // Stored values are only right-trimmed before comparing, so the arguments must match the
        // stored text exactly apart from trailing spaces.
        if (c.text(0) != month || c.text(1) != year || c.text(2) != grossNet) continue;
        SnapshotRow s;
        s.month = month;
        s.year = year;
        s.grossNet = grossNet;
        // Status k fills cells[k], in the order of schema::kBookingStatuses. Pace month m goes
        // into index m - 1, and each cell reads three values at positions the schema gives for
        // this dialect.
        for (size_t k = 0; k < schema::kBookingStatuses.size(); ++k) {
            const schema::BookingStatus st = schema::kBookingStatuses[k];
            for (int m = 1; m <= schema::kPaceRmsMonths; ++m) {
                using schema::PaceMeasure;
                auto& cell = s.cells[k][static_cast<size_t>(m - 1)];
                cell.rooms = d.value(schema::paceRmsPosition(dialect, st, m, PaceMeasure::Rooms)).toInt();
                cell.revenue = d.value(schema::paceRmsPosition(dialect, st, m, PaceMeasure::Revenue)).toDouble();
                cell.rate = d.value(schema::paceRmsPosition(dialect, st, m, PaceMeasure::Rate)).toDouble();
            }
        }
        out.push_back(s);
    }
    return out;
}

std::vector<AccountingYear> readAccountingCalendar(ds::Dataset& d, schema::Dialect dialect) {
    std::vector<AccountingYear> out;
    for (d.first(); !d.eof(); d.next()) {
        AccountingYear y;
        // The year is read by position and trimmed on both sides. Each period then adds one begin
        // date and one end date, so begins and ends each hold kAccountingPeriods entries in period
        // order.
        y.year = core::trimmed(positional(d, schema::acctCalYearPosition(dialect)));
        for (int p = 1; p <= schema::kAccountingPeriods; ++p) {
            y.begins.push_back(d.value(schema::acctCalBeginPosition(dialect, p)).toDate());
            y.ends.push_back(d.value(schema::acctCalEndPosition(dialect, p)).toDate());
        }
        out.push_back(std::move(y));
    }
    return out;
}

}  // namespace reports::pace
