/*
 * Shows the shell's message boxes with QMessageBox unless a handler in one shared PromptHandlers
 * set takes the prompt. A function checks the handler that fits it (question, choice,
 * detailedError), falls back where shown to message, and only when none is set builds a box.
 * PromptOverride swaps the whole set in its constructor and puts the old one back in its
 * destructor.
 */
#include "platform/ui/prompts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <vector>

namespace ui {
namespace {

// A function-local static, so the set exists on first use; all prompts and every PromptOverride
// share this one instance.
PromptHandlers& handlers() {
    static PromptHandlers h;
    return h;
}

}  // namespace

void showMessage(QWidget* parent, const QString& text) {
    const QString caption = QApplication::applicationName();
    // A set message handler takes the prompt and no box is shown, so parent goes unused.
    if (handlers().message) return handlers().message(caption, text);
    QMessageBox::information(parent, caption, text);
}

void showSelectableMessage(QWidget* parent, const QString& text) {
    const QString caption = QApplication::applicationName();
    if (handlers().message) return handlers().message(caption, text);
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, parent);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}

void showMessageWithoutWaiting(QWidget* parent, const QString& text) {
    const QString caption = QApplication::applicationName();
    if (handlers().message) return handlers().message(caption, text);
    // Repeated clicks (a close box pressed again and again) stack no boxes: the one still open comes forward.
    static const char* const kName = "MessageWithoutWaiting";
    // Only a visible box with this object name and the same text is reused; a closed box fails the
    // isVisible test even before it is deleted.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* open = qobject_cast<QMessageBox*>(w);
            open && open->objectName() == kName && open->isVisible() && open->text() == text) {
            open->raise();
            open->activateWindow();
            return;
        }
    auto* box = new QMessageBox(QMessageBox::Information, caption, text, QMessageBox::Ok, parent);
    box->setObjectName(kName);
    // Freed on close and shown instead of exec'd, so the call returns at once and no caller has to
    // delete it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void showWarning(QWidget* parent, const QString& caption, const QString& text) {
    if (handlers().message) return handlers().message(caption, text);
    QMessageBox::warning(parent, caption, text);
}

// Goes through showWarning, so a set message handler gets it too.
void showError(QWidget* parent, const QString& text) { showWarning(parent, QApplication::applicationName(), text); }

void showError(QWidget* parent, const QString& text, const QString& details) {
    // Empty details take the plain path, so detailedError never receives empty details here.
    if (details.isEmpty()) return showError(parent, text);
    const QString caption = QApplication::applicationName();
    // detailedError is preferred; without it, message gets the text and the details are dropped.
    if (handlers().detailedError) return handlers().detailedError(caption, text, details);
    if (handlers().message) return handlers().message(caption, text);
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, parent);
    box.setDetailedText(details);
    box.exec();
}

bool askYesNo(QWidget* parent, const QString& caption, const QString& text) {
    if (handlers().question) return handlers().question(caption, text);
    // Only a press of Yes returns true; No is the default for Enter.
    return QMessageBox::warning(parent, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

int askChoice(QWidget* parent, const QString& caption, const QString& text, const QStringList& choices) {
    // For an empty list last is -1, and that is what comes back from every path below.
    const int last = int(choices.size()) - 1;
    if (handlers().choice) return handlers().choice(caption, text, choices);
    if (handlers().message) {
        handlers().message(caption, text);
        // Under a message handler the last choice, the one treated as Cancel, is taken.
        return last;
    }
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::NoButton, parent);
    std::vector<QPushButton*> buttons;
    for (int i = 0; i <= last; ++i)
        buttons.push_back(box.addButton(choices[i], i == last ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
    if (last >= 0) {  // Enter and Escape both take the choice that changes nothing
        box.setEscapeButton(buttons.back());
        box.setDefaultButton(buttons.back());
    }
    box.exec();
    // The clicked button is matched by pointer; with no match, last is returned.
    for (int i = 0; i <= last; ++i)
        if (box.clickedButton() == buttons[size_t(i)]) return i;
    return last;
}

// The old handlers are moved out before the new set goes in, and the destructor moves them back,
// so nested overrides unwind in reverse order.
PromptOverride::PromptOverride(PromptHandlers h) : previous_(std::move(handlers())) { handlers() = std::move(h); }
PromptOverride::~PromptOverride() { handlers() = std::move(previous_); }

}  // namespace ui
