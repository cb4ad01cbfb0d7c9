#pragma once
// The rows of the consumption report by sales person: booked and picked-up
// group rooms and revenue, transient rooms, group and transient goals, rates,
// per month 1..12 and the total. Rows stay in the order they were appended; a
// sales id finds the first row that carries it. The 212 fields of the form's
// grid table are made from them.

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dataset/dataset.h"
#include "platform/dataset/memtable.h"
#include "reports/annual/accounting_periods.h"
#include "reports/frame/unit_state.h"

namespace reports::annual {

// The measures in the grid's field order.
enum class Cm {
    BlkRms, BlkAdr, BlkRev, ActRms, ActAdr, ActRev, GrpGoalRms, GrpGoalAdr, GrpGoalRev,
    TransRms, TransAdr, TransRev, TransGoalRms, TransGoalAdr, TransGoalRev, ActPerc,
};
inline constexpr int kConsumptionMeasures = 16;
inline constexpr int kTotal = 13;  // the "TOT" field of a measure

// "BLKRMS1" .. "BLKRMS12", "BLKRMSTOT".
std::string consumptionField(Cm measure, int month);

// The monthly goal columns of CGOALS: "RM_OCC_1".., "RM_REV_1".. (places 1..13).
struct GoalFieldNames {
    MonthFieldNames rooms{kTotal}, revenue{kTotal};
};
GoalFieldNames Load_Fields();
// LOCNAME, SALES_ID, SALESPERSON, the sixteen measures by month and total, REGION.
std::vector<ds::FieldDef> consumptionFieldDefs();

struct ConsumptionRow {
    std::string locName, salesId, salesPerson, region;
    bool named = false;  // a MASTPER row gave the name
    std::array<std::array<double, kTotal + 1>, kConsumptionMeasures> m{};

    double& operator()(Cm c, int month) { return m[static_cast<size_t>(c)][static_cast<size_t>(month)]; }
    double operator()(Cm c, int month) const { return m[static_cast<size_t>(c)][static_cast<size_t>(month)]; }
};

enum class StatusRestriction { None, NoProspects, DefinitesOnly };

class ConsumptionTable {
public:
    // The hotel whose run appends rows now.
    void beginHotel(const std::string& name, const std::string& region);
    // The hotel's opening row: the sales id of its first room block ("" without one).
    void addOpeningRow(const std::string& salesId);
    // Room blocks (net: wash_rms / net_rm_rev, else rooms / est_rm_rev; pick_up and act_rm_rev).
    void addBlocks(ds::Dataset& blocks, const Periods& months, bool net);
    // Transient production of SALES rows of type "I".
    void addTransient(ds::Dataset& sales, const Periods& months);
    // Names from MASTPER (nullptr: the hotel has none); a row without a name shows
    // its code, and a name once found stays when a later hotel lacks it.
    void nameRows(ds::Dataset* people);
    // Goals go to every row of the sales id: by type, or group goals of one segment.
    void addGoals(ds::Dataset& goals, const std::string& goalSegment);
    // Totals and the rates whose revenue and rooms are above 0.
    void totalAndRate();

    const std::vector<ConsumptionRow>& rows() const { return rows_; }
    // The grid's table: emptied and filled with every row.
    void fill(ds::MemTable& table) const;

private:
    ConsumptionRow& append(const std::string& salesId);
    // The first row of the sales id, appended when there is none; nullptr for an empty id.
    ConsumptionRow* locateOrAppend(const std::string& salesId);

    std::vector<ConsumptionRow> rows_;
    std::unordered_map<std::string, std::vector<size_t>> bySalesId_;
    std::string hotelName_, region_;
};

}  // namespace reports::annual
