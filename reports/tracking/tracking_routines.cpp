/*
 * Registers the five tracking report routines by name. Each routine reads the form's options and
 * hands them, with the unit and the shared workbook application, to its runner. TrackingRep3 alone
 * checks the accounts count before running, and the routines that report per hotel get a callback
 * showing the current hotel code in Label74.
 */
#include "reports/tracking/tracking_routines.h"

#include <QLineEdit>

#include "reports/frame/reports_forms.h"
#include "reports/frame/routines.h"
#include "reports/frame/screen.h"
#include "reports/tracking/account_rates.h"
#include "reports/tracking/all_properties.h"
#include "reports/tracking/by_hotel.h"
#include "reports/tracking/by_sales_person.h"
#include "reports/tracking/top_accounts.h"

namespace reports {

namespace {

using namespace tracking;

HotelProgress progressLabel(TReports& f) {
    // The callback holds the form by reference, so it is valid only while that form lives.
    return [&f](const std::string& code) { f.setProgress("Label74", code); };
}

void TrackingRep3(TReports& f) {
    const TrackingOptions o = readTrackingOptions(f);
    const std::optional<int> n = accountsPerHotel(o.accountsText);
    // An invalid count shows the notice and returns before any data is gathered or any workbook is
    // opened.
    if (!n) {
        screen().message(kAccountsNotice);
        return;
    }
    int perHotel = *n;
    // A count of 0 means all accounts. It becomes kAllAccounts (1000), and the field is rewritten
    // so the form shows the number actually used.
    if (perHotel == 0) {
        perHotel = kAllAccounts;
        f.edit("Edit3")->setText(QString::number(kAllAccounts));
    }
    runTrackingRep3(f.unit(), o, perHotel, f.memTable("kbmMemTable4"), wb::Application::shared(), progressLabel(f));
}

}  // namespace

void registerTrackingRoutines() {
    registerReportsRoutine("TrackingRep", [](TReports& f) {
        runTrackingRep(f.unit(), readTrackingOptions(f), wb::Application::shared());
    });
    registerReportsRoutine("TrackingRep2", [](TReports& f) {
        runTrackingRep2(f.unit(), readTrackingOptions(f), wb::Application::shared());
    });
    registerReportsRoutine("TrackingRep3", TrackingRep3);
    registerReportsRoutine("TrackingRep4", [](TReports& f) {
        runTrackingRep4(f.unit(), readTrackingOptions(f), wb::Application::shared(), progressLabel(f));
    });
    registerReportsRoutine("TrackingRep5", [](TReports& f) {
        runTrackingRep5(f.unit(), readTrackingOptions(f), wb::Application::shared(), progressLabel(f));
    });
}

}  // namespace reports
