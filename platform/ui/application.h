#pragma once
// The program's application object: an exception that no handler caught, in any
// event the loop delivers, ends at the crash dialog instead of ending the
// process; the user continues (every window stays as it was), closes the
// program, or saves the report. Exceptions outside the event loop reach the
// same dialog through std::terminate, where continuing is not possible.

#include <QApplication>

#include <exception>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/ui/crash_report.h"

namespace ui {

struct CrashHandling {
    std::string program;                // name and version written into reports
    std::filesystem::path reportFolder; // where Save Report writes orvcrerror.txt
};
void setCrashHandling(CrashHandling handling);
const CrashHandling& crashHandling();

// Shows the crash dialog for the exception (modal, on the user-interface
// thread) and acts on the choice; returns when the user chose Continue.
// While one crash dialog is open, further errors are written to stderr only.
void reportUnhandledError(std::exception_ptr error, const void* thrownObject, bool canContinue);

// Routes std::terminate to the crash dialog (then the process aborts).
void installTerminateHandler();

class Application : public QApplication {
public:
    // Numbers keep the C library's "C" form (core::keepCNumbers); the rest
    // of the locale follows the desktop.
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace ui
