#include "reports/frame/screen.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>

#include "reports/frame/report_form.h"

namespace reports {

namespace {

DesktopScreen& desktop() {
    static DesktopScreen s;
    return s;
}

Screen* current = nullptr;

DesktopScreen::WorkbookHandOver& handOverHook() {
    static DesktopScreen::WorkbookHandOver hook;
    return hook;
}

QString caption() { return QApplication::applicationName(); }

}  // namespace

Screen& screen() { return current ? *current : desktop(); }

ScreenOverride::ScreenOverride(Screen& s) : previous_(current) { current = &s; }
ScreenOverride::~ScreenOverride() { current = previous_; }

Hourglass::Hourglass() : was_(screen().hourglass()) { screen().setHourglass(true); }
Hourglass::~Hourglass() { screen().setHourglass(was_); }

// --- desktop

void DesktopScreen::message(const std::string& text) {
    QMessageBox::information(QApplication::activeWindow(), caption(), QString::fromStdString(text));
}

void DesktopScreen::error(const std::string& text) {
    QMessageBox::critical(QApplication::activeWindow(), caption(), QString::fromStdString(text));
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
    label.repaint();
}

void DesktopScreen::runModal(ReportForm& form) { form.exec(); }

void DesktopScreen::handOverWorkbook(std::shared_ptr<workbook::Workbook> book) {
    if (handOverHook()) handOverHook()(std::move(book));
    else message("The finished workbook cannot be shown: no spreadsheet viewer is set up.");
}

void DesktopScreen::setWorkbookHandOver(WorkbookHandOver handOver) { handOverHook() = std::move(handOver); }

// --- headless

void HeadlessScreen::message(const std::string& text) { events.push_back({Event::Message, text}); }
void HeadlessScreen::error(const std::string& text) { events.push_back({Event::Error, text}); }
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

void HeadlessScreen::handOverWorkbook(std::shared_ptr<workbook::Workbook> book) {
    events.push_back({Event::Workbook, {}});
    workbooks.push_back(std::move(book));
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
