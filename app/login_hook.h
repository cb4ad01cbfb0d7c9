#pragma once
// The windows the shell shows but other parts build: the program's main() sets
// these hooks.
//
//   app::loginHooks().login = [](QWidget* mainWindow) { return showLoginDialog(mainWindow); };
//
// login: shows the login dialog modally over the main window and returns whether
// someone logged in (MyGlobals::LoggedIn). Without it the program reports that no
// login is available and ends.
// userAdministration: opens the user administration as a child of the main
// window's MDI area ("Browse Users File").

#include <functional>

class QMdiArea;
class QWidget;

namespace app {

struct LoginHooks {
    std::function<bool(QWidget* mainWindow)> login;
    std::function<void(QMdiArea* area)> userAdministration;
};

LoginHooks& loginHooks();

}  // namespace app
