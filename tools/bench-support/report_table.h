#pragma once
// The table of every report's speed. A benchmark run with --table prints one
// line per report it times (printTableRow); all_reports_bench reads them back
// from each benchmark it runs and prints them as one table.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/bench-support/timing.h"

namespace bench {

struct TableRow {
    std::string report;
    int64_t rowsRead = 0;     // rows the plain loop read
    Lap gathering, loop;      // best of the rounds; no gathering (0) for a report timed only whole
    Lap whole, wholeYardstick;  // the whole report (gathering, sheet, save) and what it is measured against
    std::string yardstick = "loop";  // what the whole report is measured against
};

void printTableRow(const TableRow& row);
std::optional<TableRow> parseTableRow(std::string_view line);
void printTable(const std::vector<TableRow>& rows, std::FILE* out);

}  // namespace bench
