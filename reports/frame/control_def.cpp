/*
 * Builders that fill ControlDef rows for the form tables. make sets the four fields every control
 * shares and leaves the rest at their defaults. Each builder picks a kind and decides whether its
 * text goes to caption or to beside. spinEdit and comboBox then fill their own fields, and the
 * header's modifiers return changed copies for chaining.
 */
#include "reports/frame/control_def.h"

namespace reports {

namespace {
ControlDef make(std::string name, ControlKind kind, std::string caption = {}, std::string beside = {}) {
    ControlDef c;
    c.name = std::move(name);
    c.kind = kind;
    c.caption = std::move(caption);
    c.beside = std::move(beside);
    return c;
}
}  // namespace

// A label's text goes to caption; DateFieldName reads a captioned label as the name of the date
// edits after it.
ControlDef label(std::string name, std::string text) { return make(std::move(name), ControlKind::Label, std::move(text)); }
ControlDef checkBox(std::string name, std::string caption) {
    return make(std::move(name), ControlKind::CheckBox, std::move(caption));
}
ControlDef radio(std::string name, std::string caption) {
    return make(std::move(name), ControlKind::RadioButton, std::move(caption));
}
// Date edits have no caption; only their beside text, when given, names them.
ControlDef dateEdit(std::string name, std::string beside) {
    return make(std::move(name), ControlKind::DateEdit, {}, std::move(beside));
}
// minimum and maximum are stored as given; nothing here checks that value lies between them.
ControlDef spinEdit(std::string name, std::string beside, int value, int minimum, int maximum) {
    auto c = make(std::move(name), ControlKind::SpinEdit, {}, std::move(beside));
    c.value = value;
    c.minimum = minimum;
    c.maximum = maximum;
    return c;
}
ControlDef comboBox(std::string name, std::string beside, std::vector<std::string> items) {
    auto c = make(std::move(name), ControlKind::ComboBox, {}, std::move(beside));
    c.items = std::move(items);
    return c;
}
ControlDef monthCombo(std::string name, std::string beside) {
    std::vector<std::string> months;
    // Adds a leading zero below ten: 1 gives "01" and 12 gives "12", twelve items in month order.
    for (int m = 1; m <= 12; ++m) months.push_back((m < 10 ? "0" : "") + std::to_string(m));
    return comboBox(std::move(name), std::move(beside), std::move(months));
}
// The second argument becomes the label before the edit; the third, the starting text, is stored
// in caption.
ControlDef edit(std::string name, std::string beside, std::string text) {
    return make(std::move(name), ControlKind::Edit, std::move(text), std::move(beside));
}
ControlDef memo(std::string name) { return make(std::move(name), ControlKind::Memo); }
ControlDef checkList(std::string name) { return make(std::move(name), ControlKind::CheckList); }
ControlDef grid(std::string name) { return make(std::move(name), ControlKind::Grid); }
ControlDef button(std::string name, std::string caption) {
    return make(std::move(name), ControlKind::Button, std::move(caption));
}
ControlDef groupBox(std::string name, std::string caption) {
    return make(std::move(name), ControlKind::GroupBox, std::move(caption));
}

}  // namespace reports
