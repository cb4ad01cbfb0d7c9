#include "reports/frame/screen.h"

// Before any Qt header: Qt defines "slots" as a macro.
#include "platform/workbook/application.h"
#include "platform/workbook/save_thread.h"

#include <QApplication>
#include <QEventLoop>
#include <QWindow>
#include <QLabel>
#include <QThread>
#include <atomic>
#include <iostream>
#include <stdexcept>
#include <typeinfo>
#include <utility>

#include "platform/dataset/dataset.h"
#include "platform/sql/errors.h"
#include "platform/ui/application.h"
#include "platform/ui/placement.h"
#include "platform/ui/prompts.h"
#include "platform/workbook/workbook.h"
#include "reports/frame/error_text.h"
#include "reports/frame/report_form.h"

namespace reports {

namespace {

DesktopScreen& desktop() {
    static DesktopScreen s;
    return s;
}

Screen* current = nullptr;
QWidget* formOwner = nullptr;

}  // namespace

FormOwner::FormOwner(QWidget* owner) : previous_(formOwner) { formOwner = owner; }
FormOwner::~FormOwner() { formOwner = previous_; }

bool isOrdinaryProblem(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ds::DatasetError&) {
        return true;
    } catch (const wb::SaveError&) {
        return true;
    } catch (const std::runtime_error& e) {
        // Not its subclasses (system errors, range errors): those are the program's.
        return typeid(e) == typeid(std::runtime_error);
    } catch (...) {
        return false;
    }
}

void Screen::error(const std::string& text) { error(std::make_exception_ptr(std::runtime_error(text))); }

void Screen::serveEvents() {
    if (servingInterval()) QCoreApplication::processEvents();
}

void Screen::notice(const std::string& text) {
    if (runs_ > 0 || showingWaiting_) {
        waitingNotices_.push_back(text);
        return;
    }
    showNotice(text);
}

void Screen::beginRun() { ++runs_; }

void Screen::endRun() {
    if (runs_ == 0) return;
    // Still inside the run: a notice of what it held back waits with the rest.
    if (runs_ == 1) handOverSavedBooks();
    if (--runs_ > 0 || showingWaiting_) return;
    // A notice that comes while these are on the screen goes behind them.
    showingWaiting_ = true;
    for (std::size_t i = 0; i < waitingNotices_.size(); ++i) showNotice(std::string(waitingNotices_[i]));
    waitingNotices_.clear();
    showingWaiting_ = false;
}

std::filesystem::path Screen::saveAndHandOver(wb::Application& app, wb::Workbook& book) {
    std::filesystem::path file = saveServingEvents(app, book);
    // A spreadsheet program started now would come up over the run's last messages.
    if (inRun()) savedBooks_.push_back({&app, file});
    else app.handOverSaved(file);
    return file;
}

void Screen::handOverSavedBooks() {
    for (const SavedBook& b : std::exchange(savedBooks_, {})) {
        try {
            b.app->handOverSaved(b.file);
        } catch (...) {
            error(std::current_exception());
        }
    }
}

void postNotice(const std::string& text) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        std::cerr << text << '\n';
        return;
    }
    auto show = [text] { screen().notice(text); };
    if (QThread::currentThread() == app->thread()) show();
    else QMetaObject::invokeMethod(app, show, Qt::QueuedConnection);
}

RunScope::RunScope() : screen_(screen()) { screen_.beginRun(); }
RunScope::~RunScope() { screen_.endRun(); }

Screen& screen() { return current ? *current : desktop(); }

ScreenOverride::ScreenOverride(Screen& s) : previous_(current) { current = &s; }
ScreenOverride::~ScreenOverride() { current = previous_; }

Hourglass::Hourglass() : was_(screen().hourglass()) { screen().setHourglass(true); }
Hourglass::~Hourglass() { screen().setHourglass(was_); }

// --- desktop

void DesktopScreen::message(const std::string& text) {
    ui::showMessage(QApplication::activeWindow(), QString::fromStdString(text));
}

void DesktopScreen::error(std::exception_ptr error) {
    if (!isOrdinaryProblem(error)) return ui::reportUnhandledError(error, nullptr, true);
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // A refused statement goes below the message, under "Show Details".
        const ErrorText shown = errorText(e);
        ui::showError(QApplication::activeWindow(), QString::fromStdString(shown.text),
                      QString::fromStdString(shown.details));
    }
}

void DesktopScreen::beep() { QApplication::beep(); }

void DesktopScreen::setHourglass(bool on) {
    if (on == busy_) return;
    busy_ = on;
    if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
}

void DesktopScreen::progress(QLabel& label, const std::string& text) {
    label.setText(QString::fromStdString(text));
    serveEvents();
}

void DesktopScreen::runModal(ReportForm& form) {
    // Modal to no window: the main window keeps hearing its close button (and
    // says a run must end first); the program disables that window while the
    // form is open instead. A modal session of Qt's would block the window it
    // is in front of, so the session runs its own loop.
    form.setWindowModality(Qt::NonModal);
    if (formOwner) {
        // In front of the main window, not of Qt's hidden group leader, which
        // a window manager may let the main window rise over.
        form.winId();
        formOwner->winId();
        form.windowHandle()->setTransientParent(formOwner->windowHandle());
    }
    QEventLoop session;
    QObject::connect(&form, &QDialog::finished, &session, &QEventLoop::quit);
    form.show();
    ui::placeWindow(&form);
    if (form.isVisible()) session.exec(QEventLoop::DialogExec);
}

void DesktopScreen::handOverWorkbook(wb::Application& app, wb::Workbook& book) { saveAndHandOver(app, book); }

void DesktopScreen::showNotice(const std::string& text) {
    // Selectable: a notice often names a file the user goes looking for.
    ui::showSelectableMessage(nullptr, QString::fromStdString(text));
}

std::filesystem::path saveServingEvents(wb::Application& app, wb::Workbook& book) {
    // The file's name is made here and the save thread outlives the save: the
    // window thread lets go of nothing a thread made, so it never waits while
    // one ends and gives back its memory.
    auto job = std::make_shared<const wb::BookToSave>(app.takeForSave(book));
    std::filesystem::path file = job->file;
    auto unflushed = std::make_shared<std::atomic<int>>(0);
    wb::BackgroundSave save([job = std::move(job), unflushed] { *unflushed = job->save(); });
    while (!save.waitFor(std::chrono::milliseconds(10))) screen().serveEvents();
    save.finish();
    if (const int err = *unflushed) screen().notice(wb::Application::unflushedNotice(file, err));
    return file;
}

void releaseServingEvents(wb::Application& app, wb::Workbook& book) { app.handOverSaved(saveServingEvents(app, book)); }

// --- headless

void HeadlessScreen::message(const std::string& text) { events.push_back({Event::Message, text}); }
void HeadlessScreen::error(std::exception_ptr error) {
    ErrorText shown{"unknown error", {}};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        shown = errorText(e);
    } catch (...) {
    }
    events.push_back({Event::Error, shown.text, !isOrdinaryProblem(error), shown.details});
}
void HeadlessScreen::beep() { events.push_back({Event::Beep, {}}); }
void HeadlessScreen::showNotice(const std::string& text) { events.push_back({Event::Notice, text}); }

void HeadlessScreen::progress(QLabel& label, const std::string& text) {
    label.setText(QString::fromStdString(text));
    events.push_back({Event::Progress, label.objectName().toStdString() + "=" + text});
    serveEvents();
}

void HeadlessScreen::runModal(ReportForm& form) {
    ++sessions;
    if (user) user(form);
    if (!form.sessionEnded()) form.closeWindow();
}

void HeadlessScreen::handOverWorkbook(wb::Application& app, wb::Workbook& book) {
    events.push_back({Event::Workbook, {}});
    if (!saveWorkbooks) return workbooks.push_back(&book);
    savedFiles.push_back(saveAndHandOver(app, book));
}

namespace {
std::vector<std::string> textsOf(const std::vector<HeadlessScreen::Event>& events, HeadlessScreen::Event::Kind kind) {
    std::vector<std::string> out;
    for (const auto& e : events)
        if (e.kind == kind) out.push_back(e.text);
    return out;
}
}  // namespace

std::vector<std::string> HeadlessScreen::messages() const { return textsOf(events, Event::Message); }
std::vector<std::string> HeadlessScreen::errors() const { return textsOf(events, Event::Error); }
std::vector<std::string> HeadlessScreen::errorDetails() const {
    std::vector<std::string> out;
    for (const auto& e : events)
        if (e.kind == Event::Error) out.push_back(e.details);
    return out;
}
std::vector<std::string> HeadlessScreen::faults() const {
    std::vector<std::string> out;
    for (const auto& e : events)
        if (e.kind == Event::Error && e.fault) out.push_back(e.text);
    return out;
}
std::vector<std::string> HeadlessScreen::notices() const { return textsOf(events, Event::Notice); }
int HeadlessScreen::beeps() const { return static_cast<int>(textsOf(events, Event::Beep).size()); }

void HeadlessScreen::clear() {
    events.clear();
    workbooks.clear();
    savedFiles.clear();
    sessions = 0;
}

}  // namespace reports
