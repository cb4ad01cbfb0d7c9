/*
 * Sets the default locale to US English, and gives date edits the month-first format with a
 * calendar popup.
 */
#include "platform/ui/date_format.h"

#include <QLocale>

namespace ui {

void applyProgramDateFormat() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

DateEdit::DateEdit(QWidget* parent) : QDateEdit(parent) {
    setDisplayFormat(kShortDateFormat);
    setCalendarPopup(true);
}

}  // namespace ui
