#pragma once
// The design of a report form as data: its tab sheets and, per tab, the named
// controls with their captions, design values and visibility. The form builds
// its widgets from these tables; the layout per report code works on names.

#include <string>
#include <vector>

namespace reports {

enum class ControlKind {
    Label,
    CheckBox,
    RadioButton,
    DateEdit,
    SpinEdit,
    ComboBox,
    Edit,        // one-line edit (also the button edits)
    Memo,
    CheckList,
    Grid,
    Button,
    GroupBox,    // a container: later controls name it as their parent
};

struct ControlDef {
    std::string name;     // the component name, used as the object name
    ControlKind kind = ControlKind::Label;
    std::string caption;  // caption, label text or edit text
    std::string beside;   // an unnamed label placed before the control
    std::string parent;   // group box holding it; empty: the tab sheet
    std::string group;    // radio buttons of one group exclude each other
    std::vector<std::string> items;  // combo box items
    bool ticked = false;
    bool hidden = false;
    bool upperCase = false;
    bool sameRow = false;  // placed right of the previous control
    int maxLength = 0;
    int value = 0, minimum = 0, maximum = 0;  // spin edits

    // Modifiers for the tables.
    ControlDef tick() const { auto c = *this; c.ticked = true; return c; }
    ControlDef hide() const { auto c = *this; c.hidden = true; return c; }
    ControlDef upper(int maxLen = 0) const { auto c = *this; c.upperCase = true; c.maxLength = maxLen; return c; }
    ControlDef in(std::string box) const { auto c = *this; c.parent = std::move(box); return c; }
    ControlDef inGroup(std::string g) const { auto c = *this; c.group = std::move(g); return c; }
    ControlDef right() const { auto c = *this; c.sameRow = true; return c; }
    ControlDef with(std::string text) const { auto c = *this; c.caption = std::move(text); return c; }
};

struct TabDef {
    std::string name;     // "TabSheet1"
    std::string caption;  // design caption
    std::vector<ControlDef> controls;
};

// Builders for the tables.
ControlDef label(std::string name, std::string text = {});
ControlDef checkBox(std::string name, std::string caption);
ControlDef radio(std::string name, std::string caption);
ControlDef dateEdit(std::string name, std::string beside = {});
ControlDef spinEdit(std::string name, std::string beside, int value, int minimum = 1990, int maximum = 2050);
ControlDef comboBox(std::string name, std::string beside, std::vector<std::string> items);
ControlDef monthCombo(std::string name, std::string beside);  // items "01".."12"
ControlDef edit(std::string name, std::string beside, std::string text = {});
ControlDef memo(std::string name);
ControlDef checkList(std::string name);
ControlDef grid(std::string name);
ControlDef button(std::string name, std::string caption);
ControlDef groupBox(std::string name, std::string caption = {});

// The design of the two forms.
const std::vector<TabDef>& reportsTabs();   // TReports: TabSheet1..TabSheet20
const std::vector<TabDef>& reports2Tabs();  // TReports2: TabSheet1..TabSheet7

}  // namespace reports
