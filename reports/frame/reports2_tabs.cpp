// The design of TReports2: seven tab sheets with the option controls its
// routines read by name.
#include "reports/frame/control_def.h"

namespace reports {

namespace {

// Builds the seven TReports2 tab definitions in display order. The routines find each control by
// its component name, so renaming a control here breaks every routine that reads it. Chained calls
// such as tick(), right(), hide() and in() adjust a control. in() names a group box declared
// earlier in the same tab, as GroupBox1 in TabSheet2. TabSheet5 has an empty control list.
std::vector<TabDef> buildReports2Tabs() {
    // Some controls carry starting values that routines see when the user leaves them alone: 2010
    // for the year spin edit, "50" in RzEdit1, and the contract folder selected in cxComboBox1.
    // Controls given an empty name have no name a routine could look them up by.
    return {
        {"TabSheet1", "24 Month Pace Report", {
            monthCombo("ComboBox5", "Begin Month:"),
            spinEdit("RzSpinEdit4", "Year:", 2010).right(),
            radio("RzRadioButton21", "Net Rooms:").tick(),
            radio("RzRadioButton22", "Gross Rooms:").right(),
            checkBox("RzCheckBox12", "Show Budget"),
            checkBox("RzCheckBox13", "Definites Only"),
            checkBox("RzCheckBox15", "Include Business Booked Past Report Year"),
            checkBox("RzCheckBox16", "Use Month To Date Actuals for Current Month"),
            checkBox("RzCheckBox17", "Include Last Year Numbers").tick(),
            label("", "New Business Booked During"),
            dateEdit("RzDateTimeEdit23", "Beginning Date:"),
            dateEdit("RzDateTimeEdit24", "Ending Date:"),
            label("Label59", "Processing:"),
            label("Label60").right(),
        }},
        {"TabSheet2", "TabSheet2", {
            groupBox("GroupBox1"),
            dateEdit("RzDateTimeEdit1", "Beginning Date:").in("GroupBox1"),
            dateEdit("RzDateTimeEdit2", "Ending Date:").in("GroupBox1"),
            checkBox("CheckBox2", "Only Print Calls With Goals").hide(),
            checkBox("CheckBox1", "Exclude Generic Accounts:").tick(),
            checkBox("CheckBox4", "Include Key Accounts"),
            checkBox("CheckBox5", "Quenmoor"),
            checkBox("CheckBox6", "YTD"),
            checkList("RzCheckList2"),
            edit("RzButtonEditLoccode", "").upper(10).hide(),
            label("", "Processing:"),
            label("Label5").right(),
        }},
        {"TabSheet3", "Document MGR", {
            groupBox("cxGroupBox1", "Upload Document"),
            edit("Edit1", "File To Upload:").in("cxGroupBox1"),
            button("BitBtn3", "...").in("cxGroupBox1").right(),
            edit("Edit3", "Doc Description:").in("cxGroupBox1"),
            comboBox("cxComboBox1", "Merge From:", {"C:\\ORVR\\Contract\\", "C:\\ORVR\\Letters\\"})
                .with("C:\\ORVR\\Contract\\").in("cxGroupBox1"),
            radio("cxRadioButton1", "Bookings").tick().hide().in("cxGroupBox1"),
            radio("cxRadioButton2", "Letters").hide().in("cxGroupBox1").right(),
            button("cxButton4", "Upload").in("cxGroupBox1"),
            button("cxButton5", "Cancel").in("cxGroupBox1").right(),
            label("Label7"),
        }},
        {"TabSheet4", "Key Accts/Natl Accts", {
            label("", "Tracking Dates"),
            dateEdit("RzDateTimeEdit3", "Beginning Date:"),
            dateEdit("RzDateTimeEdit4", "Ending Date:"),
            checkBox("CheckBox7", "Include Key Accounts").tick(),
            checkBox("CheckBox8", "Include National Accounts").tick(),
        }},
        {"TabSheet5", "Account Profiles", {}},
        {"TabSheet6", "Table Structures", {
            edit("Edit2", "Table Name:"),
            edit("Edit4", "Field Name:"),
            label("", "Processing:"),
            label("Label14").right(),
        }},
        {"TabSheet7", "Top Accts-Contacts", {
            dateEdit("RzDateTimeEdit5", "Beginning Date:"),
            dateEdit("RzDateTimeEdit6", "Ending Date:"),
            edit("RzEdit1", "Room Nights:", "50"),
            groupBox("GroupBox4"),
            radio("RzRadioButton3", "Actual Rooms").tick().in("GroupBox4"),
            radio("RzRadioButton1", "Net Rooms:").in("GroupBox4"),
            radio("RzRadioButton2", "Gross Rooms:").in("GroupBox4"),
            grid("cxGridDBTableView2"),
        }},
    };
}

}  // namespace

// Every call returns the same vector. TReports2's FormDesign keeps a pointer to it, so the data
// must outlive every form.
const std::vector<TabDef>& reports2Tabs() {
    // The function-local static is built once, on first use, and that first build is thread-safe
    // under C++11 rules. It is never rebuilt, so a change to buildReports2Tabs shows only after a
    // restart.
    static const std::vector<TabDef> tabs = buildReports2Tabs();
    return tabs;
}

}  // namespace reports
