/*
 * Recomputes the statistics columns of each selected hotel's ACCOUNT rows from its SaleCall,
 * Traces and Sales tables: last call, next trace, last booking, and year-to-date rooms, revenue
 * and ADR. StatisticsSources reads the three sorted datasets once into maps keyed by file code or
 * corporate number, and of() answers each account from those maps. RebuildStats opens the four
 * queries, stages the new values of every account row in a RowRewrite keyed by SGUID, and sends
 * them after the reads. DoRebuildStats connects to each selected hotel in turn, refreshes the
 * unit's location type and Hotels2 codes, then runs RebuildStats.
 */
#include "reports/accounts/rebuild_stats.h"

#include <optional>
#include <stdexcept>

#include "platform/core/clock.h"
#include "reports/frame/connect/hotel_failure.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/writes/row_rewrite.h"
#include "reports/frame/writes/skipped_rows.h"
#include "session/my_globals.h"

namespace reports::accounts {

namespace {

// The statistic columns in the order of the account statement.
const std::initializer_list<const char*> kStatColumns = {"LAST_CALL", "NEXT_TRACE", "LAST_BOOK", "LAST_RMS",
                                                          "LAST_REV",  "YTD_ROOMS",  "YTD_RMREV", "YTD_ADR"};

// Key -> value of the first row of each key (rows come latest first).
void firstByKey(ds::Dataset& rows, const char* keyField, const char* dateField,
                std::unordered_map<std::string, core::Date>& out) {
    // try_emplace keeps the first row seen for each key. Because the statements order rows by key
    // and then by date descending, that first row holds the latest date. Keys that isKey rejects
    // are dropped.
    FieldReader c(rows, {keyField, dateField});
    for (rows.first(); !rows.eof(); rows.next()) {
        const std::string key = c.text(0);
        if (isKey(key)) out.try_emplace(key, c.value(1).toDate());
    }
}

void show(const Progress& progress, const std::string& label, const std::string& text) {
    if (progress) progress(label, text);
}

}  // namespace

std::string rebuildAccountStatement(const std::string& prefix) {
    return prefix +
           "Select File_Code, Corp_No, Corp_No2, Last_Call, Next_Trace, Last_Book, Last_Rms, Last_Rev, "
           "YTD_Rooms, YTD_RmRev, YTD_ADR, SGUID From Account Order By File_Code";
}

std::string rebuildCallStatement(const std::string& prefix) {
    return prefix + "Select File_Code, \"Date\" from SaleCall Order By File_Code, \"DATE\" Desc";
}

std::string rebuildTraceStatement(const std::string& prefix, core::Date today) {
    // Only open traces (Status 'O') dated from 31 days before today onward are read, latest first,
    // so the next trace is the latest such date.
    return prefix + "Select File_Code, Trace_Date from Traces Where Status = 'O' AND (Trace_Date >= DATE '" +
           MyGlobals::DateToIsoText(today.addDays(-31)) + "') Order By File_Code, Trace_Date Desc";
}

std::string rebuildSalesStatement(const std::string& prefix) {
    // Rows are ordered by corporate number and then date descending across every hotel code; the
    // walk in StatisticsSources depends on this order.
    return prefix + "Select Loccode, Corp_No, \"Date\", Rooms, RmRev from Sales Order By Corp_No, \"DATE\" Desc";
}

StatisticsSources::StatisticsSources(ds::Dataset& calls, ds::Dataset& traces, ds::Dataset& sales,
                                     core::Date today) {
    firstByKey(calls, "FILE_CODE", "DATE", lastCall_);
    firstByKey(traces, "FILE_CODE", "TRACE_DATE", nextTrace_);
    const core::Date yearStart = core::Date::fromYmd(today.year(), 1, 1);
    FieldReader c(sales, {"CORP_NO", "DATE", "ROOMS", "RMREV"});
    Booking* walking = nullptr;  // the key whose year-to-date walk is still going
    std::string previous;
    for (sales.first(); !sales.eof(); sales.next()) {
        const std::string corp = c.text(0);
        // A number that isKey rejects is never stored, and it clears any walk in progress.
        if (!isKey(corp)) {
            walking = nullptr;
            continue;
        }
        const core::Date date = c.value(1).toDate();
        const int64_t rooms = c.value(2).toInt();
        const double revenue = c.value(3).toDouble();
        // A new corporate number records its latest row as the last booking and starts its walk.
        // try_emplace does not add a number already met, so once its walk has stopped, the
        // remaining rows of that number find walking null and are skipped.
        if (corp != previous || !walking) {
            auto [it, added] = bookings_.try_emplace(corp);
            if (added) {
                it->second.date = date;
                it->second.rooms = rooms;
                it->second.revenue = revenue;
            }
            walking = added ? &it->second : nullptr;
            previous = corp;
        }
        // The walk runs from the latest row back to 1 January and stops at the first earlier row.
        if (!walking) continue;
        // A row with no date, or dated before 1 January of today's year, ends the walk. Example: 2
        // rooms/200 and 1 room/90 this year, then 5 rooms last year, give a last booking of 2
        // rooms/200 and a year-to-date of 3 rooms/290.
        if (date.isNull() || date < yearStart) {
            walking = nullptr;
            continue;
        }
        walking->ytdRooms += rooms;
        walking->ytdRevenue += revenue;
    }
}

// The file code selects the call and trace dates, and the corporate number selects the booking
// figures; a key that is missing leaves AccountStatistics' defaults. ADR is set only when both
// year-to-date sums are positive: 3 rooms and 290 give about 96.67.
AccountStatistics StatisticsSources::of(const std::string& fileCode, const std::string& corpNo) const {
    AccountStatistics s;
    if (isKey(fileCode)) {
        if (auto it = lastCall_.find(fileCode); it != lastCall_.end()) s.lastCall = it->second;
        if (auto it = nextTrace_.find(fileCode); it != nextTrace_.end()) s.nextTrace = it->second;
    }
    if (isKey(corpNo)) {
        if (auto it = bookings_.find(corpNo); it != bookings_.end()) {
            const Booking& b = it->second;
            s.lastBook = b.date;
            s.lastRooms = b.rooms;
            s.lastRevenue = b.revenue;
            s.ytdRooms = b.ytdRooms;
            s.ytdRevenue = b.ytdRevenue;
            if (b.ytdRooms > 0 && b.ytdRevenue > 0) s.ytdAdr = b.ytdRevenue / static_cast<double>(b.ytdRooms);
        }
    }
    return s;
}

int RebuildStats(UnitState& unit, HotelSession& session, const HotelStep& hotel, core::Date today,
                 const Progress& progress) {
    // All four queries draw on the session's pool and request the same connection database.
    sql::ClientQuery qAccount(&session.pool()), qSaleCall(&session.pool()), qTraces(&session.pool()),
        qSales(&session.pool());
    for (sql::ClientQuery* q : {&qAccount, &qSaleCall, &qTraces, &qSales})
        q->setRequestDatabase(MyGlobals::ConnectionDatabase);
    const std::string& prefix = unit.SqlPrefix;
    std::optional<RowRewrite> rewrite;
    readingHotel(hotel, "the account statistics", [&] {
        show(progress, "Label68", "Opening Accounts...");
        qAccount.setTableName("Account");
        // Account is opened with SGUID as its key field, the same field the rewrite below is built
        // on.
        qAccount.setKeyFields("SGUID");
        reopen(qAccount, rebuildAccountStatement(prefix));
        show(progress, "Label68", "Opening Sales Calls...");
        reopen(qSaleCall, rebuildCallStatement(prefix));
        show(progress, "Label68", "Opening Traces...");
        reopen(qTraces, rebuildTraceStatement(prefix, today));
        show(progress, "Label68", "Opening Tracking...");
        reopen(qSales, rebuildSalesStatement(prefix));

        show(progress, "Label68", "Posting Account Stats...");
        const StatisticsSources sources(qSaleCall, qTraces, qSales, today);
        FieldReader keys(qAccount, {"FILE_CODE", "CORP_NO"});
        std::vector<int> at;
        for (const char* name : kStatColumns) at.push_back(qAccount.fieldByName(name).index());
        // The RowRewrite is made only after every query is open. run's callback returns the eight
        // values for the current account row, reading its FILE_CODE and CORP_NO through keys.
        rewrite.emplace(qAccount, "SGUID");
        rewrite->run([&](ds::Dataset&) {
            const AccountStatistics s = sources.of(keys.text(0), keys.text(1));
            return RowRewrite::Values{{at[0], core::Value(s.lastCall)},    {at[1], core::Value(s.nextTrace)},
                                      {at[2], core::Value(s.lastBook)},    {at[3], core::Value(s.lastRooms)},
                                      {at[4], core::Value(s.lastRevenue)}, {at[5], core::Value(s.ytdRooms)},
                                      {at[6], core::Value(s.ytdRevenue)},  {at[7], core::Value(s.ytdAdr)}};
        });
    });
    show(progress, "Label68", "Resolving Changes...");
    // Changes are sent only after the reads finish, outside readingHotel. A failed send is
    // reported as a write failure of this hotel, saying that nothing of its database was changed.
    try {
        rewrite->send();
    } catch (const std::exception& e) {
        throwHotelFailure(describeHotelFailure("Cannot write the account statistics of " +
                                                   hotelLabel(hotel.code, hotel.name),
                                               hotel.folder, e, kReportStatementRefused,
                                               "Nothing of its database was changed.", HotelAccess::Write));
    }
    // Rows the rewrite skipped are reported under ACCOUNT and the hotel code; the count returned
    // is rewrite->changed().
    reportSkippedRows(*rewrite, "ACCOUNT", hotel.code);
    show(progress, "Label68", "All Finished!");
    return rewrite->changed();
}

void DoRebuildStats(UnitState& unit, core::Date today, const Progress& progress) {
    HotelSession session;
    sql::ClientQuery qTable2, qHotels2;
    // Not the shared hotel walk: a refused write must not read as a failed read.
    for (const std::string& code : unit.SelectedLocCodes) {
        const HotelStep hotel = ConnectToHotel(unit, session, "DoRebuildStats", code, {&qTable2, &qHotels2});
        // Hotels that ConnectToHotel marks as not to be processed are skipped.
        if (!hotel.process) continue;
        show(progress, "Label65", "Updating " + hotel.code);
        show(progress, "Label68", "");
        readingHotel(hotel, "the account statistics", [&] {
            qTable2.setTableName("locinfo");
            reopen(qTable2, "Select * From LOCINFO");
            qTable2.first();
            // LocType is left empty when LOCINFO has no row.
            unit.LocType = qTable2.eof() ? std::string() : qTable2.fieldByName("LOC_TYPE").asString();
            reopen(qHotels2, "Select * From Hotels2 Order by LOCCODE");
            // Hotels2LocCodes always starts with an empty code, followed by every LOCCODE of
            // Hotels2 in LOCCODE order.
            unit.Hotels2LocCodes = {std::string()};
            for (qHotels2.first(); !qHotels2.eof(); qHotels2.next())
                unit.Hotels2LocCodes.push_back(qHotels2.fieldByName("LOCCODE").asString());
        });
        // Each hotel's changes are sent before the next hotel is connected.
        RebuildStats(unit, session, hotel, today, progress);
    }
}

void DoRebuildStats(TReports& form) { DoRebuildStats(form.unit(), core::today(), formProgress(form)); }

}  // namespace reports::accounts
