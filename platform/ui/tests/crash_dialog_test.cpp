/*
 * Tests the crash handling. In the first test an exception thrown from an event handler brings up
 * the CrashDialog, a timer presses Save and Continue, and the saved report is checked for the
 * error text, the program name, the time and the throwing function in its stack. The second test
 * drives a dialog directly: the result of reject with and without continuing, a save into a folder
 * that cannot exist, printing through a replaced print step, and mailing through a shell script
 * and through programs that fail. Both tests share one application object.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <stdexcept>

#include "platform/ui/application.h"
#include "platform/ui/crash_dialog.h"

namespace fs = std::filesystem;

namespace {

ui::Application& app() {
    // Static because the application object keeps referring to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own statics may already be gone. Other tests of this program may have made it.
    static auto* a = qApp ? static_cast<ui::Application*>(qApp) : new ui::Application(argc, argv);
    return *a;
}

struct TempFolder {
    fs::path path;
    TempFolder() {
        // The process id plus a per-process counter give distinct names across runs and within
        // one, e.g. ui_tests_4711_0 then ui_tests_4711_1.
        path = fs::temp_directory_path() / ("ui_tests_" + std::to_string(::getpid()) + "_" +
                                            std::to_string(counter++));
        fs::create_directories(path);
    }
    // Removing the folder also deletes any report written inside it.
    ~TempFolder() { fs::remove_all(path); }
    static inline int counter = 0;
};

// A file that cannot be opened yields an empty string.
std::string readAll(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Presses the named buttons of the crash dialog once it is showing.
void pressWhenShown(std::vector<const char*> buttons) {
    // Polls every 10 ms because the dialog appears during event processing, where only a queued
    // callback like this can act on it; the timer stops and deletes itself at the first visible
    // dialog.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, buttons] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != "CrashDialog" || !w->isVisible()) continue;
            poll->stop();
            poll->deleteLater();
            // Buttons are found by object name and clicked in the order given, e.g. save before
            // continue.
            for (const char* b : buttons) w->findChild<QPushButton*>(b)->click();
            return;
        }
    });
    poll->start(10);
}

}  // namespace

// An object whose event handler fails like a buggy menu handler would.
// Outside the anonymous namespace so the stack can name it.
class FailingReceiver : public QObject {
public:
    bool event(QEvent* e) override {
        // Only QEvent::User throws, so any other event the object receives stays harmless.
        if (e->type() == QEvent::User) failDeepInside();
        return QObject::event(e);
    }
    // noinline keeps this function in its own stack frame, so its name can show in the recorded
    // stack.
    [[gnu::noinline]] static void failDeepInside() { throw std::runtime_error("deliberate failure 42"); }
};

TEST(CrashDialog, UnhandledEventErrorShowsDialogSavesReportAndContinues) {
    app();
    TempFolder folder;
    // Reports from here on are saved into the temporary folder under this program name.
    ui::setCrashHandling({"ORV Test 3.20", folder.path});

    QWidget userWindow;
    userWindow.setWindowTitle("open work");
    userWindow.show();

    FailingReceiver receiver;
    // The presser is armed before the failing event is posted, so it is already polling when the
    // dialog shows.
    pressWhenShown({"saveButton", "continueButton"});
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    bool laterEventDelivered = false;
    // This fires only if the event loop keeps going after Continue; the loop gives up after 200
    // rounds of up to 20 ms processing and a 5 ms sleep.
    QTimer::singleShot(50, [&] { laterEventDelivered = true; });
    for (int i = 0; i < 200 && !laterEventDelivered; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }

    EXPECT_TRUE(laterEventDelivered) << "the event loop goes on after Continue";
    EXPECT_TRUE(userWindow.isVisible()) << "the user's window is kept";
    const fs::path report = folder.path / "orvcrerror.txt";
    ASSERT_TRUE(fs::exists(report));
    const std::string text = readAll(report);
    EXPECT_NE(text.find("std::runtime_error: deliberate failure 42"), std::string::npos) << text;
    EXPECT_NE(text.find("Program: ORV Test 3.20"), std::string::npos);
    // Checks only that the time starts with 20, not the whole timestamp.
    EXPECT_NE(text.find("Time: 20"), std::string::npos);
    EXPECT_NE(text.find("failDeepInside"), std::string::npos) << "stack names the throw site:\n" << text;
}

TEST(CrashDialog, ChoicesAndSaveFailure) {
    app();
    ui::CrashReport report{"std::logic_error: x", "2026-01-01 10:00:00", "ORV 3.20", {}};

    // Escape or the close box never ends the program while it can go on.
    ui::CrashDialog continuable(report, "/nonexistent-folder/for/sure", true);
    // reject is what Escape and the close box call.
    continuable.reject();
    EXPECT_EQ(continuable.result(), ui::CrashDialog::Continue);
    // The folder cannot exist, so saving fails and the status label says so.
    EXPECT_FALSE(continuable.saveReport());
    EXPECT_TRUE(continuable.findChild<QLabel*>("saveStatus")->text().contains("could not be saved"));

    // Print goes through the print step with the whole report.
    QString printed;
    // The replaced print step gets the whole report text, and its true is handed back; it is
    // cleared afterwards so later tests use no replacement.
    ui::CrashDialog::setPrinter([&](QWidget*, const QString& text) {
        printed = text;
        return true;
    });
    EXPECT_TRUE(continuable.printReport());
    EXPECT_TRUE(printed.contains("std::logic_error: x"));
    ui::CrashDialog::setPrinter({});

    // Mail saves the report and attaches it; without a mail program the dialog
    // says where the saved report is.
    const fs::path folder = fs::temp_directory_path() / ("crash-mail-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path mailer = folder / "mailer.sh";
    // The script writes its arguments, each followed by a space, to args, so the test can see how
    // the mail program was called.
    std::ofstream(mailer) << "#!/bin/sh\nprintf '%s ' \"$@\" > '" << (folder / "args").string() << "'\n";
    fs::permissions(mailer, fs::perms::owner_all);
    ui::CrashDialog mailing(report, folder, true);
    ui::CrashDialog::setMailProgram(mailer.string());
    EXPECT_TRUE(mailing.mailReport());
    // The report is saved into the dialog's folder as orvcrerror.txt before it is attached.
    EXPECT_NE(readAll(folder / "args").find("--attach " + (folder / "orvcrerror.txt").string()), std::string::npos);
    // A name that cannot be found and a program that exits with failure both count as no answer.
    for (const char* program : {"no-such-mail-program", "false"}) {
        ui::CrashDialog::setMailProgram(program);
        EXPECT_FALSE(mailing.mailReport());
        const QString status = mailing.findChild<QLabel*>("saveStatus")->text();
        EXPECT_TRUE(status.contains("No mail program answered")) << status.toStdString();
        EXPECT_TRUE(status.contains(QString::fromStdString((folder / "orvcrerror.txt").string())));
    }
    // Puts back xdg-email for whatever runs later.
    ui::CrashDialog::setMailProgram("xdg-email");
    fs::remove_all(folder);

    // Made with false for going on, the dialog has no Continue button, and rejecting it closes the
    // program.
    ui::CrashDialog fatal(report, fs::temp_directory_path(), false);
    EXPECT_EQ(fatal.findChild<QPushButton*>("continueButton"), nullptr);
    fatal.reject();
    EXPECT_EQ(fatal.result(), ui::CrashDialog::CloseProgram);
}
