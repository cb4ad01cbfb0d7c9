/*
 * Builds the program's login services for a given folder and runs the login dialog modally; the
 * caller learns the outcome from the global logged-in flag, not from the dialog's result.
 */
#include "app/login/show_login.h"

#include "app/login/client_users_source.h"
#include "app/login/connection_catalogue.h"
#include "app/login/login_dialog.h"
#include "session/my_globals.h"
#include "session/settings.h"

namespace login {

LoginServices programLoginServices(const std::filesystem::path& programFolder) {
    LoginServices s;
    // Captured by value, so each open of the catalogue goes to the folder passed in.
    s.openCatalogue = [programFolder] { return openConnectionCatalogue(programFolder); };
    s.users = std::make_unique<ClientUsersSource>();
    s.service.matches = [](std::string_view typed) { return session::isServicePassword(typed); };
    s.service.salesId = session::settings().serviceSalesId;
    return s;
}

bool ShowLoginDialog(QWidget* parent, const std::filesystem::path& programFolder) {
    LoginDialog dialog(programLoginServices(programFolder), parent);
    dialog.exec();
    return MyGlobals::LoggedIn;
}

bool ShowLoginDialog(QWidget* parent) { return ShowLoginDialog(parent, std::filesystem::current_path()); }

}  // namespace login
