/*
 * Builds the twelve-month pace report with new business: the form's options are read, each hotel's
 * pace is gathered through the shared pace loop, and the result is written to a workbook sheet.
 * runOnForm stops if the options can't be read; otherwise runTwelveMonthPace gathers and then
 * writes. gatherTwelveMonthPace gives runPaceLoop readTwelveMonthHotel as its per-hotel reader.
 * RoomPace3 and RoomPace5 differ only in whether last year's actual rows are counted and which
 * routine name the loop carries.
 */
#include "reports/pace/twelve_month_pace.h"

#include "reports/frame/excel/excel_output.h"
#include "reports/frame/schema/codes.h"
#include "reports/pace/pace_sheet.h"
#include "reports/pace/pace_tab.h"

namespace reports::pace {

namespace {

// The form label that the progress callback writes each reported code into.
constexpr const char* kProgressLabel = "Label60";

}  // namespace

PaceSheet twelveMonthSheet(const TwelveMonthOptions& o) {
    PaceSheet s{kTwelveMonthStyle,
                sheetTexts({o.net, o.definitesOnly, o.showBudget, o.sortByName}, calendarMonths(o.year).monthStarts())};
    PaceSheetTexts& t = s.texts;
    const std::string year = std::to_string(o.year), lastYear = std::to_string(o.year - 1);
    // A begin month after January means earlier nights use actuals, so both notes say so. With
    // begin text "04" they read "prior to 04-" followed by the report year and the year before.
    // Otherwise onBooksNote keeps what sheetTexts gave it.
    if (o.beginMonth > 1) {
        t.onBooksNote = "(actuals used prior to " + o.beginMonthText + "-" + year + ")";
        t.lastYearNote = "(actuals used prior to " + o.beginMonthText + "-" + lastYear + ")";
    } else {
        t.lastYearNote = "(As Of " + o.paceMonthText + "-" + std::to_string(o.paceYear - 1) + ")";
    }
    t.lastYearActualRows = o.lastYearActuals;
    t.lastYearText = lastYear;
    t.company = PaceSheetTexts::Company::TotalsWithNewBusiness;
    addNewBusiness(t, o.newFrom, o.newTo, true);
    return s;
}

std::optional<TwelveMonthOptions> readTwelveMonthOptions(TReports& form, bool lastYearActuals) {
    TwelveMonthOptions o;
    o.beginMonthText = form.text("ComboBox5");
    o.paceMonthText = form.text("ComboBox6");
    // The begin box is checked first, so a bad pace month is only looked at once the begin month
    // is valid.
    auto begin = reportMonth(o.beginMonthText, "Begin Month:");
    if (!begin) return std::nullopt;
    auto pace = reportMonth(o.paceMonthText, "Pace Month:");
    if (!pace) return std::nullopt;
    o.beginMonth = *begin;
    o.paceMonth = *pace;
    readTwelveMonthTab(form, o);
    o.paceYear = form.value("RzSpinEdit6");
    o.lastYearActuals = lastYearActuals;
    return o;
}

SnapshotColumns twelveMonthSnapshotColumns(const TwelveMonthOptions& o) {
    SnapshotColumns c;
    // With pace month 4 the pairs are (4,1) through (12,9), nine in all; pace month 1 gives twelve
    // and pace month 12 gives one. In the other case pace month 4 gives (1,10) through (12,21).
    const bool samePeriod = o.beginMonthText == o.paceMonthText && o.year == o.paceYear;
    if (samePeriod) {
        for (int k = 1; k <= 13 - o.paceMonth; ++k) c.emplace_back(o.paceMonth - 1 + k, k);
    } else {
        for (int k = 1; k <= 12; ++k) c.emplace_back(k, 13 - o.paceMonth + k);
    }
    return c;
}

std::vector<core::Date> readTwelveMonthHotel(PaceSource& source, const TwelveMonthOptions& o, HotelPace& row) {
    // Tables are opened before any count reads them.
    source.openTables();
    const RoomsBasis basis = o.net ? RoomsBasis::Net : RoomsBasis::Gross;
    const PaceCalendar cal = calendarMonths(o.year);
    countOnBooks(source.dailyRooms({cal.firstDay(), cal.lastDay()}), cal.months,
                 {basis, core::Date::fromYmd(o.year, o.beginMonth, 1)}, row.onBooks);
    if (o.newBusinessRange())
        countNewBusiness(source.changeLog({o.newFrom, o.newTo}), cal.months, basis, o.pastYear ? 13 : 0, row);
    countBudget({{o.year, source.budget(o.year)}}, cal.budget, row.budget);

    // The snapshot key is the pace month of the year before the pace year, in the net or gross
    // basis.
    const SnapshotKey key{o.paceMonthText, std::to_string(o.paceYear - 1),
                          std::string(o.net ? schema::codes::kNet : schema::codes::kGross)};
    const auto snapshots = source.snapshots(key, {o.paceYear - 1});
    // When several snapshots come back, the last one is applied.
    if (!snapshots.empty()) applySnapshot(snapshots.back(), twelveMonthSnapshotColumns(o), row.lastYear);
    // "Y" marks a hotel with no snapshot, the same mark the loop uses for a hotel it didn't read.
    row.lastYearMark = snapshots.empty() ? "Y" : "N";

    const auto lastYear = source.dailyRooms({cal.lastYearFirstDay(), cal.lastYearLastDay()});
    // Months before the begin month take last year's actuals; with begin month 1 that is zero
    // months.
    countActuals(lastYear, cal.lastYear, o.beginMonth - 1, row.lastYear.definite);
    if (o.lastYearActuals) countActuals(lastYear, cal.lastYear, cal.count(), row.lastYearActual);
    // Settling comes after every count has filled the row.
    row.settle(o.definitesOnly);
    return cal.monthStarts();
}

PaceRun gatherTwelveMonthPace(UnitState& unit, const TwelveMonthOptions& o,
                              const std::function<void(const std::string&)>& progress, const SendLog& onSend) {
    PaceLoop loop;
    loop.routine = o.lastYearActuals ? "RoomPace5" : "RoomPace3";
    loop.shape = PaceShape::calendar12();
    loop.readXbase = true;
    loop.unreadMark = "Y";
    // o is captured by reference and must stay alive while runPaceLoop uses this reader.
    loop.read = [&o](PaceSource& s, HotelPace& row) { return readTwelveMonthHotel(s, o, row); };
    loop.progress = progress;
    loop.onSend = onSend;
    return runPaceLoop(unit, loop);
}

void runTwelveMonthPace(UnitState& unit, const TwelveMonthOptions& o, wb::Application& app,
                        const std::function<void(const std::string&)>& progress) {
    const PaceRun run = gatherTwelveMonthPace(unit, o, progress);
    ExcelOutput out(app);
    // The company totals are passed with the hotels so the sheet can write them.
    writePaceSheet(out.sheet(), twelveMonthSheet(o), run.hotels, &run.company);
}

namespace {

void runOnForm(TReports& form, bool lastYearActuals) {
    const auto o = readTwelveMonthOptions(form, lastYearActuals);
    if (!o) return;
    runTwelveMonthPace(form.unit(), *o, wb::Application::shared(),
                       [&form](const std::string& code) { form.setProgress(kProgressLabel, code); });
}

}  // namespace

void RoomPace3(TReports& form) { runOnForm(form, false); }
void RoomPace5(TReports& form) { runOnForm(form, true); }

}  // namespace reports::pace
