#include "reports/frame/screen.h"

// Before any Qt header: Qt defines "slots" as a macro.
#include "platform/workbook/application.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <stdexcept>

#include "platform/ui/application.h"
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

void Screen::error(const std::string& text) { error(std::make_exception_ptr(std::runtime_error(text))); }

Screen& screen() { return current ? *current : desktop(); }

ScreenOverride::ScreenOverride(Screen& s) : previous_(current) { current = &s; }
ScreenOverride::~ScreenOverride() { current = previous_; }

Hourglass::Hourglass() : was_(screen().hourglass()) { screen().setHourglass(true); }
Hourglass::~Hourglass() { screen().setHourglass(was_); }

// --- desktop

void DesktopScreen::message(const std::string& text) {
    QMessageBox::information(QApplication::activeWindow(), caption(), QString::fromStdString(text));
}

void DesktopScreen::error(std::exception_ptr error) { ui::reportUnhandledError(error, nullptr, true); }

void DesktopScreen::beep() { QApplication::beep(); }

void DesktopScreen::setHourglass(bool on) {
    if (on == busy_) return;
    busy_ = on;
    if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
}

void DesktopScreen::progress(QLabel& label, const std::string& text) {
    label.setText(QString::fromStdString(text));
    label.repaint();
}

void DesktopScreen::runModal(ReportForm& form) { form.exec(); }

void DesktopScreen::handOverWorkbook(wb::Application& app, wb::Workbook& book) { app.release(book); }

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
    events.push_back({Event::Error, text});
}
void HeadlessScreen::beep() { events.push_back({Event::Beep, {}}); }

void HeadlessScreen::progress(QLabel& label, const std::string& text) {
    label.setText(QString::fromStdString(text));
    events.push_back({Event::Progress, label.objectName().toStdString() + "=" + text});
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
int HeadlessScreen::beeps() const { return static_cast<int>(textsOf(events, Event::Beep).size()); }

void HeadlessScreen::clear() {
    events.clear();
    workbooks.clear();
    sessions = 0;
}

}  // namespace reports
