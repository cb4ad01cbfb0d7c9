#pragma once
// The options of the sales results flash report, read from the "Hotel
// Performance Report" tab of the first report form (and two boxes of the
// "Sales Call Stats" tab), and the month range they give.

#include <string>
#include <string_view>

#include "platform/core/date.h"
#include "reports/frame/connect/dialect.h"

namespace reports {
class ReportForm;
}

namespace reports::flash {

// The three status boxes; a status is ticked when its box is.
struct StatusBoxes {
    bool definites = true;    // RzCheckBox5
    bool tentatives = false;  // RzCheckBox6
    bool prospects = false;   // RzCheckBox7
    bool ticked(std::string_view status) const;
};

struct FlashOptions {
    std::string beginMonth = "01";  // ComboBox1
    int beginYear = 2010;           // RzSpinEdit1
    std::string endMonth = "01";    // ComboBox3
    int endYear = 2010;             // RzSpinEdit2
    core::Date actualsThrough;      // RzDateTimeEdit12; null when empty
    StatusBoxes status;
    bool gross = false;                // RzRadioButton13 "Gross" (else "Net")
    bool netConsumption = false;       // CheckBox22 "Print Net Reveue Instead of Actuals"
    bool transient = false;            // CheckBox24 "Include Transient Tracking in Group Consumption"
    bool groupGoalsOnly = true;        // CheckBox21 "Include "Group" Goals Only"
    bool hidePoints = false;           // CheckBox5 "Print Without Total Points" (this tab)
    bool catering = false;             // RzCheckBox14 "Include Catering"
    bool removeFormatting = false;     // RzCheckBox8 "Remove Formatting"
    bool callTotalsHeadingOff = true;  // CheckBox3 "Print Without Total Points" (Sales Call Stats tab)
    bool allCallTypes = false;         // CheckBox26 "Total Goals For All Call Types"
};

FlashOptions readFlashOptions(const ReportForm& form);

// The first day of the first month, the last day of the last month and the
// length of the range in months of 29.5 days, to the nearest whole number.
struct FlashPeriod {
    core::Date first;
    core::Date last;
    int monthCount = 0;

    DateRange range() const { return {first, last}; }
};

// Throws std::invalid_argument naming the control when a month is not "01".."12"
// or a year is out of the calendar. An ending month before the beginning month
// gives a negative month count.
FlashPeriod flashPeriod(const FlashOptions& o);

}  // namespace reports::flash
