#pragma once
// A report measured for the table of every report's speed: its gathering
// alone, the whole report (gathering, sheet, save) and the plain loop over the
// same statements take turns for a few rounds, and each one's best counts.
//
//   bench::ReportWays ways{"CallStats5", [&] { result = gatherCallStats(...); }, {},
//                          [&] { return plainLoopRows(...); },
//                          [&](wb::Application& app) { writeSheet(ExcelOutput(app), result); }};
//   bench::printTableRow(bench::measure(ways, screen, out));

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/workbook/application.h"
#include "reports/frame/screen.h"
#include "tools/bench-support/report_table.h"

namespace bench {

struct ReportWays {
    std::string name;
    std::function<void()> gathering;                // empty for a report timed only whole
    std::function<void(wb::Application&)> whole;   // gathers and hands over its workbook(s)
    std::function<int64_t()> loop;                  // the plain loop; returns the rows it read
    // Writes the sheet of what `gathering` kept and hands the workbook over:
    // then the whole report is the gathering and this, and `whole` is not run.
    std::function<void(wb::Application&)> finish = {};
};

// Each workbook the whole report hands over is saved into `out` (a tool that
// only posts hands over none); a report that shows an error ends the benchmark.
TableRow measure(const ReportWays& ways, reports::HeadlessScreen& screen, const std::filesystem::path& out);

}  // namespace bench
