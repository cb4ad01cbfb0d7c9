/*
 * Runs the two 18-month rooms pace reports from one body of code. A profile picks each report's
 * control names, progress label, sheet style and company block. The options read from the form
 * feed a hotel loop. Its reader counts one hotel's accounting months (on-books, new business,
 * budget and last year), and the gathered run is then laid out on an Excel sheet.
 * readRoomPaceOptions must succeed before anything is gathered, because a bad month stops the
 * report there.
 */
#include "reports/pace/room_pace.h"

#include <set>

#include "platform/core/clock.h"
#include "platform/core/text.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/schema/codes.h"
#include "reports/frame/screen.h"
#include "reports/pace/pace_counting.h"
#include "reports/pace/pace_sheet.h"
#include "reports/pace/pace_tab.h"

namespace reports::pace {

namespace {

// What differs between the two reports' tabs and sheets.
struct RoomPaceProfile {
    const char* routine;
    const char* month;
    const char* year;
    const char* net;
    const char* definitesOnly;
    const char* showBudget;
    const char* progress;
    const char* newFrom;  // nullptr: no new business
    const char* newTo;
    PaceSheetStyle style;
    PaceSheetTexts::Company company;
};

// Both profiles are function-local statics built once. Any kind other than RoomPace gets the
// new-business profile.
const RoomPaceProfile& profile(RoomPaceKind kind) {
    static const RoomPaceProfile roomPace{
        "RoomPace", "ComboBox2", "RzSpinEditSetup", "RzRadioButton4", "RzCheckBox9", "RzCheckBox1", "Label67",
        nullptr, nullptr, {18, 83, 7, 22, 9, 7, 6, 7, true}, PaceSheetTexts::Company::None};
    static const RoomPaceProfile withNewBusiness{
        "RoomPace2", "ComboBox4", "RzSpinEdit3", "RzRadioButton14", "RzCheckBox11", "RzCheckBox10", "Label72",
        "RzDateTimeEdit15", "RzDateTimeEdit16", {18, 75, 7, 22, 9, 7, 7, 7, true}, PaceSheetTexts::Company::Totals};
    return kind == RoomPaceKind::RoomPace ? roomPace : withNewBusiness;
}

}  // namespace

std::optional<RoomPaceOptions> readRoomPaceOptions(TReports& form, RoomPaceKind kind) {
    const RoomPaceProfile& p = profile(kind);
    RoomPaceOptions o;
    o.monthText = form.text(p.month);
    auto month = reportMonth(o.monthText, "Month:");
    if (!month) return std::nullopt;
    o.startPeriod = *month;
    o.year = form.value(p.year);
    o.net = form.isTicked(p.net);
    o.definitesOnly = form.isTicked(p.definitesOnly);
    o.showBudget = form.isTicked(p.showBudget);
    o.sortByName = form.isTicked("CheckBox8");
    // Only the new-business profile names date boxes. For RoomPace the dates stay null, so
    // newBusinessRange() is false and no change log is read.
    if (p.newFrom) {
        o.newFrom = form.date(p.newFrom);
        o.newTo = form.date(p.newTo);
    }
    return o;
}

std::vector<core::Date> readAccountingHotel(PaceSource& source, const RoomPaceOptions& o, HotelPace& row) {
    const RoomsBasis basis = o.net ? RoomsBasis::Net : RoomsBasis::Gross;
    const PaceCalendar cal = accountingMonths(source.accountingCalendar(), o.startPeriod, o.year);

    // A null first day means the calendar could not place the start period, so on-books counting
    // is skipped and row.onBooks is left as it is.
    if (!cal.firstDay().isNull())
        countOnBooks(source.dailyRooms({cal.firstDay(), cal.lastDay()}), cal.months, {basis, {}}, row.onBooks);

    if (o.newBusinessRange())
        countNewBusiness(source.changeLog({o.newFrom, o.newTo}), cal.months, basis, 0, row);

    // Budget rows are fetched once per distinct year that the budget slots name, since an 18-month
    // window can cross into later budget years.
    std::map<int, std::vector<BudgetRow>> budget;
    std::set<int> years;
    for (const BudgetSlot& b : cal.budget) years.insert(b.year);
    for (int y : years) budget[y] = source.budget(y);
    countBudget(budget, cal.budget, row.budget);

    // The snapshot key is the month text as typed, the prior year and the gross or net code. Of
    // what comes back for years o.year - 1 and o.year, the last entry is applied.
    const SnapshotKey key{o.monthText, std::to_string(o.year - 1),
                          std::string(o.net ? schema::codes::kNet : schema::codes::kGross)};
    const auto snapshots = source.snapshots(key, {o.year - 1, o.year});
    if (!snapshots.empty()) {
        applySnapshot(snapshots.back(), sameColumns(cal.count()), row.lastYear);
        // N means last year came from a stored snapshot. Y means it is rebuilt from daily rooms,
        // as of the start of the first last-year month.
        row.lastYearMark = "N";
    } else {
        row.lastYearMark = "Y";
        const core::Date asOf = cal.lastYear.front().start;
        // Without a dated first or last last-year month there is no range to read, so last year
        // stays uncounted.
        if (!asOf.isNull() && !cal.lastYearLastDay().isNull()) {
            AsOfRules rules;
            rules.basis = basis;
            rules.asOf = asOf;
            rules.today = core::today();
            countAsOf(source.dailyRooms({cal.lastYearFirstDay(), cal.lastYearLastDay()}), cal.lastYear,
                      source.groups(), rules, row.lastYear);
        }
    }
    row.settle(o.definitesOnly);
    return cal.monthStarts();
}

PaceSheet roomPaceSheet(const RoomPaceOptions& o, RoomPaceKind kind, const PaceRun& run) {
    const RoomPaceProfile& p = profile(kind);
    // The fourth sheet option is the sort switch. The month headings are the run's month starts.
    PaceSheet s{p.style, sheetTexts({o.net, o.definitesOnly, o.showBudget, o.sortByName}, run.monthStarts)};
    s.texts.company = p.company;
    if (kind == RoomPaceKind::WithNewBusiness) addNewBusiness(s.texts, o.newFrom, o.newTo, false);
    return s;
}

PaceRun gatherRoomPace(UnitState& unit, const RoomPaceOptions& o, RoomPaceKind kind,
                       const std::function<void(const std::string&)>& progress, const SendLog& onSend) {
    PaceLoop loop;
    loop.routine = profile(kind).routine;
    loop.shape = PaceShape::accounting18();
    loop.readXbase = true;  // RoomPace2 sends SQL to every hotel, so only RoomPace has xBase hotels
    // The reader captures the options by reference, so o must outlive runPaceLoop. It does, as the
    // caller's argument.
    loop.read = [&o](PaceSource& s, HotelPace& row) { return readAccountingHotel(s, o, row); };
    loop.progress = progress;
    loop.onSend = onSend;
    return runPaceLoop(unit, loop);
}

void runRoomPace(UnitState& unit, const RoomPaceOptions& o, RoomPaceKind kind, wb::Application& app,
                 const std::function<void(const std::string&)>& progress) {
    const PaceRun run = gatherRoomPace(unit, o, kind, progress);
    ExcelOutput out(app);
    writePaceSheet(out.sheet(), roomPaceSheet(o, kind, run), run.hotels, &run.company);
}

namespace {

void runOnForm(TReports& form, RoomPaceKind kind) {
    const auto o = readRoomPaceOptions(form, kind);
    if (!o) return;
    const char* label = profile(kind).progress;
    // The callback puts each code it receives into the profile's progress label while the loop
    // runs.
    runRoomPace(form.unit(), *o, kind, wb::Application::shared(),
                [&form, label](const std::string& code) { form.setProgress(label, code); });
}

}  // namespace

// Form entry points. RoomPace2 runs the new-business kind.
void RoomPace(TReports& form) { runOnForm(form, RoomPaceKind::RoomPace); }
void RoomPace2(TReports& form) { runOnForm(form, RoomPaceKind::WithNewBusiness); }

}  // namespace reports::pace
