/*
 * Runs the hotel loop of a pace report. For each selected code it connects, builds a row, and
 * picks an SQL or xBase source from the connection step's flags. The report's read callback fills
 * the row, and the row is added to the company sums before being moved into the hotel list. A
 * hotel with no source still gets a row and is counted. Company rates are settled once, after
 * every hotel.
 */
#include "reports/pace/pace_run.h"

#include <stdexcept>

#include "reports/frame/connect/hotel_connection.h"
#include "reports/frame/reading/hotel_reads.h"
#include "reports/frame/screen.h"

namespace reports::pace {

PaceRun runPaceLoop(UnitState& unit, const PaceLoop& loop) {
    Hourglass busy;
    PaceRun run(loop.shape);
    HotelSession session;
    PaceQueries queries;
    for (const std::string& code : unit.SelectedLocCodes) {
        if (loop.progress) loop.progress(code);
        const HotelStep step = ConnectToHotel(unit, session, loop.routine, code, queries.all());
        if (step.code.empty()) continue;  // not in the hotel list: the step told the user
        HotelPace row(loop.shape, {step.code, step.name, step.region, step.sortOrder});
        const SourceHotel hotel{step.code, unit.MultiProperty};
        std::unique_ptr<PaceSource> source;
        // The callback captures this hotel's step by reference, so it is replaced for each hotel;
        // with no onSend it is left as it was.
        if (loop.onSend) queries.onSend = [&](const std::string& st) { loop.onSend(step.code, st); };
        if (step.process && step.sqlPath)
            source = sqlSource(queries, unit.SqlPrefix, hotel);
        else if (step.process && step.xbasePath && loop.readXbase)
            source = xbaseSource(unit.HotelDataPath, hotel);
        else if (step.process && !step.xbasePath)
            row.lastYearMark = loop.unreadMark;
        if (source) {
            readingHotel(step, "the pace figures", [&] { run.monthStarts = loop.read(*source, row); });
        }
        run.company.add(row);
        run.hotels.push_back(std::move(row));
    }
    run.company.settle();
    return run;
}

}  // namespace reports::pace
