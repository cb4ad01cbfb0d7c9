/*
 * A date widget made of a masked line edit and a "..." button that opens a calendar popup. date()
 * and setDate() convert between the edit's text and core::Date through core's short-date parsing
 * and formatting. The popup writes the picked date back through setDate(), so typing and picking
 * end in the same text. Focus goes to the line edit through the focus proxy.
 */
#include "reports/frame/date_edit.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/core/clock.h"

namespace reports {

DateEdit::DateEdit(QWidget* parent) : QWidget(parent), edit_(new QLineEdit(this)), button_(new QToolButton(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // The mask of the display format: typed digits fill MM/DD/YY and nothing
    // else can be typed, so what is shown is what the report reads.
    edit_->setInputMask(QStringLiteral("99/99/99;_"));
    button_->setText(QStringLiteral("..."));
    // The button never takes focus, so tabbing and the focus proxy always land on the line edit.
    button_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(edit_, 1);
    row->addWidget(button_);
    QObject::connect(button_, &QToolButton::clicked, this, [this] { pickFromCalendar(); });
    setFocusProxy(edit_);
}

core::Date DateEdit::date() const {
    // An empty or partly typed edit ("01/01/2_") is no date.
    if (!edit_->hasAcceptableInput()) return {};
    return core::parseShortDate(edit_->text().toStdString());
}

void DateEdit::setDate(core::Date d) {
    // A null date empties the text; an empty edit fails the mask, so date() then reads back the
    // null date.
    edit_->setText(d.isNull() ? QString() : QString::fromStdString(core::shortDate(d)));
}

bool DateEdit::hasDate() const {
    core::Date d = date();
    // Besides the null date, a date whose serial is zero or below is refused, so the zero date
    // itself counts as no date.
    return !d.isNull() && d.serial() > 0;
}

void DateEdit::pickFromCalendar() {
    QDialog popup(this, Qt::Popup);
    auto* box = new QVBoxLayout(&popup);
    box->setContentsMargins(0, 0, 0, 0);
    auto* calendar = new QCalendarWidget(&popup);
    box->addWidget(calendar);
    core::Date start = date();
    // An empty edit opens the calendar on today rather than on an invalid date.
    if (start.isNull()) start = core::today();
    calendar->setSelectedDate(QDate(start.year(), start.month(), start.day()));
    // A click or an activation both set the date and close the popup. The lambdas hold popup and
    // this by reference, which works because exec() does not return until the popup closes.
    QObject::connect(calendar, &QCalendarWidget::clicked, &popup, [&](QDate picked) {
        setDate(core::Date::fromYmd(picked.year(), picked.month(), picked.day()));
        popup.accept();
    });
    QObject::connect(calendar, &QCalendarWidget::activated, &popup, [&](QDate picked) {
        setDate(core::Date::fromYmd(picked.year(), picked.month(), picked.day()));
        popup.accept();
    });
    // The popup opens just below the widget's left edge, in screen coordinates.
    popup.move(mapToGlobal(QPoint(0, height())));
    popup.exec();
}

}  // namespace reports
