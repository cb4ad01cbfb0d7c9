/*
 * Prepares the program's start. cleanUpEarlierWorkbooks gathers the notices about the temporary
 * folder and the workbook folders of earlier runs, and startProgram shows each notice before the
 * window's start-up and login.
 */
#include "app/program_start.h"

#include <QString>

#include "app/main_window.h"
#include "platform/core/temporary_folder.h"
#include "platform/ui/prompts.h"
#include "platform/workbook/application.h"

namespace app {

std::vector<std::string> cleanUpEarlierWorkbooks() {
    std::vector<std::string> notices;
    const core::TemporaryFolder temporary = core::temporaryFolder();
    if (!temporary.notice.empty()) notices.push_back(temporary.notice);
    // A temporary-folder notice is kept even when no path is usable; with an empty path nothing is
    // removed.
    if (temporary.path.empty()) return notices;
    // Folders of runs that have ended; this run's is made with its first workbook.
    const auto kept = wb::Application::removeEarlierOutputFolders(temporary.path);
    if (!kept.empty()) {
        std::string text =
            "Files in the workbook folder of an earlier run that you changed or saved, or that no program opened, "
            "were kept in:";
        // Each kept folder gets a line of its own.
        for (const auto& folder : kept) text += "\n" + folder.string();
        notices.push_back(text);
    }
    return notices;
}

bool startProgram(MainWindow& window) {
    for (const std::string& notice : cleanUpEarlierWorkbooks())
        ui::showSelectableMessage(&window, QString::fromStdString(notice));
    return window.runStartUp();
}

}  // namespace app
