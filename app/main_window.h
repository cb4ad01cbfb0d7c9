#pragma once
// The main window: an MDI parent with the report and tool menus. runStartUp()
// sets administrator mode, finds the data folder and region list and shows the
// login; a step that fails is reported and the later steps still run.

#include <QMainWindow>

#include <functional>
#include <string>
#include <string_view>

#include "app/main_menu.h"
#include "app/report_openers.h"

class QAction;
class QMdiArea;

namespace app {

class MainWindow : public QMainWindow {
public:
    explicit MainWindow(QWidget* parent = nullptr);

    // The start-up sequence, once, right after the window is first shown.
    // Returns whether someone logged in; without a login the program ends.
    bool runStartUp();

    // The item (or submenu entry) with the given component name; null if unknown.
    QAction* menuItem(std::string_view name) const;
    QMdiArea* mdiArea() const { return area_; }

    // Where start-up failures go (a message box unless replaced, e.g. by tests).
    void setFailureReporter(std::function<void(const std::string& message)> reporter);

    // Shows or hides the items the marker file governs and sets AdminMode.
    void applyAdministratorMode(bool markerPresent);

    // What a close of this window is told while a report form is open, and during its run.
    static constexpr const char* kFormOpenText = "A report form is open. Close it first, then the program.";
    static constexpr const char* kRunningText = "A report is running. Close the program once it has ended.";

protected:
    // Refused, with a word, while a report form is open: a run must end first.
    void closeEvent(QCloseEvent* e) override;

private:
    void buildMenus();
    void openReport(const ReportOpener& open, const std::string& code);
    void runItem(const MenuItem& item);
    void openTool(ToolForm tool);
    void reportFailure(const std::string& message);
    bool login();

    QMdiArea* area_ = nullptr;
    bool reportFormOpen_ = false;
    std::function<void(const std::string&)> failureReporter_;
};

}  // namespace app
