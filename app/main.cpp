// The program: application object with the crash dialog, settings, the main
// window and its start-up; the message loop runs only after a login.

#include <cstdio>
#include <filesystem>

#include "app/local_files.h"
#include "app/login_hook.h"
#include "app/main_window.h"
#include "app/program_info.h"
#include "app/report_openers.h"
#include "app/settings.h"
#include "platform/ui/application.h"

#if defined(HAVE_REPORT_FORMS) && __has_include("reports/frame/openers.h")
#include "reports/frame/openers.h"
#define WITH_REPORT_FORMS 1
#endif

namespace {

void wireReportForms() {
    auto& openers = app::reportOpeners();
#ifdef WITH_REPORT_FORMS
    openers.report = [](const std::string& code) { reports::OpenReportForm(code); };
    openers.report2 = [](const std::string& code) { reports::OpenReport2Form(code); };
#else
    // Without the report forms in this build the request is only recorded.
    openers.report = [](const std::string& code) {
        std::fprintf(stderr, "Report request %s: the report forms are not part of this build.\n", code.c_str());
    };
    openers.report2 = [](const std::string& code) {
        std::fprintf(stderr, "Report request %s (second form): the report forms are not part of this build.\n",
                     code.c_str());
    };
#endif
}

// The login window's library plugs in here: set app::loginHooks().login (and
// .userAdministration) to show its windows.
void wireLogin() {}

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
