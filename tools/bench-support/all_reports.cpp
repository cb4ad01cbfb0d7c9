// Every report's benchmark on one benchmark set, and one table of them all:
// report, rows read, gathering and plain loop time with their ratio, the whole
// report (gathering, sheet, save) against its yardstick. Each benchmark runs
// its ways in turn for three rounds and each way's best time counts.
//
//   all_reports_bench [folder] [--hotels N] [--rows N]
//
// The set (default: under the system's temporary folder) is generated on the
// first run and kept: N hotels with N calls, room nights and tracking rows
// each, every hotel an SQL database (so each plain loop reads what its report
// reads), dated up to 30 June 2024 as every benchmark's own data. The
// workbooks land in the set's "out" folder. The allotment variance report
// reads xBase folders only; groups_bench measures it on its own folder.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/bench-support/arguments.h"
#include "tools/bench-support/bench_data.h"
#include "tools/bench-support/report_table.h"
#include "tools/bench-support/timing.h"
#include "tools/sample-data/sample_set.h"

namespace {

namespace fs = std::filesystem;

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

fs::path ownFolder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : self.parent_path();
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder = fs::temp_directory_path() / "all-reports-bench";
    int hotels = 50, rows = 50'000;
    bench::Arguments args("all_reports_bench");
    args.option("--hotels", hotels).option("--rows", rows).folder(folder);
    args.parse(argc, argv);
    const fs::path set = folder / ("set-" + std::to_string(hotels) + "x" + std::to_string(rows));
    {
        sample::SetOptions o;
        o.seed = 23;
        o.hotels = hotels;
        o.scale = sample::Scale::fromRows(rows);
        o.scale.accounts = 400;
        o.today = core::Date::fromYmd(2024, 6, 30);
        o.forms = sample::FormsMode::Sql;
        bench::prepareDataSet(set, o, std::to_string(hotels) + " hotels with " + std::to_string(rows) + " rows per table");
    }
    const char* benchmarks[] = {"calls_bench", "flash_bench",  "wow_bench",     "pace_bench",
                                "annual_bench", "accounts_bench", "tracking_bench", "groups_bench"};
    const std::string loadBefore = loadAverage();
    const bench::Stopwatch clock;
    std::vector<bench::TableRow> table;
    for (const char* name : benchmarks) {
        std::string command = (ownFolder() / name).string() + " --set '" + set.string() + "' --table";
        if (std::string(name) == "groups_bench") command += " --nights " + std::to_string(rows);
        std::fprintf(stderr, "== %s\n", command.c_str());
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) {
            std::fprintf(stderr, "all_reports_bench: cannot run %s\n", name);
            return 2;
        }
        char line[4096];
        while (std::fgets(line, sizeof line, pipe)) {
            std::string text(line);
            if (!text.empty() && text.back() == '\n') text.pop_back();
            if (auto row = bench::parseTableRow(text)) table.push_back(*row);
            else std::fprintf(stderr, "%s\n", text.c_str());
        }
        if (const int status = pclose(pipe); status != 0) {
            std::fprintf(stderr, "all_reports_bench: %s failed (status %d)\n", name, status);
            return 2;
        }
    }
    const bench::Lap took = clock.lap();
    std::printf("%d hotels, %d rows per table (%s); best of %d rounds, the ways taking turns\n\n", hotels, rows,
                set.string().c_str(), bench::kRounds);
    bench::printTable(table, stdout);
    std::printf("\nran %.1f min; load average before %s, after %s\n", took.wall / 60, loadBefore.c_str(),
                loadAverage().c_str());
    return 0;
}
