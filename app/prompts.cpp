/*
 * Routes the tool windows' prompts either to the handlers a PromptOverride installed or to Qt
 * message boxes.
 */
#include "app/prompts.h"

#include <QMessageBox>

#include "app/program_info.h"

namespace app {
namespace {

PromptAnswers& answers() {
    static PromptAnswers a;
    return a;
}

}  // namespace

bool askYesNo(QWidget* parent, const QString& caption, const QString& text) {
    // An installed question handler answers in place of the box.
    if (answers().question) return answers().question(caption, text);
    return QMessageBox::warning(parent, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

void showWarning(QWidget* parent, const QString& caption, const QString& text) {
    if (answers().message) return answers().message(caption, text);
    QMessageBox::warning(parent, caption, text);
}

void showError(QWidget* parent, const QString& text) { showWarning(parent, kApplicationTitle, text); }

// Saves the handlers in force and restores them on destruction, so nested overrides unwind in
// reverse order.
PromptOverride::PromptOverride(PromptAnswers a) : previous_(answers()) { answers() = std::move(a); }
PromptOverride::~PromptOverride() { answers() = std::move(previous_); }

}  // namespace app
