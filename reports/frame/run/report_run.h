#pragma once
// Runs a report as a user does, without a window: opens the report form of a
// code on a headless screen, ticks the hotels, sets the options, presses OK and
// hands back what the session showed, the workbooks still in their model.
// Tests and benchmarks of every report family drive their reports with it.
//
//   reports::ReportRequest r;
//   r.code = "3";                                  // TReports code ("1".."32", "5.5")
//   r.hotels = {"BOS01", "ATL01"};                 // empty: every hotel of the list
//   r.options = [](reports::ReportForm& f) {
//       f.comboBox("ComboBox2")->setCurrentText("01");
//       f.spinEdit("RzSpinEditSetup")->setValue(2024);
//   };
//   const reports::ReportRun run = reports::runReport(r);
//   wb::Worksheet& sheet = run.sheet();            // the first workbook's active sheet
//
// The hotel list comes from MyGlobals::DataFolder (or `dataFolder`), as the
// form reads it on the desktop; the routines must be registered beforehand.

#include <functional>
#include <string>
#include <vector>

namespace wb {
class Workbook;
class Worksheet;
}  // namespace wb

namespace reports {

class ReportForm;

enum class ReportFormKind { Reports, Reports2 };  // TReports, TReports2

struct ReportRequest {
    ReportFormKind form = ReportFormKind::Reports;
    std::string code;
    std::vector<std::string> hotels;             // hotel codes to tick; empty: all
    std::function<void(ReportForm&)> options;    // run after the ticks, before OK
    std::string dataFolder;                      // empty: MyGlobals::DataFolder as it is
};

struct ReportRun {
    std::vector<wb::Workbook*> workbooks;  // handed over, in order; held by the shared application
    std::vector<std::string> messages;     // message boxes, in order
    std::vector<std::string> errors;       // errors that ended a step
    std::vector<std::string> errorDetails;  // their details parts (a refused statement), "" when none
    std::vector<std::string> progress;     // "Label67=BOS01", ...
    int beeps = 0;

    // The i-th workbook, or its active sheet; std::out_of_range (with the
    // messages and errors shown) when the run handed over fewer.
    wb::Workbook& workbook(size_t i = 0) const;
    wb::Worksheet& sheet(size_t i = 0) const;
};

// Throws std::invalid_argument for a hotel code the form's list lacks.
ReportRun runReport(const ReportRequest& request);

}  // namespace reports
