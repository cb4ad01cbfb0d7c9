#pragma once
// Password edits echo "*" for every character typed, whatever the style's
// own password character.

class QLineEdit;

namespace login {

void echoStars(QLineEdit* edit);

}  // namespace login
