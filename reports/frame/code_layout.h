#pragma once
// How each form lays itself out for a report code at show: the title, the one
// tab the user can select, and a few presets, as tables.

#include <string>
#include <vector>

namespace reports {

enum class Preset {
    Show,
    Hide,
    CurrentYear,     // spin edit value := this year
    UpToThisYear,    // spin edit upper limit := this year
    CurrentMonth,    // month combo box := this month's item
    Today,           // date edit := today
    Text,            // label or edit text := `text`
    TabCaption,      // a tab sheet's caption := `text`
};

struct Setting {
    std::string control;
    Preset what;
    std::string text;
};

struct CodeLayout {
    std::vector<std::string> codes;
    std::string title;        // empty: the title stays as designed
    std::string enabledTab;   // empty: every tab stays as designed
    std::vector<Setting> settings;
    std::string openTab;      // the tab in view at show; empty: the enabled tab
};

struct FormLayoutRules {
    std::vector<Setting> always;     // made for every code, before the code's row
    bool emptyOtherCaptions = false;  // tabs the code cannot select lose their caption
    std::string captionKeeper;        // ...except this one
    std::vector<CodeLayout> codes;

    // The row for `code`, or nullptr when the form does not know it.
    const CodeLayout* find(const std::string& code) const;
};

const FormLayoutRules& reportsLayout();
const FormLayoutRules& reports2Layout();

}  // namespace reports
