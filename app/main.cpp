// The program: application object with the crash dialog, settings, the main
// window and its start-up; the message loop runs only after a login.

#include <QApplication>
#include <QMessageBox>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "app/local_files.h"
#include "app/login/show_login.h"
#include "app/login_hook.h"
#include "app/main_window.h"
#include "app/program_info.h"
#include "app/program_start.h"
#include "app/report_openers.h"
#include "app/useraccess/user_access_window.h"
#include "platform/core/file_size_signal.h"
#include "platform/core/notices.h"
#include "platform/ui/application.h"
#include "platform/ui/display_check.h"
#include "platform/workbook/desktop_hand_over.h"
#include "reports/calls/call_list_routines.h"
#include "reports/calls/call_stats_report.h"
#include "reports/pace/pace_routines.h"
#include "reports/groups/groups_routines.h"
#include "reports/accounts/accounts_routines.h"
#include "reports/annual/annual_routines.h"
#include "reports/flash/flash_routines.h"
#include "reports/tracking/tracking_routines.h"
#include "reports/forecast/forecast_routines.h"
#include "reports/frame/openers.h"
#include "reports/frame/screen.h"
#include "reports/tools/data_tools.h"
#include "session/settings.h"

namespace {

void wireReportForms() {
    auto& openers = app::reportOpeners();
    openers.report = [](const std::string& code) { reports::OpenReportForm(code); };
    openers.report2 = [](const std::string& code) { reports::OpenReport2Form(code); };
    openers.setReport2SqlPrefix = [](const std::string& prefix) { reports::reports2Unit().SqlPrefix = prefix; };
}

// Finished workbooks go to the desktop's spreadsheet program; where none takes
// one, the user is told where the file is.
void wireWorkbooks() {
    auto& excel = wb::Application::shared();
    excel.setHandOver(std::make_unique<wb::DesktopHandOver>("xdg-open", std::chrono::seconds(2)));
    // A late hand-over failure arrives from a watcher thread, maybe during a
    // run: shown on the window thread, after the run.
    excel.setNoticeSink([](const std::string& text) { reports::postNotice(text); });
}

// What the table layers tell the user (a file beside a table passed by) is
// shown the same way, after the run it came in.
void wireTableNotices() {
    core::setNoticeSink([](const std::string& text) { reports::postNotice(text); });
}

// A report finished just before the window closed may still be on its way to
// the spreadsheet program (the look-up takes a second or more): the program
// waits for it a while before it ends. A book whose program never started is
// kept, and the next start says where.
struct HandOversEndWithTheProgram {
    HandOversEndWithTheProgram() = default;
    HandOversEndWithTheProgram(const HandOversEndWithTheProgram&) = delete;
    HandOversEndWithTheProgram& operator=(const HandOversEndWithTheProgram&) = delete;
    ~HandOversEndWithTheProgram() { wb::Application::shared().endHandOvers(std::chrono::seconds(5)); }
};

void registerReports() {
    reports::registerCallStatsRoutines();
    reports::registerCallListRoutines();
    reports::registerPaceRoutines();
    reports::registerGroupRoutines();
    reports::registerAccountRoutines();
    reports::registerAnnualRoutines();
    reports::registerFlashRoutines();
    reports::registerTrackingRoutines();
    reports::registerForecastRoutines();
    reports::tools::registerDataTools();
}

void wireLogin() {
    auto& hooks = app::loginHooks();
    hooks.login = [](QWidget* mainWindow) { return login::ShowLoginDialog(mainWindow, app::programFolder()); };
    hooks.userAdministration = [](QMdiArea* area) { useraccess::openUserAccess(area); };
}

}  // namespace

int main(int argc, char** argv) {
    // Without a display server the toolkit would abort with its own crash text.
    const std::string noDisplay = ui::noDisplayReason(ui::displayEnvironment(argc, argv));
    if (!noDisplay.empty()) {
        std::fprintf(stderr,
                     "%s cannot open its windows here: %s. Start it from a terminal of a graphical desktop session "
                     "(or over ssh -X from one).\n",
                     app::kApplicationTitle, noDisplay.c_str());
        return 2;
    }
    core::failWritesPastFileSizeLimit();
    ui::Application application(argc, argv);
    application.setApplicationName(app::kApplicationTitle);
    application.setApplicationVersion(app::kProgramVersion);

    app::setProgramFolder(std::filesystem::current_path().string());
    ui::setCrashHandling({std::string(app::kApplicationTitle) + " " + app::kProgramVersion,
                          app::programFolder()});
    try {
        session::useSettings(session::loadSettings(std::filesystem::path(app::programFolder()) / session::kSettingsFileName));
    } catch (const std::exception& e) {
        QMessageBox::warning(nullptr, app::kApplicationTitle, QString::fromStdString(e.what()));
    }

    wireReportForms();
    wireWorkbooks();
    wireTableNotices();
    // Ends after the window, before the application object the notices need.
    const HandOversEndWithTheProgram handOversEnd;
    registerReports();
    wireLogin();

    app::MainWindow window;
    window.show();
    if (!app::startProgram(window)) return 0;
    return application.exec();
}
