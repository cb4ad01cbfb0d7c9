/*
 * Turns the annual tab's widgets into an AnnualOptions value and wires the one interaction between
 * its actuals boxes. readAnnualOptions takes a snapshot, so later changes to the widgets need
 * another read.
 */
#include "reports/annual/annual_options.h"

#include <QCheckBox>

#include "platform/core/text.h"
#include "reports/frame/report_form.h"

namespace reports::annual {

// Trims before testing, so a segment of blanks only does not limit the room blocks.
bool AnnualOptions::limitsSegment() const { return !core::trimmed(segment).empty(); }

AnnualOptions readAnnualOptions(const ReportForm& f) {
    AnnualOptions o;
    o.separateLayout = f.isTicked("CheckBox37");
    o.year = f.value("RzSpinEditYear");
    o.segment = f.text("RzButtonEditSegment");
    o.net = f.isTicked("RzRadioButton2");
    o.tentatives = f.isTicked("RadioButton2");
    o.useActuals = f.isTicked("CheckBox1");
    o.printActuals = f.isTicked("CheckBox23");
    o.sortByVariance = f.isTicked("CheckBox6");
    o.sortByName = f.isTicked("CheckBox7");
    o.sortByBudgetRevenue = f.isTicked("CheckBox16");
    o.sortByBudgetRooms = f.isTicked("CheckBox18");
    o.sortByBudgetAdr = f.isTicked("CheckBox19");
    return o;
}

void attachActualsHandler(ReportForm& f) {
    QCheckBox* printActuals = f.checkBox("CheckBox23");
    QCheckBox* useActuals = f.checkBox("CheckBox1");
    // Both box pointers are captured by value. The handler only ever clears useActuals and never
    // ticks it. Because it runs on clicked, programmatic setChecked calls do not trigger it.
    auto handler = [printActuals, useActuals] {
        if (printActuals->isChecked()) useActuals->setChecked(false);
    };
    // Using useActuals as the context object ends both connections when that box is destroyed.
    QObject::connect(printActuals, &QCheckBox::clicked, useActuals, handler);
    QObject::connect(f.checkBox("CheckBox37"), &QCheckBox::clicked, useActuals, handler);
}

}  // namespace reports::annual
