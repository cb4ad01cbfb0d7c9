/*
 * Builds the main window from the menu table and carries out what its items ask for. The
 * constructor sets the date format, installs a painted MDI area and creates every menu action from
 * mainMenuItems(), each named with its component name so that menuItem() and
 * applyAdministratorMode() can find it again. runStartUp() runs its steps in a fixed order, each
 * in its own try block, and ends with the login hook. A report item disables the window while its
 * opener runs, and closeEvent refuses to close during that time or during a report run. Tool items
 * open as MDI children or as separate windows.
 */
#include "app/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>

#include <map>

#include "app/call_codes_window.h"
#include "app/data_folder_window.h"
#include "app/hotels_window.h"
#include "app/index_window.h"
#include "app/local_files.h"
#include "app/login_hook.h"
#include "session/my_globals.h"
#include "app/program_info.h"
#include "app/report_openers.h"
#include "app/table_browser.h"
#include "platform/ui/date_format.h"
#include "platform/ui/placement.h"
#include "platform/ui/prompts.h"
#include "reports/frame/screen.h"

namespace app {
namespace {

// The MDI client area: a gradient from the highlight colour with the program's
// name and version centred on it.
class Background : public QMdiArea {
public:
    using QMdiArea::QMdiArea;

protected:
    // Paints on the viewport, the widget a scroll area such as QMdiArea draws on, with a gradient
    // running top to bottom from the highlight colour to the base colour.
    void paintEvent(QPaintEvent*) override {
        QPainter p(viewport());
        const QRect r = viewport()->rect();
        QLinearGradient gradient(r.topLeft(), r.bottomLeft());
        gradient.setColorAt(0, palette().color(QPalette::Highlight));
        gradient.setColorAt(1, palette().color(QPalette::Base));
        p.fillRect(r, gradient);
        p.setPen(Qt::blue);
        QFont title = font();
        title.setPixelSize(24);
        QFont version = font();
        version.setPixelSize(19);
        // The title sits in a 32-pixel band from middle-40 to middle-8 and the version in a
        // 28-pixel band starting at the middle, so the pair straddles the centre.
        const int middle = r.center().y();
        p.setFont(title);
        p.drawText(QRect(r.left(), middle - 40, r.width(), 32), Qt::AlignCenter, "ORV - Corporate Reporting Tool");
        p.setFont(version);
        p.drawText(QRect(r.left(), middle, r.width(), 28), Qt::AlignCenter,
                   QString("Version %1").arg(kProgramVersion));
    }
};

// Handed to the Report2 opener during start-up, and only when that opener provides
// setReport2SqlPrefix.
constexpr const char* kReport2SqlPrefix = "#T 200000 ";

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    // Dates read and shown month first whatever the machine's settings.
    ui::applyProgramDateFormat();
    setObjectName("Form1");
    setWindowTitle(kMainWindowCaption);
    area_ = new Background(this);
    area_->setObjectName("MdiArea");
    setCentralWidget(area_);
    buildMenus();
    // The window is resized before placement, so ui::placeWindow works with the 1036x754 size.
    resize(1036, 754);
    ui::placeWindow(this);
}

void MainWindow::buildMenus() {
    // Submenus are remembered by component name so that later items can find their parent. at()
    // throws std::out_of_range for a parent not yet built, which is why the list puts a submenu
    // before its items. Only a submenu may have no parent: an ordinary item is always added to
    // parentMenu.
    std::map<std::string, QMenu*> submenus;
    for (const MenuItem& item : mainMenuItems()) {
        QAction* action = nullptr;
        QMenu* parentMenu = item.parent ? submenus.at(item.parent) : nullptr;
        if (item.action == MenuAction::Submenu) {
            QMenu* menu = parentMenu ? parentMenu->addMenu(item.caption) : menuBar()->addMenu(item.caption);
            // The QMenu gets a "Menu" suffix while its menuAction takes the bare name, so
            // menuItem() finds the submenu entry as a QAction.
            menu->setObjectName(QString(item.name) + "Menu");
            submenus[item.name] = menu;
            action = menu->menuAction();
        } else {
            action = parentMenu->addAction(item.caption);
            // The lambda holds a reference into the list mainMenuItems() returns, so that list has
            // to outlive the window.
            connect(action, &QAction::triggered, this, [this, &item] { runItem(item); });
        }
        action->setObjectName(item.name);
        // This is the design state; applyAdministratorMode() may change visibility afterwards.
        action->setVisible(item.designVisible);
        action->setEnabled(item.designEnabled);
    }
}

QAction* MainWindow::menuItem(std::string_view name) const {
    // Searches all QAction descendants by object name, which buildMenus() set to the component
    // name, and returns null when none matches.
    return findChild<QAction*>(QString::fromUtf8(name.data(), qsizetype(name.size())));
}

void MainWindow::setFailureReporter(std::function<void(const std::string&)> reporter) {
    failureReporter_ = std::move(reporter);
}

void MainWindow::reportFailure(const std::string& message) {
    // A reporter installed with setFailureReporter takes the place of the warning box.
    if (failureReporter_)
        failureReporter_(message);
    else
        QMessageBox::warning(this, kApplicationTitle, QString::fromStdString(message));
}

// Only items with a marker rule are touched. Without the marker each one is hidden. With it, Shown
// items become visible and HiddenWithout items keep the visibility buildMenus() gave them from
// designVisible.
void MainWindow::applyAdministratorMode(bool markerPresent) {
    for (const MenuItem& item : mainMenuItems()) {
        if (item.marker == MarkerRule::None) continue;
        QAction* action = menuItem(item.name);
        if (!markerPresent)
            action->setVisible(false);
        else if (item.marker == MarkerRule::Shown)
            action->setVisible(true);
    }
    // The global flag is set after the menus, whether the marker is present or not.
    MyGlobals::AdminMode = markerPresent;
}

bool MainWindow::runStartUp() {
    // Each step reports its own failure; the later steps, the login above all, still run.
    auto step = [this](const char* what, const std::function<void()>& body) {
        // Only std::exception is caught. The reported text is the step's description, a colon and
        // newline, then the exception's message.
        try {
            body();
        } catch (const std::exception& e) {
            reportFailure(std::string(what) + ":\n" + e.what());
        }
    };
    const std::string& folder = programFolder();
    step("Administrator mode could not be set", [&] { applyAdministratorMode(adminMarkerPresent(folder)); });
    step("The report forms could not be prepared", [] {
        if (reportOpeners().setReport2SqlPrefix) reportOpeners().setReport2SqlPrefix(kReport2SqlPrefix);
    });
    // The program folder is the default, so a failed CRPATH.DBF read leaves the data folder at the
    // program folder rather than unset.
    MyGlobals::DataFolder = folder;
    step("The data folder could not be read from CRPATH.DBF",
         [&] { MyGlobals::DataFolder = readDataFolder(folder); });
    step("The region list could not be read from REGIONS.DBF",
         [&] { MyGlobals::RegionList = readRegions(folder); });
    // Stays false if the login step throws, so a failed login ends the program just as a refused
    // one does.
    bool loggedIn = false;
    step("The login failed", [&] { loggedIn = login(); });
    return loggedIn;
}

bool MainWindow::login() {
    const auto& hook = loginHooks().login;
    // Without a login hook the failure is reported and start-up answers false.
    if (!hook) {
        reportFailure("No login is available in this build of the program; it ends now.");
        return false;
    }
    return hook(this);
}

void MainWindow::runItem(const MenuItem& item) {
    switch (item.action) {
    case MenuAction::Report:
        openReport(reportOpeners().report, item.code);
        break;
    case MenuAction::Report2:
        openReport(reportOpeners().report2, item.code);
        break;
    case MenuAction::Tool:
        openTool(item.tool);
        break;
    case MenuAction::Submenu:
    case MenuAction::Nothing:
        break;
    }
}

// An empty opener does nothing and leaves the window enabled.
void MainWindow::openReport(const ReportOpener& open, const std::string& code) {
    if (!open) return;
    // The form keeps this window's menus and tools out of reach by disabling it,
    // not by blocking it, so that its close button is still heard.
    struct FormOpen {
        MainWindow& w;
        // A constructor and destructor pair, so the window is enabled again and the flag cleared
        // even when open() throws.
        explicit FormOpen(MainWindow& window) : w(window) {
            w.reportFormOpen_ = true;
            w.setEnabled(false);
        }
        ~FormOpen() {
            w.setEnabled(true);
            w.reportFormOpen_ = false;
        }
    } formOpen(*this);
    // Declared after formOpen, so it is destroyed before the window is enabled again.
    const reports::FormOwner owner(this);
    open(code);
}

void MainWindow::closeEvent(QCloseEvent* e) {
    // The window closes normally only when no form is open and no report runs. Otherwise the event
    // is ignored, and the running text wins over the form text when both apply.
    if (!reportFormOpen_ && !reports::screen().inRun()) return QMainWindow::closeEvent(e);
    e->ignore();
    // Not a child of this window: that is disabled while the form is open.
    ui::showMessageWithoutWaiting(nullptr, reports::screen().inRun() ? kRunningText : kFormOpenText);
}

void MainWindow::openTool(ToolForm tool) {
    // A reference to the global, so each tool gets the data folder as it stands when the tool
    // opens.
    const std::string& dataFolder = MyGlobals::DataFolder;
    // A child keeps the size its window asked for (the MDI frame is added).
    auto showChild = [this](QWidget* w) {
        const QSize wanted = w->size();
        QMdiSubWindow* sub = area_->addSubWindow(w);
        // A form that closes itself (Close, Cancel, OK) takes its frame with it. Held as
        // a plain object: the frame may be going already, its window part gone.
        connect(w, &QObject::destroyed, area_, [frame = QPointer<QObject>(sub)] {
            if (frame) frame->deleteLater();
        });
        sub->show();
        // After show(), the frame's extra size is the sub-window's size minus the widget's size;
        // adding it makes the widget itself the wanted size again. For example, a 400x300 form in
        // a frame 10 wider and 30 taller gives a 410x330 frame.
        sub->resize(wanted + (sub->size() - w->size()));
        ui::placeSubWindow(sub);
    };
    switch (tool) {
    case ToolForm::Hotels: {
        auto* w = new HotelsWindow;
        // A window whose table does not open is deleted without ever being shown.
        if (!w->openTable(dataFolder)) {
            delete w;
            return;
        }
        showChild(w);
        break;
    }
    case ToolForm::Index:
        // These two open without a check. DataFolderWindow works on the program folder, not the
        // data folder.
        showChild(new IndexWindow(dataFolder));
        break;
    case ToolForm::LocateFiles:
        showChild(new DataFolderWindow(programFolder()));
        break;
    case ToolForm::CallCodes: {
        // Parented to the main window but not put in the MDI area; it is shown and placed as a
        // window of its own.
        auto* w = new CallCodesWindow(this);
        if (!w->openTables(dataFolder)) {
            delete w;
            return;
        }
        w->show();
        ui::placeWindow(w);
        break;
    }
    case ToolForm::BrowseFiles: {
        auto* w = new TableBrowser(dataFolder, programFolder(), this);
        w->show();
        ui::placeWindow(w);
        // The hotel list is filled only after the browser has been shown and placed.
        w->fillHotelList();
        break;
    }
    case ToolForm::UserAccess:
        // Runs only when a user-administration hook is set, with the MDI area as its parent.
        if (loginHooks().userAdministration) loginHooks().userAdministration(area_);
        break;
    case ToolForm::None:
        break;
    }
}

}  // namespace app
