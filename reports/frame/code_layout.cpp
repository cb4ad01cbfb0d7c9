/*
 * Builds the tables that tell the two report forms how to lay themselves out for a report code,
 * and looks up a code's row. Each row names the codes it serves, a title, the tab to enable, the
 * settings made on named controls and, optionally, a tab to open. Small helpers make a Setting for
 * each Preset. reportsLayout and reports2Layout each build their table on first call and keep it
 * from then on.
 */
#include "reports/frame/code_layout.h"

namespace reports {

// Searches the rows in table order over every code of every row, and the first row listing the
// code wins. For example, "13" finds the row {"12", "13"}; a code listed twice would resolve to
// the earlier row.
const CodeLayout* FormLayoutRules::find(const std::string& code) const {
    for (const auto& row : codes)
        for (const auto& c : row.codes)
            if (c == code) return &row;
    return nullptr;
}

namespace {

// These helpers leave text empty; only Text and TabCaption carry one.
Setting show(std::string c) { return {std::move(c), Preset::Show, {}}; }
Setting hide(std::string c) { return {std::move(c), Preset::Hide, {}}; }
Setting thisYear(std::string c) { return {std::move(c), Preset::CurrentYear, {}}; }
Setting thisMonth(std::string c) { return {std::move(c), Preset::CurrentMonth, {}}; }
Setting text(std::string c, std::string t) { return {std::move(c), Preset::Text, std::move(t)}; }
Setting caption(std::string tab, std::string t) { return {std::move(tab), Preset::TabCaption, std::move(t)}; }

// The utility tab serves several tools; Label65 names the tool.
CodeLayout tool(const std::string& code, const std::string& title, const std::string& heading,
                std::vector<Setting> more) {
    // The heading setting comes first, followed by `more` in the order given. Every tool row
    // enables TabSheet17 and leaves openTab empty.
    std::vector<Setting> s{text("Label65", heading)};
    s.insert(s.end(), more.begin(), more.end());
    return {{code}, title, "TabSheet17", std::move(s)};
}

FormLayoutRules buildReports() {
    FormLayoutRules r;
    // Both spin edits get this year for every code. The code's own row comes after, so code 10
    // also gets UpToThisYear on RzSpinEdit2.
    r.always = {thisYear("RzSpinEdit1"), thisYear("RzSpinEdit2")};
    r.emptyOtherCaptions = true;
    // With emptyOtherCaptions on, the tabs a code cannot select lose their caption, all except
    // TabSheet20.
    r.captionKeeper = "TabSheet20";
    const std::vector<Setting> memosHidden{hide("Memo1"), hide("Memo2")};
    // Puts the two memo hides in front of the extra settings. It captures memosHidden by
    // reference, so it is used only inside this function.
    auto withMemosHidden = [&](std::vector<Setting> more) {
        std::vector<Setting> s = memosHidden;
        s.insert(s.end(), more.begin(), more.end());
        return s;
    };
    // Codes are compared as strings, so "5.5" is a code of its own. Codes 4, 5 and 5.5 share
    // TabSheet4. Codes 11 and 18 share TabSheet10 and differ only in which check boxes and labels
    // they show.
    r.codes = {
        {{"1"}, "Sales Call Statistics", "TabSheet1", {show("RzCheckList2")}},
        {{"2"}, "Annual Group Report by Month", "TabSheet2", {thisYear("RzSpinEditYear"), hide("RzCheckList2")}},
        {{"3"}, "Rooms Pace Report", "TabSheet3", {thisYear("RzSpinEditSetup"), thisMonth("ComboBox2")}},
        {{"4"}, "Trace Statistics Detail Report", "TabSheet4", {}},
        {{"5"}, "Trace Statistics Summary Report", "TabSheet4", {}},
        {{"5.5"}, "Trace Detail Report", "TabSheet4", {}},
        {{"6"}, "New Account Report", "TabSheet5", {}},
        {{"7"}, "Account Reports", "TabSheet6",
         {caption("TabSheet6", "Account List"), hide("Label35"), hide("Label12"), hide("Label13"),
          hide("RzDateTimeEdit5"), hide("RzDateTimeEdit6"), hide("Label30"), hide("Edit2"), hide("Label36"),
          hide("Label37"), hide("Label38"), hide("RzDateTimeEdit19"), hide("RzDateTimeEdit20"),
          hide("RzRadioButton10"), hide("RzRadioButton11"), hide("CheckBox9")}},
        {{"8"}, "Call Discrepancy Report", "TabSheet7", {}},
        {{"9"}, "New Groups Report", "TabSheet8", {}},
        {{"10"}, "Hotel Performance Report", "TabSheet9",
         {hide("RzDateTimeEdit11"), {"RzSpinEdit2", Preset::UpToThisYear, {}}, thisMonth("ComboBox1"),
          thisMonth("ComboBox3")}},
        {{"11"}, "Tracking Report", "TabSheet10",
         {show("RzDateTimeEdit13"), show("RzDateTimeEdit14"), hide("CheckBox20"), show("CheckBox13"),
          show("CheckBox14"), show("CheckBox15"), show("Label42"), show("Label44")}},
        {{"18"}, "Tracking Report", "TabSheet10",
         {show("RzDateTimeEdit13"), show("RzDateTimeEdit14"), show("CheckBox20"), hide("CheckBox13"),
          hide("CheckBox14"), hide("CheckBox15"), hide("Label42"), hide("Label44")}},
        {{"12", "13"}, "Pace Report w/New Business", "TabSheet11", {thisYear("RzSpinEdit3")}},
        {{"14"}, "Check Room Allocation Variance", "TabSheet12", {thisYear("RzSpinEdit3")}},
        {{"15"}, "Lost Business", "TabSheet13", {thisYear("RzSpinEdit3")}},
        {{"16"}, "List Codes", "TabSheet14", {}},
        {{"17"}, "New Pace Report w/New Business Booked", "TabSheet15",
         {thisYear("RzSpinEdit4"), thisYear("RzSpinEdit6"), thisMonth("ComboBox5"), thisMonth("ComboBox6")}},
        {{"19"}, "List Goals", "TabSheet16", {}},
        {{"26"}, "Sales Calls", "TabSheet18", {}},
        {{"30"}, "Sales Calls", "TabSheet19", {caption("TabSheet20", "")}},
        {{"31"}, "DERO Summary", "TabSheet20", {thisYear("RzSpinEdit8"), thisMonth("ComboBox8")}},
        tool("20", "List Goals", "Check GUID in Appt2", memosHidden),
        tool("21", "List Goals", "Set Call Description In Call Goal File", memosHidden),
        tool("22", "List Goals", "Check Lost Business File", memosHidden),
        tool("23", "List Goals", "Run SQL", {show("Memo1")}),
        tool("24", "Count Contacts", "Count Contacts", memosHidden),
        tool("25", "List Goals", "Check Pace", memosHidden),
        tool("27", "List Goals", "List Contacts",
             {hide("Memo2"), show("CheckBox33"), show("CheckBox38"), hide("CheckBox32")}),
        tool("28", "List Goals", "Account Stats",
             withMemosHidden({show("Label98"), {"DateTimePicker1", Preset::Today, {}}, show("DateTimePicker1")})),
        tool("29", "List Goals", "Rebuild Account Stats", memosHidden),
        tool("32", "List Goals", "Check For BEO_COMPLETE Column in Groups", memosHidden),
    };
    return r;
}

FormLayoutRules buildReports2() {
    FormLayoutRules r;
    // This table has no always settings and keeps every tab caption. Rows 5 and 6 leave enabledTab
    // empty, so every tab stays as designed, and give an openTab instead. Row 4 keeps its designed
    // title.
    r.codes = {
        {{"1"}, "24 Month Pace Report", "TabSheet1", {thisYear("RzSpinEdit4"), thisMonth("ComboBox5")}},
        {{"2"}, "DERO Whos and WOWs Report", "TabSheet2", {caption("TabSheet2", "DERO WOW Report")}},
        {{"3"}, "Document Manager", "TabSheet3", {}},
        {{"4"}, "", "TabSheet4", {caption("TabSheet4", "Key Accts/Natl Accts")}},
        {{"5"}, "Account Profiles", "", {}, "TabSheet5"},
        {{"6"}, "Table Structure", "", {}, "TabSheet6"},
        {{"7"}, "Top Accounts-Contacts", "TabSheet4", {caption("TabSheet7", "Key Accts/Natl Accts")}},
    };
    return r;
}

}  // namespace

const FormLayoutRules& reportsLayout() {
    // A function-local static, built on the first call. The language runs its initialisation once
    // even if first calls race.
    static const FormLayoutRules rules = buildReports();
    return rules;
}

const FormLayoutRules& reports2Layout() {
    static const FormLayoutRules rules = buildReports2();
    return rules;
}

}  // namespace reports
