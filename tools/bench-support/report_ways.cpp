/*
 * Times one report in kRounds rounds. Each round runs the gathering alone, if there is one, and
 * then the whole report inside a fresh workbook application. It saves every workbook the screen
 * collected and ends the benchmark on any error the screen shows. Outside that application it then
 * times the plain loop. Best keeps the lowest wall and processor time of each way. The loop's best
 * fills both the loop column and the whole report's yardstick.
 */
#include "tools/bench-support/report_ways.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace bench {

namespace {

[[noreturn]] void fail(const std::string& report, const std::string& message) {
    std::cerr << report << ": " << message << "\n";
    std::exit(2);
}

}  // namespace

TableRow measure(const ReportWays& ways, reports::HeadlessScreen& screen, const std::filesystem::path& out) {
    Best gathering, whole, loop;
    int64_t rows = 0;
    for (int round = 0; round < kRounds; ++round) {
        {
            // A fresh application each time: the workbooks of a round are let go after it.
            wb::Application app;
            const Stopwatch clock;
            Lap gathered;
            if (ways.gathering) {
                ways.gathering();
                gathered = clock.lap();
                gathering.keep(gathered);
            }
            const Stopwatch finishing;
            // With a finish step, `whole` is never run; the data just gathered is written out
            // instead of being gathered a second time.
            if (ways.finish) ways.finish(app);
            else ways.whole(app);
            for (size_t i = 0; i < screen.workbooks.size(); ++i)
                screen.workbooks[i]->saveAs(out / (ways.name + "-" + std::to_string(i + 1) + ".xlsx"));
            // E.g. gathering 2.0 s and finishing 0.5 s count as a whole of 2.5 s; without finish
            // only the finishing stopwatch counts, because `whole` gathers inside it. Saving the
            // workbooks falls within this lap either way.
            whole.keep(ways.finish ? gathered + finishing.lap() : finishing.lap());
            for (const auto& e : screen.events)
                if (e.kind == reports::HeadlessScreen::Event::Error) fail(ways.name, e.text);
            // Cleared so the next round starts with no workbooks or events; otherwise they would
            // be saved and checked again.
            screen.clear();
        }
        const Stopwatch clock;
        rows = ways.loop();
        loop.keep(clock.lap());
    }
    // rows is the count of the last round's loop.
    TableRow row{ways.name, rows, ways.gathering ? gathering.lap() : Lap{}, loop.lap(), whole.lap(), loop.lap()};
    std::fprintf(stderr, "%-40s gathering %.3f s, whole %.3f s, loop %.3f s\n", ways.name.c_str(), row.gathering.wall,
                 row.whole.wall, row.loop.wall);
    return row;
}

}  // namespace bench
