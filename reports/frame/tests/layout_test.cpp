/*
 * Checks each report form's layout as its report code sets it. open stores the code in the
 * matching unit's ReportCode, builds TReports or TReports2 and calls formShow. The table-driven
 * test then compares the title, which tabs are enabled, the tab captions, the control states and
 * the tab in view. Further tests cover the tab bar scrolling to the current tab, the
 * administrator-only sample statement, separate radio groups, lookups by control name and kind,
 * upper-casing of typed text, and whether the dispatch tables name controls of the kind they are
 * read as.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <memory>

#include "reports/frame/date_edit.h"
#include "reports/frame/dispatch.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/tests/form_fixture.h"

namespace reports {
namespace {

using testing::FormTest;

// What a control shows: "shown"/"hidden", "ticked"/"unticked", a text, a value.
struct Expect {
    std::string control;
    // Picks the accessor stateOf uses. expected is always compared as text.
    std::string what;  // "shown", "text", "value", "max", "ticked", "date"
    std::string expected;
};

// Turns every kind of check into text so one EXPECT_EQ covers them all: a boolean becomes "yes" or
// "no", and a number goes through std::to_string, so a year of 2024 reads "2024". An unknown kind
// gives "?", which fails against any expected value other than "?".
std::string stateOf(const ReportForm& f, const Expect& e) {
    if (e.what == "shown") return f.isShown(e.control) ? "yes" : "no";
    if (e.what == "ticked") return f.isTicked(e.control) ? "yes" : "no";
    if (e.what == "text") return f.text(e.control);
    if (e.what == "value") return std::to_string(f.value(e.control));
    // Reads the spin edit's upper bound; under code 10, RzSpinEdit2 is expected to stop at 2024.
    if (e.what == "max") return std::to_string(f.spinEdit(e.control)->maximum());
    // core::shortDate gives the text, e.g. "03/15/24" for DateTimePicker1 under code 28. Under
    // code 5.5, RzDateTimeEdit3 is expected to give empty text.
    if (e.what == "date") return core::shortDate(f.date(e.control));
    return "?";
}

struct LayoutCase {
    const char* form;  // "TReports" / "TReports2"
    const char* code;
    const char* title;
    // With nullptr, every tab must be enabled and the form stays on its design page unless openTab
    // says otherwise.
    const char* enabledTab;  // nullptr: every tab enabled
    // Pairs of tab name and expected caption. An empty caption is checked as well.
    std::vector<std::pair<std::string, std::string>> captions;
    std::vector<Expect> expects;
    const char* openTab = nullptr;  // the tab in view at show; nullptr: the enabled tab
};

class Layout : public FormTest {
protected:
    // ReportCode is set before the constructor runs, in the unit that matches the form. Any name
    // other than "TReports" opens TReports2. Tests that need window geometry call show themselves
    // after this returns.
    std::unique_ptr<ReportForm> open(const std::string& form, const std::string& code) {
        std::unique_ptr<ReportForm> f;
        if (form == "TReports") {
            reportsUnit().ReportCode = code;
            f = std::make_unique<TReports>();
        } else {
            reports2Unit().ReportCode = code;
            f = std::make_unique<TReports2>();
        }
        f->formShow();
        return f;
    }
};

TEST_F(Layout, EachCodeGetsItsTitleTabCaptionsAndPresets) {
    // One row per code. For example, code "7" enables only TabSheet6, captions it "Account List",
    // leaves TabSheet5 blank, and hides the date edit, label, edit and check box while
    // RzRadioButton10 stays ticked though hidden.
    const LayoutCase cases[] = {
        {"TReports", "1", "Sales Call Statistics", "TabSheet1",
         {{"TabSheet1", "Sales Call Stats"}, {"TabSheet2", ""}, {"TabSheet8", ""}, {"TabSheet20", "DERO"}},
         {{"RzCheckList2", "shown", "yes"}, {"RzSpinEdit1", "value", "2024"}, {"RzSpinEdit2", "value", "2024"}}},
        {"TReports", "2", "Annual Group Report by Month", "TabSheet2", {{"TabSheet2", "Annual Report"}},
         {{"RzSpinEditYear", "value", "2024"}, {"RzCheckList2", "shown", "no"}, {"RzRadioButton2", "ticked", "yes"},
          {"RadioButton2", "ticked", "yes"}, {"CheckBox1", "ticked", "yes"}}},
        {"TReports", "3", "Rooms Pace Report", "TabSheet3", {},
         {{"RzSpinEditSetup", "value", "2024"}, {"ComboBox2", "text", "03"}, {"RzRadioButton4", "ticked", "yes"}}},
        {"TReports", "5", "Trace Statistics Summary Report", "TabSheet4", {{"TabSheet4", "Trace Statistics"}}, {}},
        {"TReports", "5.5", "Trace Detail Report", "TabSheet4", {}, {{"RzDateTimeEdit3", "date", ""}}},
        {"TReports", "7", "Account Reports", "TabSheet6", {{"TabSheet6", "Account List"}, {"TabSheet5", ""}},
         {{"RzDateTimeEdit5", "shown", "no"}, {"Label35", "shown", "no"}, {"Edit2", "shown", "no"},
          {"CheckBox9", "shown", "no"}, {"RzRadioButton10", "shown", "no"}, {"RzRadioButton10", "ticked", "yes"},
          {"Memo3", "shown", "yes"}}},
        {"TReports", "9", "New Groups Report", "TabSheet8", {{"TabSheet8", "New Groups"}},
         {{"Edit10", "text", "0"}, {"RzCheckBox2", "ticked", "yes"}, {"RzRadioButton30", "shown", "no"}}},
        {"TReports", "10", "Hotel Performance Report", "TabSheet9", {},
         {{"RzDateTimeEdit11", "shown", "no"}, {"RzSpinEdit2", "max", "2024"}, {"ComboBox1", "text", "03"},
          {"ComboBox3", "text", "03"}, {"CheckBox21", "ticked", "yes"}}},
        {"TReports", "11", "Tracking Report", "TabSheet10", {},
         {{"CheckBox20", "shown", "no"}, {"CheckBox13", "shown", "yes"}, {"CheckBox15", "shown", "yes"},
          {"Label42", "shown", "yes"}, {"Edit3", "text", "20"}, {"CheckBox36", "ticked", "yes"}}},
        {"TReports", "18", "Tracking Report", "TabSheet10", {},
         {{"CheckBox20", "shown", "yes"}, {"CheckBox13", "shown", "no"}, {"CheckBox14", "shown", "no"},
          {"Label44", "shown", "no"}, {"RzDateTimeEdit13", "shown", "yes"}, {"ComboBox5", "text", ""},
          {"RzSpinEdit4", "value", "2010"}}},
        {"TReports", "13", "Pace Report w/New Business", "TabSheet11", {}, {{"RzSpinEdit3", "value", "2024"}}},
        {"TReports", "15", "Lost Business", "TabSheet13", {}, {{"RzSpinEdit3", "value", "2024"}}},
        {"TReports", "16", "List Codes", "TabSheet14", {}, {{"ComboBox7", "text", ""}, {"DBGrid1", "shown", "no"}}},
        {"TReports", "17", "New Pace Report w/New Business Booked", "TabSheet15", {},
         {{"RzSpinEdit4", "value", "2024"}, {"RzSpinEdit6", "value", "2024"}, {"ComboBox5", "text", "03"},
          {"ComboBox6", "text", "03"}, {"RzCheckBox16", "ticked", "no"}}},
        {"TReports", "19", "List Goals", "TabSheet16", {}, {{"RzSpinEdit5", "value", "2009"}}},
        {"TReports", "23", "List Goals", "TabSheet17", {{"TabSheet17", "Utility Functions"}},
         {{"Label65", "text", "Run SQL"}, {"Memo1", "shown", "yes"}, {"Memo2", "shown", "no"}}},
        {"TReports", "24", "Count Contacts", "TabSheet17", {},
         {{"Label65", "text", "Count Contacts"}, {"Memo1", "shown", "no"}}},
        {"TReports", "27", "List Goals", "TabSheet17", {},
         {{"Label65", "text", "List Contacts"}, {"Memo1", "shown", "yes"}, {"CheckBox33", "shown", "yes"},
          {"CheckBox38", "shown", "yes"}, {"CheckBox32", "shown", "no"}}},
        {"TReports", "28", "List Goals", "TabSheet17", {},
         {{"Label65", "text", "Account Stats"}, {"Label98", "shown", "yes"}, {"DateTimePicker1", "shown", "yes"},
          {"DateTimePicker1", "date", "03/15/24"}, {"Memo1", "shown", "no"}}},
        {"TReports", "32", "List Goals", "TabSheet17", {},
         {{"Label65", "text", "Check For BEO_COMPLETE Column in Groups"}}},
        {"TReports", "26", "Sales Calls", "TabSheet18", {{"TabSheet1", ""}}, {{"RadioButton5", "ticked", "yes"}}},
        {"TReports", "30", "Sales Calls", "TabSheet19", {{"TabSheet20", ""}, {"TabSheet19", "Group Consumption by Sales Person vs Goals"}},
         {{"RzRadioButton26", "ticked", "yes"}}},
        {"TReports", "31", "DERO Summary", "TabSheet20", {{"TabSheet20", "DERO"}},
         {{"RzSpinEdit8", "value", "2024"}, {"ComboBox8", "text", "03"}}},
        {"TReports", "99", "Sales Call Statistics Report", nullptr,
         {{"TabSheet1", "Sales Call Stats"}, {"TabSheet17", "Utility Functions"}},
         {{"RzSpinEdit1", "value", "2024"}, {"Label65", "text", "Label65"}, {"RzSpinEditSetup", "value", "2009"}}},
        {"TReports2", "1", "24 Month Pace Report", "TabSheet1", {{"TabSheet2", "TabSheet2"}},
         {{"RzSpinEdit4", "value", "2024"}, {"ComboBox5", "text", "03"}, {"RzCheckBox17", "ticked", "yes"}}},
        {"TReports2", "2", "DERO Whos and WOWs Report", "TabSheet2",
         {{"TabSheet2", "DERO WOW Report"}, {"TabSheet1", "24 Month Pace Report"}},
         {{"CheckBox1", "ticked", "yes"}, {"RzButtonEditLoccode", "shown", "no"}}},
        {"TReports2", "3", "Document Manager", "TabSheet3", {},
         {{"cxComboBox1", "text", "C:\\ORVR\\Contract\\"}, {"cxRadioButton1", "shown", "no"}}},
        {"TReports2", "4", "Sales Call Statistics Report", "TabSheet4", {{"TabSheet4", "Key Accts/Natl Accts"}},
         {{"CheckBox7", "ticked", "yes"}, {"CheckBox8", "ticked", "yes"}}},
        {"TReports2", "5", "Account Profiles", nullptr, {{"TabSheet5", "Account Profiles"}}, {}, "TabSheet5"},
        {"TReports2", "6", "Table Structure", nullptr, {{"TabSheet6", "Table Structures"}}, {}, "TabSheet6"},
        {"TReports2", "7", "Top Accounts-Contacts", "TabSheet4", {{"TabSheet7", "Key Accts/Natl Accts"}},
         {{"RzEdit1", "text", "50"}, {"RzRadioButton3", "ticked", "yes"}}},
        {"TReports2", "0", "Sales Call Statistics Report", nullptr, {{"TabSheet7", "Top Accts-Contacts"}}, {}},
    };
    for (const auto& c : cases) {
        // Labels every failure inside the loop with the form and code, because the cases share a
        // single test.
        SCOPED_TRACE(std::string(c.form) + " code " + c.code);
        auto f = open(c.form, c.code);
        EXPECT_EQ(f->title(), c.title);
        // Visits every page by object name. With enabledTab set exactly that tab must be enabled;
        // with nullptr every tab must be.
        for (int i = 0; i < f->pageControl()->count(); ++i) {
            const std::string tab = f->pageControl()->widget(i)->objectName().toStdString();
            EXPECT_EQ(f->isTabEnabled(tab), !c.enabledTab || tab == c.enabledTab) << tab;
        }
        for (const auto& [tab, caption] : c.captions) EXPECT_EQ(f->tabCaption(tab), caption) << tab;
        for (const auto& e : c.expects) EXPECT_EQ(stateOf(*f, e), e.expected) << e.control << " " << e.what;
        // The form opens on its report's tab; a code without one keeps the design page.
        const char* designPage = std::string(c.form) == "TReports" ? "TabSheet8" : "TabSheet7";
        // openTab wins, then enabledTab, then the design page. So TReports code "99" expects
        // TabSheet8, TReports2 code "0" expects TabSheet7, and TReports2 code "5" expects
        // TabSheet5.
        EXPECT_EQ(f->currentTab(), c.openTab ? c.openTab : c.enabledTab ? c.enabledTab : designPage);
        // Any error the form raised on the headless screen fails the case and the first one is
        // printed. clear then resets the screen so the next case starts empty.
        EXPECT_TRUE(screen.errors().empty()) << (screen.errors().empty() ? "" : screen.errors().front());
        screen.clear();
    }
}

TEST_F(Layout, TheReportsTabIsScrolledIntoViewAtEitherEndOfTheTabBar) {
    // The first and the last tab, each opposite its form's design page.
    for (const auto& [form, code] : {std::pair{"TReports2", "1"}, {"TReports", "1"}, {"TReports", "31"}}) {
        SCOPED_TRACE(std::string(form) + " code " + code);
        auto f = open(form, code);
        f->resize(520, 500);  // narrow: the tab bar scrolls
        f->show();
        // The current tab's rectangle, in the bar's coordinates, must lie within 0 and the bar's
        // width. A narrow bar therefore passes only if it has scrolled that tab into view.
        QTabBar* bar = f->pageControl()->tabBar();
        const QRect tab = bar->tabRect(bar->currentIndex());
        EXPECT_GE(tab.left(), 0);
        EXPECT_LE(tab.right(), bar->width());
        // Hidden again so the next form is the only one on screen.
        f->hide();
    }
}

TEST_F(Layout, SampleStatementShowsOnlyToAdministratorsOnTheSqlRunner) {
    // With AdminMode on, Memo2 shows for code 23 but not for code 24. With it off, code 23 hides
    // Memo2 too.
    MyGlobals::AdminMode = true;
    EXPECT_TRUE(open("TReports", "23")->isShown("Memo2"));
    EXPECT_FALSE(open("TReports", "24")->isShown("Memo2"));
    EXPECT_TRUE(open("TReports", "1")->isShown("Memo2"));  // on a tab that code cannot select
    MyGlobals::AdminMode = false;
    EXPECT_FALSE(open("TReports", "23")->isShown("Memo2"));
}

TEST_F(Layout, RadioButtonsExcludeOnlyTheirOwnGroup) {
    auto f = open("TReports", "2");
    // Code 2 opens with RzRadioButton2 and RadioButton2 ticked. Ticking RzRadioButton1 must untick
    // only RzRadioButton2, and ticking RadioButton1 must leave RzRadioButton1 ticked, so the two
    // pairs form separate groups.
    f->radioButton("RzRadioButton1")->setChecked(true);
    EXPECT_FALSE(f->isTicked("RzRadioButton2"));
    EXPECT_TRUE(f->isTicked("RadioButton2"));
    f->radioButton("RadioButton1")->setChecked(true);
    EXPECT_FALSE(f->isTicked("RadioButton2"));
    EXPECT_TRUE(f->isTicked("RzRadioButton1"));
    // Radio buttons of another tab are not partners.
    EXPECT_TRUE(f->isTicked("RzRadioButton4"));
}

TEST_F(Layout, LookupsNameTheMissingOrMistypedControl) {
    auto f = open("TReports", "1");
    // An unknown name and a name of another kind of control both throw std::invalid_argument.
    EXPECT_THROW(f->checkBox("CheckBox999"), std::invalid_argument);
    EXPECT_THROW(f->checkBox("RzDateTimeEdit1"), std::invalid_argument);
    // The message must contain the name asked for. FAIL catches the case where nothing was thrown.
    try {
        f->dateEdit("CheckBox2");
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("CheckBox2"), std::string::npos);
    }
}

TEST_F(Layout, TypedTextIsUpperCasedWhereTheDesignSaysSo) {
    auto f = open("TReports", "9");
    QLineEdit* e = f->edit("Edit5");
    e->setFocus();
    e->insert("gr");
    // textEdited is emitted by hand with the current text, as typing would emit it; the form's
    // handler must turn "gr" into "GR".
    emit e->textEdited(e->text());
    EXPECT_EQ(f->text("Edit5"), "GR");
    // The segment edit takes at most three characters.
    EXPECT_EQ(f->edit("RzButtonEditSegment")->maxLength(), 3);
}

TEST_F(Layout, DispatchTablesNameControlsOfTheRightKind) {
    for (const char* form : {"TReports", "TReports2"}) {
        // Each form opens with code 1 and is checked against its own dispatch table only.
        auto f = open(form, "1");
        const auto& table = std::string(form) == "TReports" ? reportsDispatch() : reports2Dispatch();
        for (const auto& row : table) {
            // An empty callTypeList means the row names no check list, so there is nothing to look
            // up.
            if (!row.callTypeList.empty()) {
                EXPECT_NO_THROW(f->checkList(row.callTypeList)) << row.callTypeList;
            }
            for (const auto& step : row.steps) {
                // Every name in a step's ticked, unticked and anyTicked conditions must resolve as
                // a check box. A missing name or one of another kind throws, as the lookup test
                // shows.
                for (const auto* names : {&step.when.ticked, &step.when.unticked, &step.when.anyTicked})
                    for (const auto& n : *names) EXPECT_NO_THROW(f->checkBox(n)) << form << " " << n;
                for (const auto& n : step.checked) {
                    // DatePair and EitherDatePair steps name date edits; every other check names
                    // combo boxes. The void casts give both branches of the conditional one type.
                    const bool dates = step.check == Check::DatePair || step.check == Check::EitherDatePair;
                    EXPECT_NO_THROW(dates ? (void)f->dateEdit(n) : (void)f->comboBox(n)) << n;
                }
            }
        }
    }
}

}  // namespace
}  // namespace reports
