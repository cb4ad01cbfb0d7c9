/*
 * Finds the name a user sees for a date edit by reading the form's design tables, and builds and
 * shows the message for a date range given backwards. DateFieldName looks through the tabs of the
 * form's class for the edit and names it from its own beside text or from the label that starts
 * its row. The message takes both names and the two dates read from the form. RequireDatesInOrder
 * is the only function here that beeps or shows anything.
 */
#include "reports/frame/date_order.h"

#include "platform/core/date.h"
#include "reports/frame/control_def.h"
#include "reports/frame/report_form.h"
#include "reports/frame/screen.h"

namespace reports {
namespace {

// Removes trailing colons and spaces from a caption: "Ending Date: " becomes "Ending Date".
std::string withoutColon(std::string s) {
    while (!s.empty() && (s.back() == ':' || s.back() == ' ')) s.pop_back();
    return s;
}

const std::vector<TabDef>& tabsOf(const ReportForm& form) {
    // Any class name other than TReports2 reads the TReports tables.
    return form.className() == "TReports2" ? reports2Tabs() : reportsTabs();
}

}  // namespace

// lastLabel holds the latest label or beside text seen before the edit in the same tab and starts
// empty for each tab. The first tab that holds the name decides the result.
std::string DateFieldName(const ReportForm& form, const std::string& editName, bool isStart) {
    for (const auto& tab : tabsOf(form)) {
        const auto& controls = tab.controls;
        std::string lastLabel;
        for (std::size_t i = 0; i < controls.size(); ++i) {
            const ControlDef& c = controls[i];
            if (c.name == editName) {
                // The edit's own beside text wins over any label.
                if (!c.beside.empty()) return withoutColon(c.beside);
                // A label starting the row names the edit alone when the row holds
                // no other date edit ("Ending Date: [..]"); a row of two is a range
                // ("Booked On Dates: [from] [to]").
                std::size_t head = i;
                while (head > 0 && controls[head].sameRow) --head;
                // Only a captioned label heading a row the edit joins with sameRow counts; an edit
                // that heads its own row skips this.
                if (head != i && controls[head].kind == ControlKind::Label && !controls[head].caption.empty()) {
                    int dateEdits = 0;
                    // Counts the date edits of the row after its label, this edit included:
                    // "Ending Date: [..]" counts 1 and returns "Ending Date" alone, while "Booked
                    // On Dates: [from] [to]" counts 2 and gets a side added below.
                    for (std::size_t j = head + 1; j < controls.size() && controls[j].sameRow; ++j)
                        dateEdits += controls[j].kind == ControlKind::DateEdit;
                    lastLabel = withoutColon(controls[head].caption);
                    if (dateEdits == 1) return lastLabel;
                }
                const std::string side = isStart ? "(from)" : "(to)";
                // With no label before the edit in its tab, the name falls back to "Date (from)"
                // or "Date (to)".
                return lastLabel.empty() ? "Date " + side : lastLabel + " " + side;
            }
            // A label or beside text passed on the way becomes the label for later edits without
            // one of their own.
            if (c.kind == ControlKind::Label && !c.caption.empty()) lastLabel = withoutColon(c.caption);
            if (!c.beside.empty()) lastLabel = withoutColon(c.beside);
        }
    }
    // An edit found in no tab is named by its component name.
    return editName;
}

namespace {

// An end edit without a caption of its own belongs to the label of its start
// ("Arrival Dates: [from] Through [to]").
std::string endFieldName(const ReportForm& form, const std::string& fromEdit, const std::string& toEdit) {
    const std::string own = DateFieldName(form, toEdit, false);
    // Only a name ending in " (to)" can be replaced; any other name of the end edit is kept.
    if (own.size() < 5 || own.compare(own.size() - 5, 5, " (to)") != 0) return own;
    std::string start = DateFieldName(form, fromEdit, true);
    // When the start's name ends in " (from)" with text before it, the end takes the same stem, so
    // "X (from)" and "Y (to)" give "X (to)".
    if (start.size() > 7 && start.compare(start.size() - 7, 7, " (from)") == 0)
        return start.substr(0, start.size() - 7) + " (to)";
    return own;
}

}  // namespace

std::string DatesOutOfOrderMessage(const ReportForm& form, const std::string& fromEdit, const std::string& toEdit) {
    // Both dates are formatted by core::shortDate from what form.date reads for each edit.
    return DateFieldName(form, fromEdit, true) + " " + core::shortDate(form.date(fromEdit)) + " is after " +
           endFieldName(form, fromEdit, toEdit) + " " + core::shortDate(form.date(toEdit)) +
           ". Please choose the dates in order.";
}

bool RequireDatesInOrder(const ReportForm& form, const std::string& fromEdit, const std::string& toEdit) {
    const core::Date from = form.date(fromEdit), to = form.date(toEdit);
    // Equal dates pass, and so does a range with an empty edit; only an end strictly before the
    // start is refused.
    if (from.isNull() || to.isNull() || !(to < from)) return true;
    screen().beep();
    screen().message(DatesOutOfOrderMessage(form, fromEdit, toEdit));
    return false;
}

}  // namespace reports
