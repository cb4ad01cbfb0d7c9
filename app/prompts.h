#pragma once
// The message boxes of the tool windows. Tests install a PromptOverride so a
// modal box never blocks an offscreen run.

#include <QString>

#include <functional>

class QWidget;

namespace app {

// A warning with Yes and No, No the default; true for Yes.
bool askYesNo(QWidget* parent, const QString& caption, const QString& text);
// A warning with OK.
void showWarning(QWidget* parent, const QString& caption, const QString& text);
// An error of an operation that failed: what failed and why.
void showError(QWidget* parent, const QString& text);

struct PromptAnswers {
    std::function<bool(const QString& caption, const QString& text)> question;
    std::function<void(const QString& caption, const QString& text)> message;
};

// While alive, prompts go to the given handlers instead of the screen.
class PromptOverride {
public:
    explicit PromptOverride(PromptAnswers answers);
    ~PromptOverride();
    PromptOverride(const PromptOverride&) = delete;
    PromptOverride& operator=(const PromptOverride&) = delete;

private:
    PromptAnswers previous_;
};

}  // namespace app
