#pragma once
// The program's login: the dialog "Login" shown modally over the main window,
// with the catalogue of the program folder, USERS through the middleware and
// the service password of the settings.

#include <filesystem>

#include "app/login/login_dialog.h"

class QWidget;

namespace login {

// What the program's dialog uses: LOGPATHCR of the folder, USERS over the
// middleware, the service password and sales id of the settings.
LoginServices programLoginServices(const std::filesystem::path& programFolder);

// Returns MyGlobals::LoggedIn: true only when a user's row was read in full.
bool ShowLoginDialog(QWidget* parent, const std::filesystem::path& programFolder);
// The program folder is the working folder.
bool ShowLoginDialog(QWidget* parent);

}  // namespace login
