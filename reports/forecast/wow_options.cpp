/*
 * Turns the second report form's controls into WowOptions and derives the date ranges each
 * statement uses from them. These are the form's dates as given, a sales range that may start on 1
 * January of the start's year, a key-account range that may start on 1 January of the end's year,
 * and that key range moved back a year.
 */
#include "reports/forecast/wow_options.h"

#include "reports/frame/report_form.h"

namespace reports::forecast {

// Each field reads one named control; the ticked call codes come from the caller, not from the
// form.
WowOptions readWowOptions(const ReportForm& form, const std::vector<std::string>& callCodes) {
    WowOptions o;
    o.from = form.date("RzDateTimeEdit1");
    o.to = form.date("RzDateTimeEdit2");
    o.yearToDate = form.isTicked("CheckBox6");
    o.excludeGeneric = form.isTicked("CheckBox1");
    o.actuals = form.isTicked("CheckBox5");
    o.keyAccounts = form.isTicked("CheckBox4");
    o.withoutNotes = form.isTicked("CheckBox2");
    o.keyHotel = form.text("RzButtonEditLoccode");
    o.callCodes = callCodes;
    return o;
}

core::Date sameDateLastYear(core::Date d) { return d.addYears(-1); }

// With "YTD", a range running from one year into the next gives sales from 1 January of the first
// year but key accounts from 1 January of the second.
WowPeriods wowPeriods(const WowOptions& o) {
    WowPeriods p;
    p.from = o.from;
    p.to = o.to;
    p.salesFrom = o.yearToDate ? core::Date::fromYmd(o.from.year(), 1, 1) : o.from;
    p.keyYear = o.to.year();
    p.keyFrom = o.yearToDate ? core::Date::fromYmd(p.keyYear, 1, 1) : o.from;
    p.keyTo = o.to;
    p.lastYearFrom = sameDateLastYear(p.keyFrom);
    p.lastYearTo = sameDateLastYear(p.keyTo);
    return p;
}

}  // namespace reports::forecast
