/*
 * Drives a report form without a window. runReport installs a HeadlessScreen whose user callback
 * ticks the requested hotels, applies the caller's options and presses OK. It then opens the form
 * for the code, so the whole session runs inside OpenReportForm or OpenReport2Form. Afterwards it
 * copies what the headless screen recorded into a ReportRun: workbooks, messages, errors, beeps
 * and progress events. DataFolderScope and ScreenOverride put back the global data folder and
 * screen, even when runReport throws.
 */
#include "reports/frame/run/report_run.h"

#include <stdexcept>

#include "platform/workbook/workbook.h"
#include "reports/frame/hotel_grid.h"
#include "reports/frame/openers.h"
#include "reports/frame/report_form.h"
#include "reports/frame/screen.h"
#include "session/my_globals.h"

namespace reports {

namespace {

void tick(ReportForm& form, const std::vector<std::string>& hotels) {
    HotelGrid& grid = form.hotelGrid();
    // No codes means every row is ticked.
    if (hotels.empty()) {
        form.checkAll();
        return;
    }
    // The grid is cleared first so only listed hotels stay ticked. A code matching several rows
    // ticks each of them. A code matching none throws, and rows ticked before it stay ticked.
    // Example: {"ATL01"} on a grid of BOS01, ATL01 ticks row 1 only.
    form.uncheckAll();
    for (const std::string& code : hotels) {
        bool found = false;
        for (int row = 0; row < grid.hotelCount(); ++row)
            if (grid.locCode(row) == code) {
                grid.setTicked(row, true);
                found = true;
            }
        if (!found) throw std::invalid_argument("Hotel " + code + " is not in the hotel list of the form");
    }
}

// Puts back the data folder the caller had.
class DataFolderScope {
public:
    explicit DataFolderScope(const std::string& folder) : previous_(MyGlobals::DataFolder) {
        // An empty folder leaves the current global in place, but the destructor still restores
        // it.
        if (!folder.empty()) MyGlobals::DataFolder = folder;
    }
    ~DataFolderScope() { MyGlobals::DataFolder = previous_; }
    DataFolderScope(const DataFolderScope&) = delete;
    DataFolderScope& operator=(const DataFolderScope&) = delete;

private:
    std::string previous_;
};

std::string shown(const ReportRun& run) {
    std::string out;
    // Messages come first, then errors, joined by "; ". For example, message "Done" plus error
    // "Bad" gives "Done; Bad".
    for (const auto* list : {&run.messages, &run.errors})
        for (const std::string& text : *list) out += (out.empty() ? "" : "; ") + text;
    return out.empty() ? "nothing shown" : out;
}

}  // namespace

wb::Workbook& ReportRun::workbook(size_t i) const {
    if (i >= workbooks.size())
        throw std::out_of_range("The run handed over " + std::to_string(workbooks.size()) + " workbook(s), not " +
                                std::to_string(i + 1) + " (" + shown(*this) + ")");
    return *workbooks[i];
}

wb::Worksheet& ReportRun::sheet(size_t i) const { return workbook(i).activeSheet(); }

ReportRun runReport(const ReportRequest& request) {
    DataFolderScope folder(request.dataFolder);
    HeadlessScreen headless;
    std::exception_ptr userFailure;
    // A failure in tick or options is captured here instead of escaping through the form's
    // session. Returning without pressing OK ends the session.
    headless.user = [&](ReportForm& form) {
        try {
            tick(form, request.hotels);
            if (request.options) request.options(form);
        } catch (...) {
            userFailure = std::current_exception();
            return;  // the session ends as if the window were closed
        }
        form.pressOk();
    };
    {
        ScreenOverride use(headless);
        if (request.form == ReportFormKind::Reports)
            OpenReportForm(request.code);
        else
            OpenReport2Form(request.code);
    }
    // The run is rethrown only after the form has closed and the data folder is still scoped. A
    // bad hotel code reaches the caller as std::invalid_argument.
    if (userFailure) std::rethrow_exception(userFailure);
    ReportRun run;
    run.workbooks = headless.workbooks;
    run.messages = headless.messages();
    run.errors = headless.errors();
    run.errorDetails = headless.errorDetails();
    run.beeps = headless.beeps();
    // Only Progress events become run.progress, kept in the order shown.
    for (const auto& e : headless.events)
        if (e.kind == HeadlessScreen::Event::Progress) run.progress.push_back(e.text);
    return run;
}

}  // namespace reports
