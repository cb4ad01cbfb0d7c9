#pragma once
// The account statistics rebuild (code "29"): for every ticked "VA1" hotel,
// LAST_CALL, NEXT_TRACE, LAST_BOOK, LAST_RMS, LAST_REV, YTD_ROOMS, YTD_RMREV
// and YTD_ADR of each ACCOUNT row recomputed from the sales calls, the open
// traces and the tracking table.
//
// Every final value is computed first and the changed rows go to the database
// as one post per hotel (key SGUID): a failure leaves ACCOUNT as it was. Rows
// whose SGUID is empty or shared are not written; a notice counts them. An
// empty FILE_CODE or CORP_NO matches nothing. The database is treated as one
// hotel: all its ACCOUNT and SALES rows take part.

#include <string>
#include <unordered_map>

#include "platform/core/date.h"
#include "platform/dataset/dataset.h"
#include "reports/accounts/account_reading.h"
#include "reports/frame/unit_state.h"

namespace reports {
class TReports;
}

namespace reports::accounts {

struct AccountStatistics {
    core::Date lastCall, nextTrace, lastBook;
    int64_t lastRooms = 0;
    double lastRevenue = 0;
    int64_t ytdRooms = 0;
    double ytdRevenue = 0;
    double ytdAdr = 0;
};

std::string rebuildAccountStatement(const std::string& prefix);
std::string rebuildCallStatement(const std::string& prefix);
std::string rebuildTraceStatement(const std::string& prefix, core::Date today);  // open, from today - 31
std::string rebuildSalesStatement(const std::string& prefix);

// The statistics by key, from the three record sets in their statements' order
// (each key's latest row first).
class StatisticsSources {
public:
    StatisticsSources(ds::Dataset& calls, ds::Dataset& traces, ds::Dataset& sales, core::Date today);
    AccountStatistics of(const std::string& fileCode, const std::string& corpNo) const;

private:
    struct Booking {
        core::Date date;
        int64_t rooms = 0;
        double revenue = 0;
        int64_t ytdRooms = 0;
        double ytdRevenue = 0;
    };
    std::unordered_map<std::string, core::Date> lastCall_, nextTrace_;
    std::unordered_map<std::string, Booking> bookings_;
};

// Rebuilds the database the hotel's connection reaches; returns the rows changed.
int RebuildStats(UnitState& unit, HotelSession& session, const HotelStep& hotel, core::Date today,
                 const Progress& progress = {});
// The hotel loop over the ticked "VA1" hotels.
void DoRebuildStats(UnitState& unit, core::Date today, const Progress& progress = {});
void DoRebuildStats(TReports& form);

}  // namespace reports::accounts
