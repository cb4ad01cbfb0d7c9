// The message boxes that leave the program going.

#include "platform/ui/prompts.h"
#include "platform/ui/application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>

namespace {

int openBoxes(const QString& text) {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text() == text) ++n;
    return n;
}

// Each click on a close box that is refused says so: one box at a time, not one a click.
TEST(Prompts, AMessageWithoutWaitingShowsOnceWhileItIsOpen) {
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed, as the crash dialog's tests make it (whichever runs first).
    if (!qApp) new ui::Application(argc, argv);
    for (int i = 0; i < 3; ++i) ui::showMessageWithoutWaiting(nullptr, "A form is open.");
    ui::showMessageWithoutWaiting(nullptr, "A report runs.");
    EXPECT_EQ(openBoxes("A form is open."), 1);
    EXPECT_EQ(openBoxes("A report runs."), 1);
    // Once closed, the next click shows it again.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->text() == "A form is open.") box->close();
    ui::showMessageWithoutWaiting(nullptr, "A form is open.");
    EXPECT_EQ(openBoxes("A form is open."), 1);
}

}  // namespace
