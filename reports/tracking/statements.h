#pragma once
// Every statement the tracking reports send, in one place: the reports build
// them here, and the benchmark runs the same texts beside a plain SQLite loop.
// The SALES and DAILYRM statements name only the columns the reports read.

#include <string>

#include "reports/tracking/tracking_options.h"

namespace reports::tracking {

// The design statements, sent without the prefix.
inline constexpr const char* kMastPerStatement = "Select * From Mastper";
inline constexpr const char* kLocInfoStatement = "Select * From LocInfo";
// The account statements of the top-accounts and all-properties lists (the prefix goes in front).
inline constexpr const char* kTopAccountsStatement =
    "select Corp_No, Corp_No2, Acct_Name, Generic From Account Order By Corp_No";
inline constexpr const char* kAllPropertiesStatement =
    "select Corp_No, Corp_No2, Acct_Name, ReferredBy From Account Order By Corp_No";
// The rate list's accounts: of the first segment when one is given.
std::string rateAccountsStatement(const TrackingOptions& o);

// SALES as the by-hotel line, the keyed lists and the rate list read it.
std::string hotelSalesStatement(const std::string& prefix, const std::string& where);
std::string keyedSalesStatement(const std::string& prefix, const std::string& where);
std::string rateSalesStatement(const std::string& prefix, const std::string& where);
// The group nights of the by-hotel line.
std::string groupNightsStatement(const std::string& prefix, const std::string& where);
// "Where" over DAILYRM's trans_date in the options' range.
std::string groupNightsCondition(const TrackingOptions& o);

}  // namespace reports::tracking
