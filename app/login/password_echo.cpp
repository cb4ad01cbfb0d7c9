/*
 * Makes an edit mask what is typed, appending an echo-character rule to whatever stylesheet it
 * already carries.
 */
#include "app/login/password_echo.h"

#include <QLineEdit>

namespace login {

void echoStars(QLineEdit* edit) {
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(edit->styleSheet() + " QLineEdit { lineedit-password-character: 42; }");
}

}  // namespace login
