#pragma once
// The options of the "Tracking" tab and the conditions built from them: the
// SQL condition on SALES (dates, first segment, segment type), the xBase
// filter of the by-hotel report (either segment, or the type alone), and the
// heading texts of the sheets.

#include <optional>
#include <string>

#include "platform/core/date.h"
#include "reports/frame/connect/dialect.h"

namespace reports {
class ReportForm;
}

namespace reports::tracking {

struct TrackingOptions {
    core::Date from;           // RzDateTimeEdit13 "Beginning Date:"
    core::Date to;             // RzDateTimeEdit14 "Ending Date:"
    std::string segment;       // RzButtonEdit1, first segment
    std::string segment2;      // RzButtonEdit2, second segment
    std::string segmentType;   // Edit1 "Segment Type:"
    bool groupActuals = false;     // CheckBox20 "Include Group Actuals"
    bool firstRateColumn = false;  // CheckBox34: contract rate Rate_1A, else Rate_1B
    bool excludeGeneric = true;    // CheckBox36 "Exclude Generic Accounts:"
    std::string accountsText = "20";  // Edit3 "No of Accts:"
    bool ranked = true;            // RzRadioButton8 of the new groups tab

    DateRange range() const { return {from, to}; }
};

TrackingOptions readTrackingOptions(const ReportForm& form);

// "Where ("date" >= DATE '...') AND ("date" <= DATE '...')" with the first
// segment and the segment type when given; the second segment stays out.
std::string salesSqlCondition(const TrackingOptions& o);
// The condition of one hotel: its hotel-code piece when its database holds several.
std::string hotelCondition(const std::string& condition, bool multiProperty, const std::string& code);

// The SALES filter of an xBase hotel: (dates) .and. (either segment, or the
// type alone) .and. (loccode) when the folder holds several hotels.
std::string salesXbaseFilter(const TrackingOptions& o, bool multiProperty, const std::string& code);

// "Segment: " + first + "   " + second, or "Segment: All Segments".
std::string segmentHeading(const TrackingOptions& o);

// "No of Accts" read as a whole number of 0 or more (0 stands for kAllAccounts);
// empty when the text is anything else.
std::optional<int> accountsPerHotel(const std::string& text);
inline constexpr int kAllAccounts = 1000;
inline constexpr const char* kAccountsNotice =
    "No of Accts must be a whole number of 0 or more (0 for all accounts).";

}  // namespace reports::tracking
