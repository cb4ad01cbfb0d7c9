#pragma once
// The message boxes of the shell's windows. Tests install a PromptOverride so
// a modal box never blocks an offscreen run.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace ui {

// A plain message box with OK, captioned with the program's name.
void showMessage(QWidget* parent, const QString& text);
// A message whose text the user can select and copy (a file's path).
void showSelectableMessage(QWidget* parent, const QString& text);
// A message that leaves the program going (a run the window serves meanwhile):
// the box shows without waiting for its OK. While one with the same text is
// still open, that one comes to the front instead of a second.
void showMessageWithoutWaiting(QWidget* parent, const QString& text);
// A warning with OK.
void showWarning(QWidget* parent, const QString& caption, const QString& text);
// An error of an operation that failed: what failed and why, captioned with the program's name.
void showError(QWidget* parent, const QString& text);
// The same with a details part the user may open (a refused statement); empty
// details show the plain error.
void showError(QWidget* parent, const QString& text, const QString& details);
// A warning with Yes and No, No the default; true for Yes.
bool askYesNo(QWidget* parent, const QString& caption, const QString& text);

// A warning with one button per choice; the index of the one pressed, the last
// (taken for Cancel) when the box is closed otherwise.
int askChoice(QWidget* parent, const QString& caption, const QString& text, const QStringList& choices);

struct PromptHandlers {
    std::function<bool(const QString& caption, const QString& text)> question;
    std::function<void(const QString& caption, const QString& text)> message;
    // An error with details; when unset it goes to `message` without them.
    std::function<void(const QString& caption, const QString& text, const QString& details)> detailedError;
    // A choice among buttons; when unset it goes to `message` and the last choice is taken.
    std::function<int(const QString& caption, const QString& text, const QStringList& choices)> choice;
};

// While alive, prompts go to the given handlers instead of the screen.
class PromptOverride {
public:
    explicit PromptOverride(PromptHandlers handlers);
    ~PromptOverride();
    PromptOverride(const PromptOverride&) = delete;
    PromptOverride& operator=(const PromptOverride&) = delete;

private:
    PromptHandlers previous_;
};

}  // namespace ui
