#include "reports/frame/control_spec.h"

namespace reports {

namespace {
ControlSpec make(std::string name, ControlKind kind, std::string caption = {}, std::string beside = {}) {
    ControlSpec c;
    c.name = std::move(name);
    c.kind = kind;
    c.caption = std::move(caption);
    c.beside = std::move(beside);
    return c;
}
}  // namespace

ControlSpec label(std::string name, std::string text) { return make(std::move(name), ControlKind::Label, std::move(text)); }
ControlSpec checkBox(std::string name, std::string caption) {
    return make(std::move(name), ControlKind::CheckBox, std::move(caption));
}
ControlSpec radio(std::string name, std::string caption) {
    return make(std::move(name), ControlKind::RadioButton, std::move(caption));
}
ControlSpec dateEdit(std::string name, std::string beside) {
    return make(std::move(name), ControlKind::DateEdit, {}, std::move(beside));
}
ControlSpec spinEdit(std::string name, std::string beside, int value, int minimum, int maximum) {
    auto c = make(std::move(name), ControlKind::SpinEdit, {}, std::move(beside));
    c.value = value;
    c.minimum = minimum;
    c.maximum = maximum;
    return c;
}
ControlSpec comboBox(std::string name, std::string beside, std::vector<std::string> items) {
    auto c = make(std::move(name), ControlKind::ComboBox, {}, std::move(beside));
    c.items = std::move(items);
    return c;
}
ControlSpec monthCombo(std::string name, std::string beside) {
    std::vector<std::string> months;
    for (int m = 1; m <= 12; ++m) months.push_back((m < 10 ? "0" : "") + std::to_string(m));
    return comboBox(std::move(name), std::move(beside), std::move(months));
}
ControlSpec edit(std::string name, std::string beside, std::string text) {
    return make(std::move(name), ControlKind::Edit, std::move(text), std::move(beside));
}
ControlSpec memo(std::string name) { return make(std::move(name), ControlKind::Memo); }
ControlSpec checkList(std::string name) { return make(std::move(name), ControlKind::CheckList); }
ControlSpec grid(std::string name) { return make(std::move(name), ControlKind::Grid); }
ControlSpec button(std::string name, std::string caption) {
    return make(std::move(name), ControlKind::Button, std::move(caption));
}
ControlSpec groupBox(std::string name, std::string caption) {
    return make(std::move(name), ControlKind::GroupBox, std::move(caption));
}

}  // namespace reports
