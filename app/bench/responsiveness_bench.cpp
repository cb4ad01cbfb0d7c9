// How well the window is served while a long report runs: the New Groups
// report over a generated set (20 hotels, 100,000 rows each, SQL twins), run
// through its form as a user runs it, with the window's events served as on the
// desktop and the workbook saved as there. A timer of the window ticks every
// 5 ms; the longest gap between its ticks from OK to the end of the run is what
// a user would feel as the window standing still.
//
//   responsiveness_bench [folder] [--hotels N] [--rows N] [--failing-save]
//
// --failing-save: the save fails part-way (a file-size limit of 1 MB), as a
// full disk would have it; the run then ends with the save's failure.
//
// The data set is generated under the folder (default: the system's temporary
// folder) on the first run and kept.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <sys/resource.h>

#include <csignal>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/c_locale.h"
#include "platform/core/clock.h"
#include "platform/workbook/application.h"
#include "reports/frame/date_edit.h"
#include "reports/frame/openers.h"
#include "reports/frame/report_form.h"
#include "reports/frame/screen.h"
#include "reports/groups/groups_routines.h"
#include "session/my_globals.h"
#include "tools/bench-support/arguments.h"
#include "tools/bench-support/bench_data.h"

namespace {

namespace fs = std::filesystem;

// Records what the report shows, serves the window's events at the desktop's
// interval and saves the workbook as the desktop does.
// With a file-size limit the save fails part-way, as on a full disk.
class ServingScreen : public reports::HeadlessScreen {
public:
    ServingScreen() { serveEventsEvery = reports::DesktopScreen().servingInterval(); }
    void handOverWorkbook(wb::Application& app, wb::Workbook& book) override {
        events.push_back({Event::Workbook, {}});
        if (fileSizeLimit > 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = rlim_t(fileSizeLimit);
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        reports::releaseServingEvents(app, book);
    }
    long fileSizeLimit = 0;
};

}  // namespace

int main(int argc, char** argv) {
    fs::path folder = fs::temp_directory_path() / "responsiveness-bench";
    int hotels = 20, rows = 100'000;
    bool failingSave = false;
    bench::Arguments args("responsiveness_bench");
    args.option("--hotels", hotels).option("--rows", rows).flag("--failing-save", failingSave).folder(folder);
    args.parse(argc, argv);
    const fs::path data = folder / ("set-" + std::to_string(hotels) + "x" + std::to_string(rows));
    sample::SetOptions o;
    o.seed = 45;
    o.hotels = hotels;
    o.scale = sample::Scale::fromRows(rows);
    o.sqlTwins = true;
    bench::prepareDataSet(data, o, std::to_string(hotels) + " hotels with " + std::to_string(rows) + " rows each");

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    core::keepCNumbers();
    reports::registerGroupRoutines();
    MyGlobals::DataFolder = data.string() + "/";
    fs::create_directories(folder / "out");
    wb::Application::shared().setOutputFolder(folder / "out");

    ServingScreen screen;
    if (failingSave) screen.fileSizeLimit = 1 << 20;
    reports::ScreenOverride installed(screen);
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> ticks;  // ms since start, OK to the end of the run
    bool running = false;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (running) ticks.push_back(clock.elapsed());
    });
    ticker.start();
    const core::Date today = core::today();
    screen.user = [&](reports::ReportForm& f) {
        f.checkAll();
        f.dateEdit("RzDateTimeEdit9")->setDate(today.addDays(-365));
        f.dateEdit("RzDateTimeEdit10")->setDate(today);
        running = true;
        ticks.push_back(clock.elapsed());
        f.pressOk();
        ticks.push_back(clock.elapsed());
        running = false;
    };
    reports::OpenReportForm("9");

    for (const std::string& e : screen.errors()) std::printf("error: %s\n", e.c_str());
    int labels = 0;
    for (const auto& e : screen.events) labels += e.kind == reports::HeadlessScreen::Event::Progress;
    qint64 longest = 0, endedBeforeTheEnd = 0;
    for (size_t i = 1; i < ticks.size(); ++i) {
        if (ticks[i] - ticks[i - 1] <= longest) continue;
        longest = ticks[i] - ticks[i - 1];
        endedBeforeTheEnd = ticks.back() - ticks[i];
    }
    std::printf("New Groups over %d hotels x %d rows: %.2f s, %d progress labels, %zu timer ticks\n", hotels, rows,
                double(ticks.back() - ticks.front()) / 1000.0, labels, ticks.size() - 2);
    // 0: the window stood still until the run's end, where the book is saved.
    std::printf("longest gap between timer ticks: %lld ms, ending %lld ms before the run's end\n",
                static_cast<long long>(longest), static_cast<long long>(endedBeforeTheEnd));
    const bool asMeant = failingSave ? screen.errors().size() == 1 && screen.errors()[0].rfind("Cannot save", 0) == 0
                                     : screen.errors().empty();
    return asMeant ? 0 : 1;
}
