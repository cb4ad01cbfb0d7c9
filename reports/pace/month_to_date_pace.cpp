/*
 * Builds the month-to-date pace report: options come from the form, each hotel is read through the
 * shared pace loop, and the result goes to one workbook sheet. Each hotel's report year is counted
 * on the books, with new business and budget beside it. Last year comes from the latest snapshot
 * of the begin month, with actuals for the earlier months. When a hotel has no snapshot, last year
 * is counted from group booking dates and the row is marked "Y".
 */
#include "reports/pace/month_to_date_pace.h"

#include "platform/core/clock.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/schema/codes.h"
#include "reports/pace/pace_counting.h"
#include "reports/pace/pace_sheet.h"
#include "reports/pace/pace_tab.h"

namespace reports::pace {

namespace {

// The note of an empty cut-off names the zero date, as the report always has.
core::Date shownCutoff(core::Date cutoff) { return cutoff.isNull() ? core::Date::fromYmd(1899, 12, 30) : cutoff; }

}  // namespace

PaceSheet monthToDateSheet(const MonthToDateOptions& o) {
    PaceSheet s{kTwelveMonthStyle,
                sheetTexts({o.net, o.definitesOnly, o.showBudget, o.sortByName}, calendarMonths(o.year).monthStarts())};
    PaceSheetTexts& t = s.texts;
    if (o.beginMonth > 1) {
        t.onBooksNote = "(actuals used prior to " + core::shortDate(shownCutoff(o.cutoff)) + ")";
        t.lastYearNote = "(actuals used prior to " + o.beginMonthText + "-" + std::to_string(o.year - 1) + ")";
        t.lastYearNoteRight = false;
    }
    t.company = PaceSheetTexts::Company::TotalsWithNewBusiness;
    t.companyBudgetFollowsShowBudget = true;
    t.companyNet = o.snapshotNet;
    addNewBusiness(t, o.newFrom, o.newTo, true);
    return s;
}

std::optional<MonthToDateOptions> readMonthToDateOptions(TReports& form) {
    MonthToDateOptions o;
    o.beginMonthText = form.text("ComboBox5");
    auto begin = reportMonth(o.beginMonthText, "Begin Month:");
    // An unreadable begin month ends the read with no options, and RoomPace4 then writes nothing.
    if (!begin) return std::nullopt;
    o.beginMonth = *begin;
    readTwelveMonthTab(form, o);
    o.cutoff = form.date("RzDateTimeEdit25");
    o.snapshotNet = form.isTicked("RzRadioButton14");
    return o;
}

core::Date lastYearCutoff(core::Date cutoff) {
    if (cutoff.isNull()) return cutoff;
    const int y = cutoff.year() - 1, m = cutoff.month();
    // Clamps the day to the shorter month: a cut-off of 29 February becomes 28 February of the
    // year before, while 15 March stays 15 March.
    return core::Date::fromYmd(y, m, std::min(cutoff.day(), core::Date::daysInMonth(y, m)));
}

std::vector<core::Date> readMonthToDateHotel(PaceSource& source, const MonthToDateOptions& o, HotelPace& row) {
    source.openTables();
    const RoomsBasis basis = o.net ? RoomsBasis::Net : RoomsBasis::Gross;
    const PaceCalendar cal = calendarMonths(o.year);
    countOnBooks(source.dailyRooms({cal.firstDay(), cal.lastDay()}), cal.months, {basis, o.cutoff}, row.onBooks);
    if (o.newBusinessRange())
        countNewBusiness(source.changeLog({o.newFrom, o.newTo}), cal.months, basis, o.pastYear ? 13 : 0, row);
    countBudget({{o.year, source.budget(o.year)}}, cal.budget, row.budget);

    const SnapshotKey key{o.beginMonthText, std::to_string(o.year - 1),
                          std::string(o.snapshotNet ? schema::codes::kNet : schema::codes::kGross)};
    const auto snapshots = source.snapshots(key, {o.year - 1});
    SnapshotColumns columns;
    // Pace month p of the snapshot goes to column begin month - 1 + p: with begin month 4, pace
    // months 1..9 fill columns 4..12, and columns 1..3 are left for last year's actuals below.
    for (int p = 1; p <= 13 - o.beginMonth; ++p) columns.emplace_back(o.beginMonth - 1 + p, p);
    if (!snapshots.empty()) applySnapshot(snapshots.back(), columns, row.lastYear);

    const auto lastYear = source.dailyRooms({cal.lastYearFirstDay(), cal.lastYearLastDay()});
    // Actuals fill only the first begin month - 1 columns, which the snapshot columns never touch,
    // so the two sources never overlap.
    countActuals(lastYear, cal.lastYear, o.beginMonth - 1, row.lastYear.definite);
    if (snapshots.empty()) {
        // From the begin month on: before the cut-off's day last year the actuals,
        // later nights by their group's booking date; earlier months keep the actuals above.
        AsOfRules rules;
        // Without a snapshot, only nights of groups booked before 1 January of last year count.
        // Cancelled nights and prospects are dropped, and nights before the begin month are
        // skipped because those months already hold actuals. Nights before last year's cut-off day
        // count as actuals.
        rules.basis = basis;
        rules.asOf = cal.lastYearFirstDay();
        rules.today = core::today();
        rules.cancelledAfterAsOf = false;
        rules.withProspects = false;
        rules.skipBefore = cal.lastYear[static_cast<size_t>(o.beginMonth - 1)].start;
        rules.actualsBefore = lastYearCutoff(o.cutoff);
        countAsOf(lastYear, cal.lastYear, source.groups(), rules, row.lastYear);
    }
    row.lastYearMark = snapshots.empty() ? "Y" : "N";
    row.settle(o.definitesOnly);
    return cal.monthStarts();
}

PaceRun gatherMonthToDatePace(UnitState& unit, const MonthToDateOptions& o) {
    PaceLoop loop;
    loop.routine = "RoomPace4";
    loop.shape = PaceShape::calendar12();
    loop.readXbase = true;
    // The lambda holds a reference to the options, which stay alive because runPaceLoop finishes
    // within this call.
    loop.read = [&o](PaceSource& s, HotelPace& row) { return readMonthToDateHotel(s, o, row); };
    return runPaceLoop(unit, loop);
}

void runMonthToDatePace(UnitState& unit, const MonthToDateOptions& o, wb::Application& app) {
    const PaceRun run = gatherMonthToDatePace(unit, o);
    ExcelOutput out(app);
    writePaceSheet(out.sheet(), monthToDateSheet(o), run.hotels, &run.company);
}

void RoomPace4(TReports& form) {
    const auto o = readMonthToDateOptions(form);
    if (o) runMonthToDatePace(form.unit(), *o, wb::Application::shared());
}

}  // namespace reports::pace
