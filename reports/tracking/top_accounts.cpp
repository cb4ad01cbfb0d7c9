/*
 * Builds the top accounts report. gatherTopAccounts reads each selected hotel's account rows under
 * the SQL sales condition. fillRankTable loads them into a caller-owned memory table sorted by
 * hotel name, code and rooms, and writeTopAccountsSheet writes at most perHotel rows per hotel in
 * that order. RankField indexes the columns in the order rankFields declares them, so the two must
 * change together.
 */
#include "reports/tracking/top_accounts.h"

#include "reports/tracking/keyed_gathering.h"
#include "reports/tracking/statements.h"
#include "reports/tracking/tracking_sheet.h"

namespace reports::tracking {

namespace {

enum RankField { LocName, SalesId, SalesPerson, AcctName, Status, Segment, Rooms, Adr, RmRev, Region, LocCode };

std::vector<ds::FieldDef> rankFields() {
    using T = ds::FieldType;
    return {{"LOCNAME", T::String, 30}, {"SALES_ID", T::String, 3}, {"SALESPERSON", T::String, 20},
            {"ACCTNAME", T::String, 50}, {"STATUS", T::String, 1},  {"SEGMENT", T::String, 4},
            {"ROOMS", T::Integer},       {"ADR", T::Float},         {"RMREV", T::Float},
            {"REGION", T::String, 1},    {"LOCCODE", T::String, 10}};
}

std::string cut(const std::string& text, size_t size) { return text.substr(0, size); }

}  // namespace

std::vector<TrackingRow> gatherTopAccounts(UnitState& unit, const TrackingOptions& o, const HotelProgress& progress) {
    HotelReads reads;
    reads.accountStatement = kTopAccountsStatement;
    return gatherKeyedRows(unit, "TrackingRep3", salesSqlCondition(o), reads, progress, [](SqlHotel& h) {
        // The row rule keeps each account's generic flag, which fillRankTable reads to drop
        // generic accounts.
        return accountRowRule(h, [](TrackingRow& row, const AccountFacts& a) { row.generic = a.generic; });
    });
}

void fillRankTable(ds::MemTable& table, const std::vector<TrackingRow>& rows, bool excludeGeneric) {
    // Closing, redefining and emptying the table lets one table be reused across runs without old
    // rows or fields.
    table.close();
    table.setFieldDefs(rankFields());
    table.open();
    table.emptyTable();
    for (const TrackingRow& r : rows) {
        // Rows flagged "Y" are skipped only when excludeGeneric is set.
        if (excludeGeneric && r.generic == "Y") continue;
        // Strings are cut to their field widths, and salesperson, status, segment and region stay
        // empty. ADR is computed here from revenue and rooms.
        table.appendRow({cut(r.hotel, 30), cut(r.salesId, 3), std::string(), cut(r.label, 50), std::string(),
                         std::string(), r.rooms, adr(r.revenue, r.rooms), static_cast<double>(r.revenue),
                         std::string(), r.hotelCode});
    }
    // The code after the name: two hotels of one name keep their own places, one after the other.
    table.sortOn({"LOCNAME", "LOCCODE", "ROOMS"}, {"ROOMS"});
}

void writeTopAccountsSheet(wb::Worksheet& s, const ds::MemTable& ranked, int perHotel, const TrackingOptions& o) {
    writeListFrame(s, o, {25, 1, 4, 21, 11, 11, 11, 11});
    const auto& records = ranked.rows();
    if (!records.empty()) {
        // The first hotel listed opens in row 7 like every other tracking list.
        // Hotels are counted and parted by code: two may share a name.
        std::string previous = records.front()[LocCode].toString();
        // Starting at row 6 with the first code puts that hotel's first row at 7 with no blank row
        // before it.
        HotelRows at(6, previous);
        int count = 0;
        for (const auto& rec : records) {
            const std::string code = rec[LocCode].toString();
            // The count restarts at each new code. With perHotel 2 and three rows for one hotel,
            // the third row is skipped.
            if (code != previous) count = 0;
            previous = code;
            if (count >= perHotel) continue;
            ++count;
            TrackingRow r;
            r.hotel = rec[LocName].toString();
            r.salesId = rec[SalesId].toString();
            r.label = rec[AcctName].toString();
            r.rooms = rec[Rooms].toInt();
            r.revenue = rec[RmRev].toInt();
            const int row = at.next(code);
            writeListRow(s, row, r);
            // Column 6 is overwritten with the ADR held in the table.
            s.cells(row, 6).setValue(rec[Adr].toDouble());
        }
    }
    writeListHeadings(s, "D", {{1, "HOTEL NAME"}, {5, "ROOMS"}, {6, "ADR"}, {7, "ROOM REV"}});
}

void runTrackingRep3(UnitState& unit, const TrackingOptions& o, int perHotel, ds::MemTable& rankTable,
                     wb::Application& app, const HotelProgress& progress) {
    ReportRun run(app);
    fillRankTable(rankTable, gatherTopAccounts(unit, o, progress), o.excludeGeneric);
    writeTopAccountsSheet(run.newSheet(), rankTable, perHotel, o);
}

}  // namespace reports::tracking
