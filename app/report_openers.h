#pragma once
// How the main window reaches the report forms: the program's main() sets these
// to the forms' openers; the menus call them with the report code. An opener
// returns when the report session has ended.

#include <functional>
#include <string>

namespace app {

using ReportOpener = std::function<void(const std::string& code)>;

struct ReportOpeners {
    ReportOpener report;   // the first report form: "1".."32", "5.5"
    ReportOpener report2;  // the second report form: "1".."6"
    // Gives the second report form its statement prefix at start-up.
    std::function<void(const std::string& prefix)> setReport2SqlPrefix;
};

ReportOpeners& reportOpeners();

}  // namespace app
