/*
 * Gathers one row per numbered account of every SQL hotel, adds that hotel's SALES production to
 * the matching rows, and writes the rows into a rate sheet. gatherAccountRates drives
 * forEachSqlHotel with the rate account statement. Inside each hotel, appendAccountRows lists the
 * accounts first; readSales then sums rooms and revenue per account number; a last pass copies
 * those totals onto this hotel's new rows. Ranking, when asked, runs once after every hotel is
 * read. runTrackingRep5 does the gathering and the writing inside one ReportRun.
 */
#include "reports/tracking/account_rates.h"

#include "platform/core/text.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/tracking/statements.h"
#include "reports/tracking/tracking_sheet.h"

namespace reports::tracking {

namespace {

// Running totals for one account number within one hotel, kept as 64-bit so large revenue sums do
// not overflow int.
struct Production {
    int64_t rooms = 0, revenue = 0;
};

// The account walk of one hotel: a row for each account with a number.
void appendAccountRows(SqlHotel& h, bool firstRateColumn, std::vector<TrackingRow>& rows) {
    ds::Dataset& a = h.accounts;
    // In a "KOB" database every hotel but the first finds its accounts by the second number.
    const bool second = h.location.kob(h.multiProperty) && h.step.code != h.location.firstLocCode;
    // Field indexes are resolved once, before the walk, so each record is read by position rather
    // than by a name lookup.
    const int number = a.fieldByName(second ? "CORP_NO2" : "CORP_NO").index();
    const int name = a.fieldByName("ACCT_NAME").index(), sid = a.fieldByName("SALES_ID").index(),
              target = a.fieldByName("TARGETRATE").index(),
              contract = a.fieldByName(firstRateColumn ? "RATE_1A" : "RATE_1B").index();
    for (a.first(); !a.eof(); a.next()) {
        std::string no = a.value(number).toString();
        // An account with an empty number gets no row, so its production can never be shown.
        if (no.empty()) continue;
        TrackingRow row;
        row.hotel = h.step.name;
        row.hotelCode = h.step.code;
        row.region = h.step.region;
        row.salesId = a.value(sid).toString();
        row.label = core::trimmed(a.value(name).toString());
        row.accountNo = std::move(no);
        row.targetRate = a.value(target).toDouble();
        row.contractRate = a.value(contract).toDouble();
        rows.push_back(std::move(row));
    }
}

}  // namespace

std::vector<TrackingRow> gatherAccountRates(UnitState& unit, const TrackingOptions& o, const HotelProgress& progress) {
    HotelReads reads;
    reads.accountStatement = rateAccountsStatement(o);
    std::vector<TrackingRow> rows;
    forEachSqlHotel(unit, "TrackingRep5", salesSqlCondition(o), reads, progress, [&](SqlHotel& h) {
        // Marks where this hotel's rows start, so the matching pass below touches only them and
        // never rows of earlier hotels.
        const size_t hotelStart = rows.size();
        appendAccountRows(h, o.firstRateColumn, rows);
        // This hotel's production by account number (SALES rows of its own code).
        core::TextMap<Production> production;
        // No account row yet at all: the first record's account shows, with rates 0.
        auto fallbackRow = [&](const SalesRecord& r) {
            // Unlike appendAccountRows, this row gets no hotelCode, and its name comes from the
            // account lookup rather than ACCT_NAME.
            AccountLookup names(h.accounts, h.accountKeyField());
            TrackingRow row;
            row.hotel = h.step.name;
            row.region = h.step.region;
            row.salesId = r.salesId;
            row.accountNo = r.corpNo;
            row.label = names.nameOf(r.corpNo);
            rows.push_back(std::move(row));
        };
        bool first = true;
        readSales(h.sales, rateSalesStatement(unit.SqlPrefix, h.salesWhere), true, [&](const SalesRecord& r) {
            // rows.empty() covers the whole list across hotels, so the fallback can only appear
            // while no earlier hotel has added a row, and `first` limits it to the hotel's first
            // record.
            if (first && rows.empty()) fallbackRow(r);
            first = false;
            // Records of another location code and records with no account number add nothing;
            // they still count as the first record above.
            if (r.locCode != h.step.code || r.corpNo.empty()) return;
            auto known = production.find(r.corpNo);
            // Looks up first and builds a std::string key only on a miss, so each account number
            // gets one entry that every later record adds into.
            Production& p = known != production.end() ? known->second : production[std::string(r.corpNo)];
            p.rooms += r.rooms;
            p.revenue += r.revenue;
        });
        // No SALES record came back and still no rows exist: the fallback is built from an empty
        // record, so its account number is empty.
        if (first && rows.empty()) fallbackRow(SalesRecord{});
        for (size_t i = hotelStart; i < rows.size(); ++i) {
            TrackingRow& row = rows[i];
            // Skips rows whose hotelCode differs from this hotel's code, such as the fallback row,
            // which sets none.
            if (row.hotelCode != h.step.code) continue;
            auto it = production.find(row.accountNo);
            // Accounts with no matching SALES rows get nothing added here.
            if (it != production.end()) row.add(it->second.rooms, it->second.revenue);
        }
    });
    // Ranking runs after all hotels, so it orders the complete list rather than one hotel at a
    // time.
    if (o.ranked) rankByRegionHotelRooms(rows);
    return rows;
}

void writeAccountRatesSheet(wb::Worksheet& s, const std::vector<TrackingRow>& rows, const TrackingOptions& o) {
    writeTitleBlock(s, o, "A2", "J7");
    setColumns(s, {25, 1, 21, 8, 14, 14, 14, 14, 14, 14}, 25000);
    s.range("A2", "BD3").setHorizontalAlignment(wb::xl::Center);
    s.range("E5", "F5").setHorizontalAlignment(wb::xl::Right);
    s.range("A5", "BD6").setHorizontalAlignment(wb::xl::Right);
    s.range("D6").setHorizontalAlignment(wb::xl::Left);
    setNumberFormats(s, {{"E5", "E2000", numfmt::kDollarCents},
                         {"F5", "F2000", numfmt::kDollarCents},
                         {"G6", "G2000", numfmt::kDollarsRedParens},
                         {"I6", "I2000", numfmt::kWholeRedParens},
                         {"J5", "J2000", numfmt::kDollarCents}});
    s.pageSetup().setPrintTitleRows("$1:$6");
    s.range("A8").select();
    s.freezePanesAtSelection();
    if (!rows.empty()) {
        // Sheet rows start at 7; each record's hotel is passed to next, which picks that record's
        // row.
        HotelRows at(7, rows.front().hotel);
        for (const TrackingRow& r : rows) {
            const int row = at.next(r.hotel);
            SetText(s.cells(row, 1), r.hotel);
            SetText(s.cells(row, 3), r.label);
            SetText(s.cells(row, 4), r.salesId);
            s.cells(row, 5).setValue(r.targetRate);
            s.cells(row, 6).setValue(r.contractRate);
            // The difference is target minus contract, so a target of 120.00 and a contract of
            // 110.00 show 10.00, and a contract above target comes out negative.
            s.cells(row, 7).setValue(r.targetRate - r.contractRate);
            s.cells(row, 8).setValue(r.rooms);
            s.cells(row, 9).setValue(r.revenue);
            s.cells(row, 10).setValue(adr(r.revenue, r.rooms));
        }
    }
    // Headings go in after the data rows, over rows 6 and 7.
    alignHeadingRow(s, 7, "E", "G");
    writeRowTexts(s, 6, {{5, "TARGET"}, {6, "CONTRACT"}});
    writeRowTexts(s, 7, {{1, "HOTEL NAME"}, {3, "ACCOUNT NAME"}, {4, "SID"}, {5, "RATE"}, {6, "RATE"},
                         {7, "DIFFERENCE"}, {8, "ROOMS"}, {9, "ROOM REV"}, {10, "ADR"}});
}

void runTrackingRep5(UnitState& unit, const TrackingOptions& o, wb::Application& app, const HotelProgress& progress) {
    // The run object is created before gathering, so it spans both the reading and the writing of
    // the sheet.
    ReportRun run(app);
    const std::vector<TrackingRow> rows = gatherAccountRates(unit, o, progress);
    writeAccountRatesSheet(run.newSheet(), rows, o);
}

}  // namespace reports::tracking
