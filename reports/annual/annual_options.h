#pragma once
// The options of the annual group report, read from its tab.

#include <string>

namespace reports {
class ReportForm;
}

namespace reports::annual {

struct AnnualOptions {
    int year = 0;                  // RzSpinEditYear
    std::string segment;           // RzButtonEditSegment, as typed
    bool net = true;               // RzRadioButton2 "Net Rooms:"
    bool tentatives = true;        // RadioButton2 "Definites + Tentatives"
    bool useActuals = true;        // CheckBox1 "Use Actuals for Previous Dates:"
    bool printActuals = false;     // CheckBox23 "Print Actuals Instead of Budget"
    bool separateLayout = false;   // CheckBox37 "Separate Definites && Tentatives"
    bool sortByVariance = false;   // CheckBox6
    bool sortByName = false;       // CheckBox7
    bool sortByBudgetRevenue = false;  // CheckBox16
    bool sortByBudgetRooms = false;    // CheckBox18
    bool sortByBudgetAdr = false;      // CheckBox19

    // The room blocks are limited to the segment when it holds more than blanks.
    bool limitsSegment() const;
    // Page headings without region captions.
    bool sortedMode() const { return sortByVariance || sortByName; }
};

AnnualOptions readAnnualOptions(const ReportForm& form);

// Ticking "Print Actuals Instead of Budget" clears "Use Actuals for Previous
// Dates:"; the handler sits on CheckBox23 and CheckBox37.
void attachActualsHandler(ReportForm& form);

}  // namespace reports::annual
