#pragma once
// The message boxes of the login and user windows. Tests replace the handlers
// (PromptOverride) so a modal box never blocks an offscreen run.

#include <QString>
#include <functional>

class QWidget;

namespace login {

// A plain message box with OK.
void showMessage(QWidget* parent, const QString& text);
// A warning box with Yes and No, No the default; true for Yes.
bool askYesNo(QWidget* parent, const QString& caption, const QString& text);

struct PromptHandlers {
    std::function<void(const QString& text)> message;
    std::function<bool(const QString& caption, const QString& text)> question;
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

}  // namespace login
