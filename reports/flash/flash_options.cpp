/*
 * Reads the flash report's options from the form's named controls and turns the chosen month and
 * year pairs into a day range. readFlashOptions copies each control into a FlashOptions field.
 * flashPeriod then checks and converts those fields, throwing on a bad month or year.
 */
#include "reports/flash/flash_options.h"

#include <cmath>
#include <stdexcept>

#include "platform/core/text.h"
#include "reports/frame/report_form.h"

namespace reports::flash {

namespace {

// The text is trimmed before parsing, so " 03 " gives 3. "13" or "" throws, and the message names
// which month failed.
int monthOf(const std::string& text, const char* which) {
    int64_t m = 0;
    if (!core::parseInt(core::trimmed(text), m) || m < 1 || m > 12)
        throw std::invalid_argument(std::string("The ") + which + " month \"" + text + "\" is not a month (01 to 12).");
    return static_cast<int>(m);
}

// The month is already checked by monthOf, so a null date here means the year is out of the
// calendar.
core::Date firstOfMonth(int year, int month, const char* which) {
    auto d = core::Date::tryFromYmd(year, month, 1);
    if (!d) throw std::invalid_argument(std::string("The ") + which + " year " + std::to_string(year) + " is not valid.");
    return *d;
}

}  // namespace

bool StatusBoxes::ticked(std::string_view status) const {
    // Any status other than "D", "T" or "P" is never ticked.
    return (status == "D" && definites) || (status == "T" && tentatives) || (status == "P" && prospects);
}

FlashOptions readFlashOptions(const ReportForm& form) {
    FlashOptions o;
    o.beginMonth = form.text("ComboBox1");
    o.beginYear = form.value("RzSpinEdit1");
    o.endMonth = form.text("ComboBox3");
    o.endYear = form.value("RzSpinEdit2");
    o.actualsThrough = form.date("RzDateTimeEdit12");
    o.status = {form.isTicked("RzCheckBox5"), form.isTicked("RzCheckBox6"), form.isTicked("RzCheckBox7")};
    o.gross = form.isTicked("RzRadioButton13");
    o.netConsumption = form.isTicked("CheckBox22");
    o.transient = form.isTicked("CheckBox24");
    o.groupGoalsOnly = form.isTicked("CheckBox21");
    o.hidePoints = form.isTicked("CheckBox5");
    o.catering = form.isTicked("RzCheckBox14");
    o.removeFormatting = form.isTicked("RzCheckBox8");
    o.callTotalsHeadingOff = form.isTicked("CheckBox3");
    o.allCallTypes = form.isTicked("CheckBox26");
    return o;
}

FlashPeriod flashPeriod(const FlashOptions& o) {
    FlashPeriod p;
    p.first = firstOfMonth(o.beginYear, monthOf(o.beginMonth, "beginning"), "beginning");
    // The last day is the first of the month after the ending month, less one day. For example,
    // "02" of 2024 gives 2024-02-29.
    p.last = firstOfMonth(o.endYear, monthOf(o.endMonth, "ending"), "ending").addMonths(1).addDays(-1);
    // Jan 1 to Mar 31 2024 is 90 days, and 90 / 29.5 = 3.05, which rounds to 3. A single January
    // gives 30 / 29.5, which rounds to 1.
    p.monthCount = static_cast<int>(std::lround((p.last - p.first) / 29.5));
    return p;
}

}  // namespace reports::flash
