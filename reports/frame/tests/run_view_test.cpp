// What the user sees around a run: notices that wait for its end, workbooks
// saved as they come and shown after its last message, the progress label
// scrolled into view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QWindow>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/sql/errors.h"
#include "platform/ui/prompts.h"
#include "platform/workbook/application.h"
#include "platform/workbook/workbook.h"
#include "reports/frame/date_edit.h"
#include "reports/frame/openers.h"
#include "reports/frame/report_form.h"
#include "reports/frame/routines.h"
#include "reports/frame/tests/form_fixture.h"

namespace reports {
namespace {

class DuringARun : public testing::FormTest {};

TEST_F(DuringARun, NoticesWaitForTheRunsEndAndKeepTheirOrder) {
    postNotice("before the run");
    EXPECT_EQ(screen.notices(), std::vector<std::string>{"before the run"});
    screen.clear();

    screen.serveEventsEvery = std::chrono::milliseconds(0);
    bool timerFired = false;
    QTimer windowTimer;  // a notice on the window thread, from inside a beat of the run
    windowTimer.setSingleShot(true);
    windowTimer.setInterval(0);
    QObject::connect(&windowTimer, &QTimer::timeout, [&] {
        timerFired = true;
        postNotice("from the window");
    });
    windowTimer.start();
    ScopedRoutine r("TReports", "AnnualRep", [&](ReportForm& f, const std::string&) {
        while (!timerFired) f.setProgress("Label70", "BOS");
        // A hand-over's late failure: from another thread, delivered in the next beat.
        std::thread([] { postNotice("from a hand-over thread"); }).join();
        f.setProgress("Label70", "ATL");
        EXPECT_TRUE(screen.notices().empty());
        reports::screen().message("All Finished!");
    });
    screen.user = [](ReportForm& f) { f.pressOk(); };
    OpenReportForm("2");

    // Shown after the routine's own message, without the test serving events: both came during the run.
    std::vector<std::string> shown;
    for (const auto& e : screen.events)
        if (e.kind == HeadlessScreen::Event::Message || e.kind == HeadlessScreen::Event::Notice) shown.push_back(e.text);
    EXPECT_EQ(shown, (std::vector<std::string>{"All Finished!", "from the window", "from a hand-over thread"}));
}

// A screen whose boxes post another notice, as a notice arriving while the waiting ones show.
class EchoingScreen : public HeadlessScreen {
protected:
    void showNotice(const std::string& text) override {
        HeadlessScreen::showNotice(text);
        if (text == "first") notice("arrived while showing");
    }
};

TEST(RunScopes, TheOutermostRunShowsTheWaitingNoticesAfterThoseAlreadyWaiting) {
    EchoingScreen s;
    ScreenOverride use(s);
    {
        RunScope run;
        s.notice("first");
        { RunScope inner; }
        s.notice("second");
        EXPECT_TRUE(s.notices().empty());
    }
    EXPECT_EQ(s.notices(), (std::vector<std::string>{"first", "second", "arrived while showing"}));
    s.notice("after");
    EXPECT_EQ(s.notices().back(), "after");
}

// A spreadsheet program's start, recorded.
class RecordedStarts : public wb::HandOver {
public:
    explicit RecordedStarts(std::vector<std::filesystem::path>& started) : started_(started) {}
    bool open(const std::filesystem::path& file) override {
        started_.push_back(file);
        return true;
    }

private:
    std::vector<std::filesystem::path>& started_;
};

// The desktop's screen with its boxes recorded: how many programs had started when each showed.
class RecordingDesktop : public DesktopScreen {
public:
    explicit RecordingDesktop(const std::vector<std::filesystem::path>& started) : started_(started) {}
    void message(const std::string& text) override {
        shown.push_back(text + " (" + std::to_string(started_.size()) + " started)");
    }
    std::vector<std::string> shown;

private:
    const std::vector<std::filesystem::path>& started_;
};

// The run's books are saved as they are handed over, so a failed save comes
// before the routine's last message; the program starts after that message.
TEST(RunScopes, TheDesktopSavesTheRunsWorkbooksAtOnceAndStartsTheProgramAfterItsLastMessage) {
    const auto folder = std::filesystem::temp_directory_path() / ("run_view_books_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    wb::Application app;
    app.setOutputFolder(folder);
    std::vector<std::filesystem::path> started;
    app.setHandOver(std::make_unique<RecordedStarts>(started));
    std::vector<std::string> prompts;  // the boxes the desktop would open
    ui::PromptOverride boxes({{}, [&](const QString&, const QString& text) { prompts.push_back(text.toStdString()); }});
    RecordingDesktop desktop(started);
    ScreenOverride use(desktop);
    {
        RunScope run;
        desktop.handOverWorkbook(app, app.workbooks().add());
        desktop.handOverWorkbook(app, app.workbooks().add());
        EXPECT_EQ(app.workbookCount(), 0);
        EXPECT_TRUE(std::filesystem::exists(folder / "Book1.xlsx"));
        EXPECT_TRUE(std::filesystem::exists(folder / "Book2.xlsx"));
        desktop.notice("No program opened the workbook.");
        desktop.message("All Finished!");
        EXPECT_TRUE(prompts.empty());
    }
    EXPECT_EQ(desktop.shown, std::vector<std::string>{"All Finished! (0 started)"});
    EXPECT_EQ(started, (std::vector<std::filesystem::path>{folder / "Book1.xlsx", folder / "Book2.xlsx"}));
    EXPECT_EQ(prompts, std::vector<std::string>{"No program opened the workbook."});

    // A book that cannot be saved fails at its hand-over, inside the run; no program starts for it.
    started.clear();
    app.setOutputFolder(folder / "gone");
    {
        RunScope run;
        EXPECT_THROW(desktop.handOverWorkbook(app, app.workbooks().add()), wb::SaveError);
    }
    EXPECT_TRUE(started.empty());

    // Outside a run a book goes at once.
    app.setOutputFolder(folder);
    desktop.handOverWorkbook(app, app.workbooks().add());
    EXPECT_EQ(app.workbookCount(), 0);
    EXPECT_EQ(started.size(), 1u);
    std::filesystem::remove_all(folder);
}

// A server's refusal shows its message; the statement waits in the box's details.
TEST(DesktopErrors, TheStatementOfAFailureGoesToTheDetails) {
    std::vector<std::string> plain, detailed;
    ui::PromptOverride boxes({{},
                              [&](const QString&, const QString& text) { plain.push_back(text.toStdString()); },
                              [&](const QString&, const QString& text, const QString& details) {
                                  detailed.push_back(text.toStdString() + " | " + details.toStdString());
                              }});
    DesktopScreen desktop;
    const std::string refused = "no such column: CODE_CHG (server 10.0.0.5:3000, database 'BOS')";
    desktop.error(std::make_exception_ptr(sql::SqlError(refused, "SELECT CODE_CHG FROM SALECALL")));
    desktop.error(std::make_exception_ptr(sql::ConnectionError("The connection broke (server 10.0.0.5:3000)", "")));
    desktop.error("Cannot read the folder /data/H001");
    EXPECT_EQ(detailed, std::vector<std::string>{refused + " | SELECT CODE_CHG FROM SALECALL"});
    EXPECT_EQ(plain, (std::vector<std::string>{"The connection broke (server 10.0.0.5:3000)",
                                               "Cannot read the folder /data/H001"}));
}

// On the desktop a form opens in front of the main window (its transient
// parent, so a click on that window does not raise it over the form) and
// blocks no window: the main window keeps hearing its close button.
TEST_F(DuringARun, TheDesktopsFormStandsInFrontOfTheMainWindowWithoutBlockingIt) {
    QWidget mainWindow;
    mainWindow.show();
    const FormOwner owner(&mainWindow);
    DesktopScreen desktop;
    ScreenOverride use(desktop);
    bool seen = false;
    QTimer::singleShot(0, [&] {
        ReportForm* form = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<ReportForm*>(w); f && f->isVisible()) form = f;
        ASSERT_NE(form, nullptr);
        seen = true;
        EXPECT_EQ(form->windowHandle()->transientParent(), mainWindow.windowHandle());
        EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
        form->closeWindow();
    });
    OpenReportForm("2");
    EXPECT_TRUE(seen);
}

// The scroll area of a tab shows the whole label.
bool inView(QLabel* label) {
    QWidget* viewport = label->parentWidget();
    while (viewport && !qobject_cast<QScrollArea*>(viewport->parentWidget())) viewport = viewport->parentWidget();
    if (!viewport) return false;
    const QRect at(label->mapTo(viewport, QPoint(0, 0)), label->size());
    return viewport->rect().contains(at);
}

TEST_F(DuringARun, TheProgressLabelComesIntoViewWhenTheRunStartsAndAtItsFirstLine) {
    bool checked = false;
    ScopedRoutine r("TReports", "NewGroups", [&](ReportForm& f, const std::string&) {
        EXPECT_TRUE(inView(f.label("Label95")));
        EXPECT_TRUE(inView(f.label("Label96")));
        // The user scrolls back up; the first line of progress brings the label back.
        QScrollArea* area = nullptr;
        for (QWidget* p = f.label("Label96")->parentWidget(); p && !area; p = p->parentWidget())
            area = qobject_cast<QScrollArea*>(p);
        ASSERT_NE(area, nullptr);
        area->verticalScrollBar()->setValue(0);
        ASSERT_FALSE(inView(f.label("Label96")));
        f.setProgress("Label96", "BOS");
        EXPECT_TRUE(inView(f.label("Label96")));
        checked = true;
    });
    screen.user = [](ReportForm& f) {
        f.resize(1100, 420);
        f.show();
        QCoreApplication::processEvents();
        for (const char* d : {"RzDateTimeEdit9", "RzDateTimeEdit10"})
            f.dateEdit(d)->setDate(core::Date::fromYmd(2024, 3, 1));
        ASSERT_FALSE(inView(f.label("Label95"))) << "the form is tall enough to show the label: nothing to test";
        f.checkAll();
        f.pressOk();
        f.hide();
    };
    OpenReportForm("9");
    EXPECT_TRUE(checked);
    EXPECT_TRUE(screen.errors().empty());
}

}  // namespace
}  // namespace reports
