// The program: application object with the crash dialog, settings, the main
// window and its start-up; the message loop runs only after a login.

#include <filesystem>

#include "app/local_files.h"
#include "app/login/show_login.h"
#include "app/login_hook.h"
#include "app/main_window.h"
#include "app/program_info.h"
#include "app/report_openers.h"
#include "app/settings.h"
#include "app/useraccess/user_access_window.h"
#include "platform/ui/application.h"
#include "reports/frame/openers.h"

namespace {

void wireReportForms() {
    auto& openers = app::reportOpeners();
    openers.report = [](const std::string& code) { reports::OpenReportForm(code); };
    openers.report2 = [](const std::string& code) { reports::OpenReport2Form(code); };
    openers.setReport2SqlPrefix = [](const std::string& prefix) { reports::reports2Unit().SqlPrefix = prefix; };
}

void wireLogin() {
    auto& hooks = app::loginHooks();
    hooks.login = [](QWidget* mainWindow) { return login::ShowLoginDialog(mainWindow, app::programFolder()); };
    hooks.userAdministration = [](QMdiArea* area) { useraccess::openUserAccess(area); };
}

}  // namespace

int main(int argc, char** argv) {
    ui::Application application(argc, argv);
    application.setApplicationName(app::kApplicationTitle);
    application.setApplicationVersion(app::kProgramVersion);

    app::setProgramFolder(std::filesystem::current_path().string());
    ui::setCrashHandling({std::string(app::kApplicationTitle) + " " + app::kProgramVersion,
                          app::programFolder()});
    app::useSettings(app::loadSettings(std::filesystem::path(app::programFolder()) / app::kSettingsFileName));

    wireReportForms();
    wireLogin();

    app::MainWindow window;
    window.show();
    if (!window.runStartUp()) return 0;
    return application.exec();
}
