/*
 * Sends every exception that escapes event delivery (notify) or reaches std::terminate to
 * reportUnhandledError. That function always writes the report to stderr, then shows the crash
 * dialog only on the user-interface thread when no dialog is already open. Errors from notify may
 * continue; a terminate-time error never does.
 */
#include "platform/ui/application.h"

#include <QThread>

#include <cstdio>
#include <cstdlib>

#include "platform/core/c_locale.h"
#include "platform/ui/crash_dialog.h"

namespace ui {
namespace {

CrashHandling& handlingState() {
    // Made on first use, so a report made before setCrashHandling gets an empty program name and
    // the working folder of that moment.
    static CrashHandling h{"", std::filesystem::current_path()};
    return h;
}

// Set while the dialog's own event loop runs, so an error raised meanwhile goes to stderr only,
// instead of opening a second dialog.
bool dialogOpen = false;

bool onUserInterfaceThread() {
    return QApplication::instance() && QThread::currentThread() == QApplication::instance()->thread();
}

[[noreturn]] void terminateHandler() {
    std::exception_ptr error = std::current_exception();
    if (error) reportUnhandledError(error, nullptr, false);
    std::fputs("The program ended because of an error it could not handle.\n", stderr);
    std::abort();
}

}  // namespace

void setCrashHandling(CrashHandling handling) { handlingState() = std::move(handling); }
const CrashHandling& crashHandling() { return handlingState(); }

void reportUnhandledError(std::exception_ptr error, const void* thrownObject, bool canContinue) {
    const CrashReport report = makeCrashReport(error, thrownObject, handlingState().program);
    std::fputs(formatCrashReport(report).c_str(), stderr);
    if (dialogOpen || !onUserInterfaceThread()) {
        if (!canContinue) std::abort();
        return;
    }
    dialogOpen = true;
    CrashDialog dialog(report, handlingState().reportFolder, canContinue, QApplication::activeWindow());
    int choice = dialog.exec();
    dialogOpen = false;
    // _Exit skips static destructors and atexit handlers, so all output streams are flushed by
    // hand first.
    if (choice == CrashDialog::CloseProgram || !canContinue) {
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
    }
}

void installTerminateHandler() { std::set_terminate(terminateHandler); }

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    core::keepCNumbers();  // QApplication took the desktop's locale, numbers too
    installTerminateHandler();
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        reportUnhandledError(std::current_exception(), &e, true);
    } catch (...) {
        reportUnhandledError(std::current_exception(), nullptr, true);
    }
    // After the user chose Continue, the event counts as not handled.
    return false;
}

}  // namespace ui
