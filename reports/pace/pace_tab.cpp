/*
 * Reads the controls the pace tabs share into a TwelveMonthTab and checks the month boxes.
 * readTwelveMonthTab adds the sort switch on top of the switches both forms carry.
 */
#include "reports/pace/pace_tab.h"

#include "platform/core/text.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/screen.h"

namespace reports::pace {

std::optional<int> reportMonth(const std::string& text, const std::string& caption) {
    int64_t month = 0;
    // Trimmed text must parse as an integer from 1 to 12. "07" gives 7, while "13", "abc" or blank
    // text falls through to the message.
    if (core::parseInt(core::trimmed(text), month) && month >= 1 && month <= 12) return static_cast<int>(month);
    const std::string shown = core::trimmed(text).empty() ? "no month" : "'" + text + "'";
    screen().message("\"" + caption + "\" holds " + shown + ": please choose a month from 01 to 12.");
    return std::nullopt;
}

void readTwelveMonthTab(TReports& form, TwelveMonthTab& tab) {
    readPaceTabSwitches(form, tab);
    tab.sortByName = form.isTicked("CheckBox8");
}

void readPaceTabSwitches(ReportForm& form, TwelveMonthTab& tab) {
    tab.year = form.value("RzSpinEdit4");
    tab.net = form.isTicked("RzRadioButton21");
    tab.definitesOnly = form.isTicked("RzCheckBox13");
    tab.showBudget = form.isTicked("RzCheckBox12");
    tab.pastYear = form.isTicked("RzCheckBox15");
    tab.newFrom = form.date("RzDateTimeEdit23");
    tab.newTo = form.date("RzDateTimeEdit24");
}

}  // namespace reports::pace
