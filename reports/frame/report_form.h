#pragma once
// What the two report forms share: the hotel grid with its buttons, the page
// control built from the design tables, the layout per report code, the typed
// look-up of option controls by component name, and the session (show, OK,
// Cancel, close).
//
//   if (form.checkBox("CheckBox26")->isChecked()) ...
//   core::Date from = form.dateEdit("RzDateTimeEdit1")->date();
//   form.setProgress("Label67", code);
//
// A name the form does not have, or a control of another kind, throws
// std::invalid_argument naming both, so a misspelt option fails loudly.

#include <QDialog>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/date.h"
#include "platform/dataset/memtable.h"
#include "reports/frame/code_layout.h"
#include "reports/frame/control_def.h"
#include "reports/frame/unit_state.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableView;

namespace reports {

class CheckList;
class DateEdit;
class HotelGrid;

struct FormDesign {
    std::string className;     // "TReports"
    std::string caption;       // window caption
    std::string hotelsLabel;   // name of the "Hotels" label
    int locCodeWidth = 10;
    bool withIpAddress = false;
    bool withSortButton = false;
    std::string designPage;    // the page in view by design, kept by a code without a tab of its own
    const std::vector<TabDef>* tabs = nullptr;
    const FormLayoutRules* layout = nullptr;
};

// What a close of the form during a run is told.
inline constexpr const char* kRunningFormText = "The report is still running. Close the form once it has ended.";

class ReportForm : public QDialog {
    Q_OBJECT

public:
    ReportForm(const FormDesign& design, UnitState& unit);
    ~ReportForm() override;

    const std::string& className() const { return design_.className; }
    UnitState& unit() { return unit_; }
    const std::string& reportCode() const { return unit_.ReportCode; }

    // --- controls by component name
    QWidget* control(const std::string& name) const;
    bool hasControl(const std::string& name) const;
    QCheckBox* checkBox(const std::string& name) const;
    QRadioButton* radioButton(const std::string& name) const;
    DateEdit* dateEdit(const std::string& name) const;
    QSpinBox* spinEdit(const std::string& name) const;
    QComboBox* comboBox(const std::string& name) const;
    QLineEdit* edit(const std::string& name) const;
    QPlainTextEdit* memo(const std::string& name) const;
    QLabel* label(const std::string& name) const;
    CheckList* checkList(const std::string& name) const;
    QTableView* grid(const std::string& name) const;
    QPushButton* button(const std::string& name) const;
    QGroupBox* groupBox(const std::string& name) const;

    // Shorthands: ticked check box or radio button; text of a label, edit, combo
    // box or memo; date of a date edit (null when empty); value of a spin edit.
    bool isTicked(const std::string& name) const;
    std::string text(const std::string& name) const;
    core::Date date(const std::string& name) const;
    int value(const std::string& name) const;
    // Whether the control is shown as far as the form's design and layout go.
    bool isShown(const std::string& name) const;
    // Sets a progress label and repaints it at once (through the screen seam);
    // during a run the label is first scrolled into view on its tab.
    void setProgress(const std::string& labelName, const std::string& text);

    // The form's in-memory tables ("kbmMemTable3", ...): made empty on first use,
    // gone with the form. showInGrid lets a grid of the form show a record set
    // as it stands now (call again after changing it); the set must live as long
    // as the form, as the form's own tables do.
    ds::MemTable& memTable(const std::string& name);
    void showInGrid(const std::string& gridName, ds::Dataset& rows);

    // --- page control and title
    QTabWidget* pageControl() const { return pages_; }
    int tabIndex(const std::string& tabName) const;  // throws for an unknown tab
    bool isTabEnabled(const std::string& tabName) const;
    std::string tabCaption(const std::string& tabName) const;
    std::string currentTab() const;
    std::string title() const;  // Label2

    // --- hotel grid and the buttons acting on it
    HotelGrid& hotelGrid() const { return *grid_; }
    CheckList& hotelCheckList() const { return *hotelLines_; }  // RzCheckList1
    // Index tag of "HOTELS.DBF" that orders the hotels, and the call-type lists.
    virtual std::string hotelOrderTag() const { return "REGION"; }
    virtual std::vector<std::string> callTypeListNames() const = 0;

    void checkAll();    // Button1
    void uncheckAll();  // Button2
    void sortCheckList();  // Button4 (TReports)

    // --- the session
    // The show handler: layout for the code, then the hotel grid and call types.
    // An error stops it where it is; the error is shown and the session goes on.
    void formShow();
    // OK: collects the selections and runs the code's routines; the session ends
    // whatever happened. Errors of a routine are shown, never thrown.
    void pressOk();
    void pressCancel();  // BitBtn2
    // The window's close button: ends without the Cancel handler; during a run
    // it says that the run must end first (kRunningFormText) and ends nothing.
    void closeWindow();
    bool sessionEnded() const { return ended_; }
    // While OK runs the report: the window is served meanwhile, but the form's
    // own controls are disabled and Cancel and the close button do nothing.
    bool running() const { return running_; }
    // Called by a routine whose result the user reads on the form itself (a
    // grid): OK then leaves the form open until the user closes it; OK does
    // nothing more meanwhile.
    void keepOpenAfterOk() { keepOpen_ = true; }
    bool keptOpen() const { return keepOpen_; }
    // Refills SelectedCallCodes and SelectedCallDescriptions from a call-type list.
    void collectCallTypes(const std::string& listName);

protected:
    // The form-specific part of OK after the hotels are collected.
    virtual void dispatch() = 0;
    virtual void cancelHandler() {}
    // Before the code's layout row (TReports: the administrator's sample memo).
    virtual void beforeCodeLayout() {}
    void reject() override;

private:
    template <class T>
    T* typed(const std::string& name, const char* kind) const;
    void buildForm();
    void buildTab(const TabDef& tab);
    QWidget* makeControl(const ControlDef& def);
    void applyLayout();
    void apply(const Setting& s);
    void setShown(QWidget* w, bool shown);  // with its beside label
    void endSession(int result);
    void runReport();
    // Disables every control but the labels for the run; false puts back those it disabled.
    void enableForRun(bool enabled);
    // Scrolls the current tab to its "Processing:" labels, which may sit below the fold.
    void bringProgressIntoView();
    void bringIntoView(QWidget* w);

    FormDesign design_;
    UnitState& unit_;
    std::map<std::string, QWidget*> controls_;
    std::map<QWidget*, QLabel*> besideLabels_;
    std::map<std::string, QButtonGroup*> radioGroups_;
    std::map<std::string, std::unique_ptr<ds::MemTable>> memTables_;
    QTabWidget* pages_ = nullptr;
    HotelGrid* grid_ = nullptr;
    CheckList* hotelLines_ = nullptr;
    QLabel* title_ = nullptr;
    bool ended_ = false;
    bool keepOpen_ = false;
    bool running_ = false;
    bool toldRunning_ = false;  // a close during this run was answered
    std::vector<QWidget*> disabledForRun_;
    std::set<QLabel*> inViewForRun_;  // progress labels already scrolled to in this run
};

}  // namespace reports
