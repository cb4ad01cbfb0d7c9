/*
 * Runs the three call statistics reports. Each entry point reads options from the form and stops
 * with a beep and message unless both dates are set. gatherCallStats then connects to every
 * selected hotel, reads its goals and calls from SQL or xBase tables, and feeds them to a
 * CallStatsGatherer whose rules decide the report. All hotels are gathered before a workbook is
 * made and written by that report's sheet writer. registerCallStatsRoutines makes the entry points
 * reachable by name.
 */
#include "reports/calls/call_stats_report.h"

#include <stdexcept>

#include "reports/calls/call_stats_sheet.h"
#include "reports/calls/goals_only_sheet.h"
#include "reports/calls/read_hotel_calls.h"
#include "reports/frame/call_codes.h"
#include "reports/frame/connect/hotel_connection.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/reading/hotel_reads.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/routines.h"
#include "reports/frame/screen.h"

namespace reports::calls {

namespace {

// The form label that shows the hotel code being read.
constexpr const char* kProgressLabel = "Label114";
constexpr const char* kChooseDates = "Please Choose Dates for Report!";

std::string hotelLabel(const HotelStep& h) { return "hotel " + h.code + " (" + h.name + ")"; }

// The goal tag is rebuilt when asked for, and made when the index lacks it.
void prepareGoalIndex(const std::string& folder, const HotelStep& hotel, bool rebuild) {
    // Nothing is done when no rebuild is asked for and the tag is already there.
    if (!rebuild && hasGoalTag(folder)) return;
    IndexRebuild r = rebuildGoalIndex(folder);
    // A message appears only when there is a reason: "stays as it was" if the rebuild was not
    // done, "is rebuilt" if it was.
    if (!r.done && !r.reason.empty())
        screen().message("The call goal index of " + hotelLabel(hotel) + " was not rebuilt and stays as it was: " +
                         r.reason);
    else if (!r.reason.empty())
        screen().message("The call goal index of " + hotelLabel(hotel) + " is rebuilt: " + r.reason);
}

HotelCallFacts readHotel(UnitState& unit, SqlCallQueries& queries, const HotelStep& hotel,
                         const CallStatsOptions& o, bool rebuildIndex) {
    HotelCallFacts facts;
    readingHotel(hotel, "the sales calls", [&] {
        // SQL hotels are read through the shared queries; only xBase hotels touch the goal index.
        if (hotel.sqlPath) {
            facts = readSqlHotel(queries, unit.SqlPrefix, o.range());
            return;
        }
        // The index is prepared before the xBase read that relies on it.
        prepareGoalIndex(unit.HotelDataPath, hotel, rebuildIndex);
        facts = readXbaseHotel(unit.HotelDataPath, o.range());
    });
    return facts;
}

// The dispatcher checks the dates of code "1"; CallStats3 has no dispatcher.
bool datesGiven(const CallStatsOptions& o) {
    // No exception here: the user gets a beep and a message, and the report does not run.
    if (o.hasDates()) return true;
    screen().beep();
    screen().message(kChooseDates);
    return false;
}

Progress labelProgress(TReports& form) {
    return [&form](const std::string& code) { form.setProgress(kProgressLabel, code); };
}

}  // namespace

CallStatsResult gatherCallStats(UnitState& unit, const CallStatsOptions& o, const GatherRules& rules,
                                const std::string& routine, const Progress& progress) {
    // Callers without a form get an exception instead of a message.
    if (!o.hasDates()) throw std::invalid_argument("The sales call statistics need a beginning and an ending date.");
    Hourglass busy;
    // The lambda holds unit and o by reference; the gatherer lives only inside this call.
    CallStatsGatherer gatherer(rules, PeriodMeasures::of(o.from, o.to), [&](const std::string& code) {
        return Check_CallCode(unit, o.allCallTypes, code);
    });
    HotelSession session;
    SqlCallQueries queries;
    for (const std::string& code : unit.SelectedLocCodes) {
        if (progress) progress(code);
        // The queries are handed over so the connection can prepare them for this hotel.
        const HotelStep hotel = ConnectToHotel(unit, session, routine, code, queries.all());
        const HotelIdentity identity{hotel.code, hotel.name, hotel.region};
        // Hotels that are not processed add nothing, except an xBase placeholder when the rules
        // allow it.
        if (!hotel.process) {
            // An xBase hotel without its call table.
            if (hotel.xbasePath && rules.placeholders) gatherer.addPlaceholder(identity);
            continue;
        }
        // The xBase-only rules force a rebuild whatever the box says.
        const bool rebuildIndex = o.rebuildGoalIndex || rules.alwaysRebuildGoalIndex;
        gatherer.addHotel(identity, readHotel(unit, queries, hotel, o, rebuildIndex));
    }
    return gatherer.finish();
}

void runCallStats5(UnitState& unit, const CallStatsOptions& o, wb::Application& app, const Progress& progress) {
    // Only this report's writer gets the whole result, person totals included; the others get the
    // rows.
    const CallStatsResult result = gatherCallStats(unit, o, kAllCalls, "CallStats5", progress);
    ExcelOutput out(app);
    writeCallStatsSheet(out.sheet(), result, o, unit);
}

void runCallStats4(UnitState& unit, const CallStatsOptions& o, wb::Application& app, const Progress& progress) {
    const CallStatsResult result = gatherCallStats(unit, o, kGoalsOnly, "CallStats4", progress);
    ExcelOutput out(app);
    writeGoalsOnlySheet(out.sheet(), result.rows, o, unit);
}

void runCallStats3(UnitState& unit, const CallStatsOptions& o, wb::Application& app) {
    // Runs without progress, so no label is updated.
    const CallStatsResult result = gatherCallStats(unit, o, kXbaseGoalsOnly, "CallStats3");
    ExcelOutput out(app);
    writeXbaseGoalsSheet(out.sheet(), result.rows, o, unit);
}

void CallStats5(TReports& form) {
    const CallStatsOptions o = readCallStatsOptions(form);
    if (datesGiven(o)) runCallStats5(form.unit(), o, wb::Application::shared(), labelProgress(form));
}

void CallStats4(TReports& form) {
    const CallStatsOptions o = readCallStatsOptions(form);
    if (datesGiven(o)) runCallStats4(form.unit(), o, wb::Application::shared(), labelProgress(form));
}

void CallStats3(TReports& form) {
    const CallStatsOptions o = readCallStatsOptions(form);
    if (datesGiven(o)) runCallStats3(form.unit(), o, wb::Application::shared());
}

}  // namespace reports::calls

namespace reports {

void registerCallStatsRoutines() {
    // The names match the routine names passed to ConnectToHotel.
    registerReportsRoutine("CallStats5", [](TReports& f) { calls::CallStats5(f); });
    registerReportsRoutine("CallStats4", [](TReports& f) { calls::CallStats4(f); });
    registerReportsRoutine("CallStats3", [](TReports& f) { calls::CallStats3(f); });
}

}  // namespace reports
