#include "reports/frame/screen.h"

// Before any Qt header: Qt defines "slots" as a macro.
#include "platform/workbook/application.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <future>
#include <stdexcept>
#include <thread>
#include <typeinfo>

#include "platform/dataset/dataset.h"
#include "platform/ui/application.h"
#include "platform/workbook/workbook.h"
#include "reports/frame/report_form.h"

namespace reports {

namespace {

DesktopScreen& desktop() {
    static DesktopScreen s;
    return s;
}

Screen* current = nullptr;

QString caption() { return QApplication::applicationName(); }

}  // namespace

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

Screen& screen() { return current ? *current : desktop(); }

ScreenOverride::ScreenOverride(Screen& s) : previous_(current) { current = &s; }
ScreenOverride::~ScreenOverride() { current = previous_; }

Hourglass::Hourglass() : was_(screen().hourglass()) { screen().setHourglass(true); }
Hourglass::~Hourglass() { screen().setHourglass(was_); }

// --- desktop

void DesktopScreen::message(const std::string& text) {
    QMessageBox::information(QApplication::activeWindow(), caption(), QString::fromStdString(text));
}

void DesktopScreen::error(std::exception_ptr error) {
    if (!isOrdinaryProblem(error)) return ui::reportUnhandledError(error, nullptr, true);
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        QMessageBox::warning(QApplication::activeWindow(), caption(), QString::fromStdString(e.what()));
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

void DesktopScreen::runModal(ReportForm& form) { form.exec(); }

void DesktopScreen::handOverWorkbook(wb::Application& app, wb::Workbook& book) { releaseServingEvents(app, book); }

void releaseServingEvents(wb::Application& app, wb::Workbook& book) {
    // Not joined: a thread that has let go of a big book may take long to end.
    std::promise<void> done;
    std::future<void> released = done.get_future();
    std::thread([&app, &book, done = std::move(done)]() mutable {
        try {
            app.release(book);
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    }).detach();
    while (released.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) screen().serveEvents();
    released.get();
}

// --- headless

void HeadlessScreen::message(const std::string& text) { events.push_back({Event::Message, text}); }
void HeadlessScreen::error(std::exception_ptr error) {
    std::string text = "unknown error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
    }
    events.push_back({Event::Error, text, !isOrdinaryProblem(error)});
}
void HeadlessScreen::beep() { events.push_back({Event::Beep, {}}); }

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

void HeadlessScreen::handOverWorkbook(wb::Application&, wb::Workbook& book) {
    events.push_back({Event::Workbook, {}});
    workbooks.push_back(&book);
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
std::vector<std::string> HeadlessScreen::faults() const {
    std::vector<std::string> out;
    for (const auto& e : events)
        if (e.kind == Event::Error && e.fault) out.push_back(e.text);
    return out;
}
int HeadlessScreen::beeps() const { return static_cast<int>(textsOf(events, Event::Beep).size()); }

void HeadlessScreen::clear() {
    events.clear();
    workbooks.clear();
    sessions = 0;
}

}  // namespace reports
