#pragma once
// The program shows and reads dates month first with a two-digit year,
// "MM/dd/yy", whatever the machine's regional settings.

#include <QDateEdit>

namespace ui {

inline constexpr const char* kShortDateFormat = "MM/dd/yy";

// Makes the default locale month first (US English), so date widgets and
// locale-formatted dates follow the program's format. Call before creating widgets.
void applyProgramDateFormat();

// A date edit in the program's short date format.
class DateEdit : public QDateEdit {
public:
    explicit DateEdit(QWidget* parent = nullptr);
};

}  // namespace ui
