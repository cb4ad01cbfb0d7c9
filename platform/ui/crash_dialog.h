#pragma once
// The dialog an unhandled error shows: the error and the report, with Continue,
// Close Program, Save Report ("orvcrerror.txt" in the report folder), Print
// (the system print dialog) and Mail (the desktop's mail program with the
// saved report attached).

#include <QDialog>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/ui/crash_report.h"

class QLabel;
class QPushButton;

namespace ui {

class CrashDialog : public QDialog {
public:
    // exec() answers one of these. Escape and the close box mean Continue while
    // the program can go on, so no key press ends it by accident.
    enum Choice { Continue = 1, CloseProgram = 2 };

    // Without `canContinue` (the process cannot go on) only Close Program and
    // Save Report are offered.
    CrashDialog(CrashReport report, std::filesystem::path reportFolder, bool canContinue,
                QWidget* parent = nullptr);

    // Writes the report file; the dialog shows where, or why it failed.
    bool saveReport();
    // Shows the print dialog and prints the report; false when cancelled.
    bool printReport();
    // Saves the report and hands it to the mail program as an attachment; where
    // none answers, the dialog says where the saved report is.
    bool mailReport();

    // The print step (tests replace it): gets the report text, answers whether it printed.
    using Printer = std::function<bool(QWidget* parent, const QString& text)>;
    static void setPrinter(Printer p);
    // The mail program, called as: PROGRAM --subject S --attach FILE ("xdg-email").
    static void setMailProgram(std::string program);
    std::filesystem::path reportPath() const { return folder_ / kCrashReportFileName; }

    void reject() override;

private:
    CrashReport report_;
    std::filesystem::path folder_;
    bool canContinue_;
    QLabel* status_ = nullptr;
};

}  // namespace ui
