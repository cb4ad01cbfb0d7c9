/*
 * Gives the program one shared registry of report openers and one of login hooks, each made on
 * first use.
 */
#include "app/login_hook.h"
#include "app/report_openers.h"

namespace app {

ReportOpeners& reportOpeners() {
    static ReportOpeners openers;
    return openers;
}

LoginHooks& loginHooks() {
    static LoginHooks hooks;
    return hooks;
}

}  // namespace app
