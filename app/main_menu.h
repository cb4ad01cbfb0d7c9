#pragma once
// The main window's menu tree as data: every item with its component name,
// caption, design state, what administrator mode does to it and its action.

#include <string_view>
#include <vector>

namespace app {

// What the "admin" marker file does to an item at start-up.
enum class MarkerRule {
    None,
    Shown,          // visible with the marker, hidden without
    HiddenWithout,  // as designed with the marker, hidden without
};

enum class MenuAction { Submenu, Report, Report2, Tool, Nothing };

// The tool windows the "Tools" menu opens.
enum class ToolForm { None, Hotels, CallCodes, Index, LocateFiles, BrowseFiles, UserAccess };

struct MenuItem {
    const char* name;     // component name, also the QAction's object name
    const char* caption;
    const char* parent;   // component name of the submenu; nullptr on the menu bar
    MenuAction action = MenuAction::Nothing;
    const char* code = nullptr;  // report code for Report and Report2
    ToolForm tool = ToolForm::None;
    bool designVisible = true;
    bool designEnabled = true;
    MarkerRule marker = MarkerRule::None;
};

// In menu order; a submenu comes before its items.
const std::vector<MenuItem>& mainMenuItems();
const MenuItem* findMenuItem(std::string_view name);

}  // namespace app
