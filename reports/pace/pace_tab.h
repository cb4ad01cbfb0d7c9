#pragma once
// Option checks the pace reports share.

#include <optional>
#include <string>

#include "platform/core/date.h"

namespace reports {
class ReportForm;
class TReports;
}

namespace reports::pace {

// The switches of the twelve-month tab (TabSheet15) its reports share.
struct TwelveMonthTab {
    int year = 0;
    bool net = true;  // "Net Rooms:", else gross
    bool definitesOnly = false;
    bool showBudget = false;
    bool pastYear = false;    // "Include Business Booked Past Report Year"
    bool sortByName = false;  // CheckBox8 of the other pace tab
    core::Date newFrom, newTo;
    bool newBusinessRange() const { return !newFrom.isNull() && !newTo.isNull(); }
};
void readTwelveMonthTab(TReports& form, TwelveMonthTab& tab);
// All but "Sort By Hotel Name": the 24-month tab of the second form has the same controls.
void readPaceTabSwitches(ReportForm& form, TwelveMonthTab& tab);

// The month number of a month box's text (1..12). An empty or other text tells
// the user which box needs a month and gives nullopt: the report stops before
// reading any hotel.
std::optional<int> reportMonth(const std::string& text, const std::string& caption);

}  // namespace reports::pace
