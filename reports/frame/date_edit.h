#pragma once
// A date edit that may be empty: the user types a month-first date ("MM/DD/yy")
// or picks one from the calendar button; an empty or unreadable text reads as
// no date.

#include <QWidget>

#include "platform/core/date.h"

class QLineEdit;
class QToolButton;

namespace reports {

class DateEdit : public QWidget {
    Q_OBJECT

public:
    explicit DateEdit(QWidget* parent = nullptr);

    // The null date when the edit is empty or its text is not a date.
    core::Date date() const;
    void setDate(core::Date d);  // the null date empties the edit
    void clear() { setDate(core::Date()); }
    // True when the edit holds a date after the zero date (1899-12-30).
    bool hasDate() const;

    QLineEdit* lineEdit() const { return edit_; }

private:
    void pickFromCalendar();

    QLineEdit* edit_;
    QToolButton* button_;
};

}  // namespace reports
