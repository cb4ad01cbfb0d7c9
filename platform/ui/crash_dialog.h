#pragma once
// The dialog an unhandled error shows: the error and the report, with Continue,
// Close Program and Save Report ("orvcrerror.txt" in the report folder).

#include <QDialog>

#include <filesystem>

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
    std::filesystem::path reportPath() const { return folder_ / kCrashReportFileName; }

    void reject() override;

private:
    CrashReport report_;
    std::filesystem::path folder_;
    bool canContinue_;
    QLabel* status_ = nullptr;
};

}  // namespace ui
