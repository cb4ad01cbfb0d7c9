/*
 * Holds the report's rows, each with sixteen measures over month places and a total place, and
 * turns them into the grid's table. Rows are appended in run order. bySalesId_ keeps every row
 * index of a sales id: blocks and transient sales add into the id's first row, while goals add
 * into all of its rows. For each hotel, beginHotel sets the name and region stamped on new rows.
 * Blocks, transient sales, names and goals are then added. totalAndRate sums the months and
 * derives the rates before fill writes every row.
 */
#include "reports/annual/consumption_table.h"

#include <cmath>

#include "platform/core/text.h"
#include "session/my_globals.h"

namespace reports::annual {

namespace {

// One grid measure: its field-name stem, and whether its fields are integers (rounded in fill) or
// floats.
struct MeasureInfo {
    Cm measure;
    const char* name;
    bool whole;
};

// Field order of the grid.
constexpr MeasureInfo kMeasures[kConsumptionMeasures] = {
    {Cm::BlkRms, "BLKRMS", true},         {Cm::BlkAdr, "BLKADR", false},
    {Cm::BlkRev, "BLKREV", false},        {Cm::ActRms, "ACTRMS", true},
    {Cm::ActAdr, "ACTADR", false},        {Cm::ActRev, "ACTREV", false},
    {Cm::GrpGoalRms, "GRPGOALRMS", true}, {Cm::GrpGoalAdr, "GRPGOALADR", false},
    {Cm::GrpGoalRev, "GRPGOALREV", false}, {Cm::TransRms, "TRANSRMS", true},
    {Cm::TransAdr, "TRANSADR", false},    {Cm::TransRev, "TRANSREV", false},
    {Cm::TransGoalRms, "TRANSGOALRMS", true}, {Cm::TransGoalAdr, "TRANSGOALADR", false},
    {Cm::TransGoalRev, "TRANSGOALREV", false}, {Cm::ActPerc, "ACTPERC", false},
};

// Rate = revenue / rooms (x factor) when both are above 0; else the rate keeps its value.
struct Rate {
    Cm rate, revenue, rooms;
    double factor = 1;
};
// ActPerc reuses the rate rule as a percentage: ActRms 45 against BlkRms 60 gives 45 / 60 x 100 =
// 75.
constexpr Rate kRates[] = {
    {Cm::BlkAdr, Cm::BlkRev, Cm::BlkRms},
    {Cm::ActAdr, Cm::ActRev, Cm::ActRms},
    {Cm::GrpGoalAdr, Cm::GrpGoalRev, Cm::GrpGoalRms},
    {Cm::ActPerc, Cm::ActRms, Cm::BlkRms, 100},
    {Cm::TransAdr, Cm::TransRev, Cm::TransRms},
    {Cm::TransGoalAdr, Cm::TransGoalRev, Cm::TransGoalRms},
};
// Only rooms and revenue are summed into the total place; rate totals are derived from those
// summed totals.
constexpr Cm kSummed[] = {Cm::BlkRms,     Cm::BlkRev,     Cm::ActRms,   Cm::ActRev,       Cm::GrpGoalRms,
                          Cm::GrpGoalRev, Cm::TransRms,   Cm::TransRev, Cm::TransGoalRms, Cm::TransGoalRev};
// Totals reset before summing; ACTPERCTOT is not among them.
constexpr Cm kResetRates[] = {Cm::BlkAdr, Cm::ActAdr, Cm::GrpGoalAdr, Cm::TransAdr, Cm::TransGoalAdr};

// The width of the SALESPERSON field, and the length passed to SubText when names are cut in
// nameRows.
constexpr int kNameWidth = 20;

// Reads a field index by name, once before a loop, so each record is then read by index.
int at(ds::Dataset& d, const char* field) { return d.fieldByName(field).index(); }

}  // namespace

std::string consumptionField(Cm measure, int month) {
    // kMeasures is indexed by the enum value, so it must stay in Cm order. Example: (ActRms, 3)
    // gives "ACTRMS3", and (ActRms, kTotal) gives "ACTRMSTOT".
    const std::string base = kMeasures[static_cast<size_t>(measure)].name;
    return month == kTotal ? base + "TOT" : base + std::to_string(month);
}

GoalFieldNames Load_Fields() {
    GoalFieldNames names;
    names.rooms.load("RM_OCC_");
    names.revenue.load("RM_REV_");
    return names;
}

std::vector<ds::FieldDef> consumptionFieldDefs() {
    std::vector<ds::FieldDef> defs = {{"LOCNAME", ds::FieldType::String, 35},
                                      {"SALES_ID", ds::FieldType::String, 3},
                                      {"SALESPERSON", ds::FieldType::String, kNameWidth}};
    // Measure outer, place inner: BLKRMS1 .. BLKRMSTOT, then BLKADR1 and so on. fill emits values
    // in the same order.
    for (const MeasureInfo& m : kMeasures)
        for (int k = 1; k <= kTotal; ++k)
            defs.push_back({consumptionField(m.measure, k), m.whole ? ds::FieldType::Integer : ds::FieldType::Float});
    defs.push_back({"REGION", ds::FieldType::String, 2});
    return defs;
}

void ConsumptionTable::beginHotel(const std::string& name, const std::string& region) {
    hotelName_ = name;
    // A hotel without a region is filed under "01".
    region_ = region.empty() ? "01" : region;
}

ConsumptionRow& ConsumptionTable::append(const std::string& salesId) {
    // The index is taken before the push, so it is the new row's position. An empty id is never
    // indexed, so such a row can't be found again.
    if (!salesId.empty()) bySalesId_[salesId].push_back(rows_.size());
    rows_.push_back({hotelName_, salesId, {}, region_, false, {}});
    return rows_.back();
}

// Always appends, even when the id already has a row; the id's list then holds both indexes, and
// addGoals reaches both.
void ConsumptionTable::addOpeningRow(const std::string& salesId) { append(salesId); }

ConsumptionRow* ConsumptionTable::locateOrAppend(const std::string& salesId) {
    if (salesId.empty()) return nullptr;  // a block without a sales person is nobody's
    auto it = bySalesId_.find(salesId);
    // front() is the first row appended for the id.
    if (it != bySalesId_.end()) return &rows_[it->second.front()];
    return &append(salesId);
}

void ConsumptionTable::addBlocks(ds::Dataset& d, const Periods& months, bool net) {
    // The net option swaps the booked rooms and revenue columns. Pick-up and actual revenue are
    // read the same either way.
    const int sid = at(d, "SALES_ID"), day = at(d, "TRANS_DATE"), rooms = at(d, net ? "WASH_RMS" : "ROOMS"),
              revenue = at(d, net ? "NET_RM_REV" : "EST_RM_REV"), pickUp = at(d, "PICK_UP"),
              actual = at(d, "ACT_RM_REV");
    for (d.first(); !d.eof(); d.next()) {
        ConsumptionRow* row = locateOrAppend(d.value(sid).toString());
        if (!row) continue;
        // Each month m that forEachHolding reports for the record's date gets the record's figures
        // added.
        months.forEachHolding(d.value(day).toDate(), [&](int m) {
            (*row)(Cm::BlkRms, m) += static_cast<double>(d.value(rooms).toInt());
            (*row)(Cm::BlkRev, m) += d.value(revenue).toDouble();
            (*row)(Cm::ActRms, m) += static_cast<double>(d.value(pickUp).toInt());
            (*row)(Cm::ActRev, m) += d.value(actual).toDouble();
        });
    }
}

void ConsumptionTable::addTransient(ds::Dataset& d, const Periods& months) {
    const int sid = at(d, "SALES_ID"), day = at(d, "DATE"), rooms = at(d, "ROOMS"), revenue = at(d, "RMREV"),
              type = at(d, "SEG_TYPE");
    for (d.first(); !d.eof(); d.next()) {
        ConsumptionRow* row = locateOrAppend(d.value(sid).toString());
        // The row is found or appended before the type test, so a new sales id seen on a record
        // other than "I" still gets a row, with no transient figures.
        if (!row || d.value(type).toString() != "I") continue;
        months.forEachHolding(d.value(day).toDate(), [&](int m) {
            (*row)(Cm::TransRms, m) += static_cast<double>(d.value(rooms).toInt());
            (*row)(Cm::TransRev, m) += d.value(revenue).toDouble();
        });
    }
}

void ConsumptionTable::nameRows(ds::Dataset* people) {
    // The first MASTPER record of an id wins. Its name is the trimmed first and last names joined
    // by a space, then passed to SubText with 1 and kNameWidth.
    std::unordered_map<std::string, std::string> names;
    if (people) {
        ds::Dataset& d = *people;
        const int sid = at(d, "SALES_ID"), first = at(d, "SFIRST"), last = at(d, "SLAST");
        for (d.first(); !d.eof(); d.next()) {
            const std::string id = d.value(sid).toString();
            if (id.empty()) continue;
            const std::string name =
                core::trimmed(d.value(first).toString()) + " " + core::trimmed(d.value(last).toString());
            names.emplace(id, MyGlobals::SubText(name, 1, kNameWidth));
        }
    }
    // Every row is visited, earlier hotels' rows included, so this hotel's names can replace
    // theirs. A row without a name here and none before shows its sales id.
    for (ConsumptionRow& row : rows_) {
        auto it = names.find(row.salesId);
        if (it != names.end()) {
            row.salesPerson = it->second;
            row.named = true;
        } else if (!row.named) {
            row.salesPerson = row.salesId;
        }
    }
}

void ConsumptionTable::addGoals(ds::Dataset& d, const std::string& goalSegment) {
    // The month goal column indexes are read once, for places 1..kPeriods only.
    const GoalFieldNames names = Load_Fields();
    const int sid = at(d, "SALES_ID"), seg = at(d, "SEGMENT"), type = at(d, "TYPE");
    std::array<int, kPeriods + 1> roomsAt{}, revenueAt{};
    for (int m = 1; m <= kPeriods; ++m) {
        roomsAt[m] = d.fieldByName(names.rooms[m]).index();
        revenueAt[m] = d.fieldByName(names.revenue[m]).index();
    }
    for (d.first(); !d.eof(); d.next()) {
        auto it = bySalesId_.find(d.value(sid).toString());
        // Goals never append rows, so a goal whose sales id has no row in the table is dropped.
        if (it == bySalesId_.end()) continue;
        const std::string t = d.value(type).toString();
        const bool group = t == "G";
        // Without a segment, both group ("G") and individual ("I") goals count. With a segment,
        // only group goals of that segment count. Other types are skipped in both cases.
        if (!group && (t != "I" || !goalSegment.empty())) continue;
        if (!goalSegment.empty() && d.value(seg).toString() != goalSegment) continue;
        const Cm rooms = group ? Cm::GrpGoalRms : Cm::TransGoalRms;
        const Cm revenue = group ? Cm::GrpGoalRev : Cm::TransGoalRev;
        // Every row of the id gets the goal, including an opening row appended for an id that was
        // already present.
        for (size_t index : it->second) {
            ConsumptionRow& row = rows_[index];
            for (int m = 1; m <= kPeriods; ++m) {
                row(rooms, m) += static_cast<double>(d.value(roomsAt[m]).toInt());
                row(revenue, m) += d.value(revenueAt[m]).toDouble();
            }
        }
    }
}

void ConsumptionTable::totalAndRate() {
    for (ConsumptionRow& row : rows_) {
        // With this reset, an ADR total whose revenue or rooms total is 0 ends at 0 rather than
        // keeping an earlier value.
        for (Cm c : kResetRates) row(c, kTotal) = 0;
        for (Cm c : kSummed) {
            row(c, kTotal) = 0;
            for (int m = 1; m <= kPeriods; ++m) row(c, kTotal) += row(c, m);
        }
        // Rates run after the sums, so the total place uses the summed figures. Example: BlkRev
        // 12000 over BlkRms 100 gives BlkAdr 120. If either is 0, the rate place is left as it is.
        for (const Rate& r : kRates)
            for (int k = 1; k <= kTotal; ++k)
                if (row(r.revenue, k) > 0 && row(r.rooms, k) > 0)
                    row(r.rate, k) = row(r.revenue, k) / row(r.rooms, k) * r.factor;
    }
}

void ConsumptionTable::fill(ds::MemTable& table) const {
    // The field definitions are set while the table is closed, then its old rows are emptied
    // before the rows are appended.
    table.close();
    table.setFieldDefs(consumptionFieldDefs());
    table.open();
    table.emptyTable();
    for (const ConsumptionRow& row : rows_) {
        std::vector<core::Value> values;
        values.reserve(table.fieldDefs().size());
        for (const std::string* text : {&row.locName, &row.salesId, &row.salesPerson}) values.emplace_back(*text);
        for (const MeasureInfo& m : kMeasures)
            for (int k = 1; k <= kTotal; ++k) {
                const double v = row(m.measure, k);
                // llround rounds halves away from zero, so 2.5 rooms is written as 3.
                if (m.whole) values.emplace_back(static_cast<int64_t>(std::llround(v)));
                else values.emplace_back(v);
            }
        values.emplace_back(row.region);
        table.appendRow(std::move(values));
    }
    // Leaves the cursor on the first row for the grid.
    table.first();
}

}  // namespace reports::annual
