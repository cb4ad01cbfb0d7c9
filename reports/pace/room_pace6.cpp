/*
 * Builds the 24-month pace report. It reads the options from the second form's tab and builds a
 * calendar from January of the report year through December of the next, with the same months a
 * year earlier. A per-hotel reader is plugged into the shared pace loop, and the sheet texts are
 * built last. The reader counts on-books, new business and budget from daily rooms. It then
 * overlays snapshots stored in the begin month: for last year always, and for this year once that
 * month has passed. The sheet takes its month headings from the options, so laying out does not
 * depend on what was gathered.
 */
#include "reports/pace/room_pace6.h"

#include "platform/core/clock.h"
#include "reports/frame/connect/dialect.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/schema/codes.h"
#include "reports/pace/pace_tab.h"
#include "session/my_globals.h"

namespace reports::pace {

namespace {

constexpr const char* kRoutine = "RoomPace6";
constexpr const char* kProgressLabel = "Label60";
constexpr int kMonths = 24;
// Column 25, one past the months, is the extra column handed to countNewBusiness when the
// past-year switch is on.
constexpr int kPastYearColumn = kMonths + 1;

constexpr int kColL = 12, kColM = 13, kColAA = 27, kColAB = 28;

// 24 month columns D..AA; titles in M on the first page and L after it; the
// heading rows reach AB.
PaceSheetStyle roomPace6Style() {
    PaceSheetStyle s{kMonths, 75, 8, 22, 11, 9, 8, 8, true};
    s.titleColumn = kColM;
    s.pageTitleColumn = kColL;
    s.firstHeadingBoldEnd = kColAA;
    s.pageHeadingEnd = kColAB;
    s.companyHeadingEnd = kColAB;
    return s;
}

// Covers the whole calendar month, from day 1 to its last day, so February 2012 ends on the 29th.
MonthWindow wholeMonth(int year, int month) {
    return {core::Date::fromYmd(year, month, 1), core::Date::fromYmd(year, month, core::Date::daysInMonth(year, month))};
}

std::string grossNet(bool net) { return std::string(net ? schema::codes::kNet : schema::codes::kGross); }

}  // namespace

std::optional<RoomPace6Options> readRoomPace6Options(TReports2& form) {
    RoomPace6Options o;
    o.beginMonthText = form.text("ComboBox5");
    auto begin = reportMonth(o.beginMonthText, "Begin Month:");
    if (!begin) return std::nullopt;
    o.beginMonth = *begin;
    readPaceTabSwitches(form, o);
    return o;
}

PaceCalendar twentyFourMonths(int year) {
    PaceCalendar c;
    for (int m = 1; m <= kMonths; ++m) {
        // Pace month m maps to year + (m - 1) / 12 and month (m - 1) % 12 + 1. So m = 13 gives
        // January of year + 1, and m = 24 gives December of year + 1.
        const int y = year + (m - 1) / 12, month = (m - 1) % 12 + 1;
        c.months.push_back(wholeMonth(y, month));
        c.lastYear.push_back(wholeMonth(y - 1, month));
        // Only the first twelve months carry a budget slot, all of the report year. Months 13 to
        // 24 get an empty slot.
        c.budget.push_back(m <= 12 ? BudgetSlot{year, m} : BudgetSlot{});
    }
    return c;
}

bool pastPaceMonth(const RoomPace6Options& o, core::Date today) {
    // Example: report year 2010 with begin month 3. Today 15 April 2010 gives true, while 15 March
    // 2010 gives false because the begin month is still current.
    return today.year() > o.year || (today.year() == o.year && today.month() > o.beginMonth);
}

SnapshotColumns beginMonthColumns(int beginMonth) {
    SnapshotColumns c;
    // Snapshot pace month p lands in report column beginMonth - 1 + p, for p up to 25 -
    // beginMonth, so the last pair always lands in column 24. With begin month 3, p 1 to 22 map to
    // columns 3 to 24.
    for (int p = 1; p <= kMonths + 1 - beginMonth; ++p) c.emplace_back(beginMonth - 1 + p, p);
    return c;
}

std::vector<core::Date> readRoomPace6Hotel(PaceSource& source, const RoomPace6Options& o, core::Date today,
                                           HotelPace& row) {
    const PaceCalendar cal = twentyFourMonths(o.year);
    // Another dialect is listed with zeros, marked as having no stored snapshot.
    if (MyGlobals::DataDialect != kDialectVa1) {
        row.lastYearMark = "Y";
        return cal.monthStarts();
    }
    const RoomsBasis basis = o.net ? RoomsBasis::Net : RoomsBasis::Gross;
    const core::Date paceStart = core::Date::fromYmd(o.year, o.beginMonth, 1);
    const bool past = pastPaceMonth(o, today);

    std::vector<DailyRoom> nights = source.dailyRooms({cal.firstDay(), cal.lastDay()});
    // A past begin month keeps only the actuals before it; the snapshot stands for the rest.
    if (past) std::erase_if(nights, [&](const DailyRoom& n) { return !(n.day < paceStart); });
    countOnBooks(nights, cal.months, {basis, paceStart}, row.onBooks);

    if (o.newBusinessRange())
        countNewBusiness(source.changeLog({o.newFrom, o.newTo}), cal.months, basis, o.pastYear ? kPastYearColumn : 0,
                         row);
    // Only the report year's budget is fetched, matching the calendar, whose slots name no other
    // year.
    countBudget({{o.year, source.budget(o.year)}}, cal.budget, row.budget);

    const SnapshotColumns columns = beginMonthColumns(o.beginMonth);
    bool found = false;
    const auto lastYear =
        source.snapshots({o.beginMonthText, std::to_string(o.year - 1), grossNet(o.net)}, {o.year - 1});
    if (!lastYear.empty()) {
        applySnapshot(lastYear.back(), columns, row.lastYear);
        found = true;
    }
    // Once the begin month is past, this year's snapshot of it overlays on-books from the begin
    // month on. The months before it come from the filtered nights above.
    if (past) {
        const auto thisYear = source.snapshots({o.beginMonthText, std::to_string(o.year), grossNet(o.net)}, {o.year});
        if (!thisYear.empty()) {
            applySnapshot(thisYear.back(), columns, row.onBooks);
            found = true;
        }
    }
    // N when either snapshot was found, Y when neither was.
    row.lastYearMark = found ? "N" : "Y";

    const auto priorNights = source.dailyRooms({cal.lastYearFirstDay(), cal.lastYearLastDay()});
    // Passing beginMonth - 1 limits the actual definites to the months before the begin month
    // (none for January), matching the sheet's "actuals used prior to" note. The next call fills a
    // separate row with all 24 months of actuals.
    countActuals(priorNights, cal.lastYear, o.beginMonth - 1, row.lastYear.definite);
    countActuals(priorNights, cal.lastYear, kMonths, row.lastYearActual);
    row.settle(o.definitesOnly);
    return cal.monthStarts();
}

PaceRun gatherRoomPace6(UnitState& unit, const RoomPace6Options& o,
                        const std::function<void(const std::string&)>& progress, const SendLog& onSend) {
    PaceLoop loop;
    loop.routine = kRoutine;
    loop.shape = {kMonths, kMonths + 1, kMonths + 2};
    loop.readXbase = true;  // the reader leaves another dialect's hotel at zeros
    const core::Date today = core::today();
    // today is taken once before the loop, so every hotel judges the past begin month against the
    // same day.
    loop.read = [&o, today](PaceSource& s, HotelPace& row) { return readRoomPace6Hotel(s, o, today, row); };
    loop.progress = progress;
    loop.onSend = onSend;
    return runPaceLoop(unit, loop);
}

PaceSheet roomPace6Sheet(const RoomPace6Options& o) {
    // Month starts from the options, not from the last hotel read: right also when none is read.
    PaceSheet s{roomPace6Style(),
                sheetTexts({o.net, o.definitesOnly, o.showBudget, false}, twentyFourMonths(o.year).monthStarts())};
    PaceSheetTexts& t = s.texts;
    const std::string year = std::to_string(o.year), lastYear = std::to_string(o.year - 1);
    t.paceMonthLine = "Pace Month-Year:  " + o.beginMonthText + "-" + year;
    // After January, earlier months are actuals, so both notes say so. January opens the window,
    // so only last year gets an as-of note.
    if (o.beginMonth > 1) {
        t.onBooksNote = "(actuals used prior to " + o.beginMonthText + "-" + year + ")";
        t.lastYearNote = "(actuals used prior to " + o.beginMonthText + "-" + lastYear + ")";
    } else {
        t.lastYearNote = "(As Of " + o.beginMonthText + "-" + lastYear + ")";
    }
    t.lastYearActualRows = true;
    t.lastYearText = lastYear;
    t.company = PaceSheetTexts::Company::TotalsWithNewBusiness;
    t.companyBudgetFollowsShowBudget = true;
    t.blankUnsetNewBusinessTotals = true;
    addNewBusiness(t, o.newFrom, o.newTo, false);
    return s;
}

void runRoomPace6(UnitState& unit, const RoomPace6Options& o, wb::Application& app,
                  const std::function<void(const std::string&)>& progress) {
    const PaceRun run = gatherRoomPace6(unit, o, progress);
    ExcelOutput out(app);
    writePaceSheet(out.sheet(), roomPace6Sheet(o), run.hotels, &run.company);
}

// A bad begin month has already been reported to the user, so nothing is gathered.
void RoomPace6(TReports2& form) {
    const auto o = readRoomPace6Options(form);
    if (!o) return;
    runRoomPace6(form.unit(), *o, wb::Application::shared(),
                 [&form](const std::string& code) { form.setProgress(kProgressLabel, code); });
}

}  // namespace reports::pace
