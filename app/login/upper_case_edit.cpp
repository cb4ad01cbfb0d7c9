/*
 * Makes a line edit upper-case each user edit in place, restoring the cursor position that setText
 * would otherwise move.
 */
#include "app/login/upper_case_edit.h"

#include <QLineEdit>

#include "platform/core/text.h"

namespace login {

void forceUpperCase(QLineEdit* edit) {
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        QString upper = QString::fromStdString(core::toUpper(text.toStdString()));
        if (upper == text) return;
        int pos = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(pos);
    });
}

}  // namespace login
