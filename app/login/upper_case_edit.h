#pragma once
// Edits that force upper case as the user types (ASCII letters, as the stored
// logons and passwords are compared).

class QLineEdit;

namespace login {

void forceUpperCase(QLineEdit* edit);

}  // namespace login
