/*
 * Carries the benchmark table between processes. printTableRow writes one tab-separated line that
 * starts with a fixed mark, and parseTableRow reads such a line back into a TableRow. printTable
 * then lays the collected rows out as a Markdown table. The print format and the parse must keep
 * the same field order: report name, rows read, the eight wall and processor seconds, and the
 * yardstick name last, so that it may hold spaces. In the table, a time of zero or below prints as
 * a dash, and so does any ratio that uses one.
 */
#include "tools/bench-support/report_table.h"

#include <cstdlib>
#include <sstream>

namespace bench {

namespace {

constexpr std::string_view kMark = "table-row\t";

// A dash when either side is zero or below, so a report timed only whole shows no gathering ratio
// instead of 0 or infinity; e.g. a = 1.5 and b = 0.5 give "3.00x".
std::string ratio(double a, double b) {
    if (a <= 0 || b <= 0) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2fx", a / b);
    return buf;
}

std::string seconds(double s) {
    if (s <= 0) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", s);
    return buf;
}

}  // namespace

void printTableRow(const TableRow& r) {
    // Flushed at once because stdout into a pipe is block-buffered; the reading process then gets
    // each row as soon as it is timed.
    std::printf("%s%s\t%lld\t%.6f\t%.6f\t%.6f\t%.6f\t%.6f\t%.6f\t%.6f\t%.6f\t%s\n", kMark.data(), r.report.c_str(),
                static_cast<long long>(r.rowsRead), r.gathering.wall, r.gathering.cpu, r.loop.wall, r.loop.cpu,
                r.whole.wall, r.whole.cpu, r.wholeYardstick.wall, r.wholeYardstick.cpu, r.yardstick.c_str());
    std::fflush(stdout);
}

std::optional<TableRow> parseTableRow(std::string_view line) {
    // A line without the mark is ordinary output of the benchmark and gives no row, so a reader
    // may pass every line of the output through here.
    if (line.substr(0, kMark.size()) != kMark) return std::nullopt;
    std::istringstream in{std::string(line.substr(kMark.size()))};
    TableRow r;
    long long rows = 0;
    // The report name ends at the first tab, so it may hold spaces but not tabs.
    if (!std::getline(in, r.report, '\t')) return std::nullopt;
    in >> rows >> r.gathering.wall >> r.gathering.cpu >> r.loop.wall >> r.loop.cpu >> r.whole.wall >> r.whole.cpu >>
        r.wholeYardstick.wall >> r.wholeYardstick.cpu;
    // A missing or unreadable number fails the whole line, so no partly filled row is returned.
    if (!in) return std::nullopt;
    in >> std::ws;
    // After the whitespace before it, the rest of the line is the yardstick name, spaces included.
    std::getline(in, r.yardstick);
    r.rowsRead = rows;
    return r;
}

void printTable(const std::vector<TableRow>& rows, std::FILE* out) {
    std::fprintf(out, "| Report | Rows read | Gathering s | Plain loop s | Gathering / loop | Whole report s | "
                      "Whole / yardstick | Yardstick | Processor time: gathering / loop, whole / yardstick |\n");
    std::fprintf(out, "| --- | ---: | ---: | ---: | ---: | ---: | ---: | --- | ---: |\n");
    for (const TableRow& r : rows)
        std::fprintf(out, "| %s | %lld | %s | %s | %s | %s | %s | %s | %s, %s |\n", r.report.c_str(),
                     static_cast<long long>(r.rowsRead), seconds(r.gathering.wall).c_str(), seconds(r.loop.wall).c_str(),
                     ratio(r.gathering.wall, r.loop.wall).c_str(), seconds(r.whole.wall).c_str(),
                     ratio(r.whole.wall, r.wholeYardstick.wall).c_str(), r.yardstick.c_str(),
                     ratio(r.gathering.cpu, r.loop.cpu).c_str(), ratio(r.whole.cpu, r.wholeYardstick.cpu).c_str());
}

}  // namespace bench
