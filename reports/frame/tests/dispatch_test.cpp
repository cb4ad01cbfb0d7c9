/*
 * Tests which report routines OK runs for each form code and set of options, taken from both
 * forms' dispatch tables. Set-up replaces every routine those tables name with a recorder, so
 * `runs` lists the calls in order; play fills the form through screen.user and presses OK. Further
 * tests cover reversed date ranges, typing into date edits, collecting call types before the date
 * check, the options a routine reads, and a form kept open after its run.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <set>

#include "reports/frame/check_list.h"
#include "reports/frame/date_edit.h"
#include "reports/frame/date_order.h"
#include "reports/frame/hotel_grid.h"
#include "reports/frame/dispatch.h"
#include "reports/frame/openers.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/routines.h"
#include "reports/frame/tests/form_fixture.h"

namespace reports {
namespace {

using testing::FormTest;

// One table row: the form and code to open, the check boxes to tick and untick, the date edits
// given 1 March 2024, the combo box texts, and the routine calls and messages expected.
struct DispatchCase {
    const char* form;
    const char* code;
    std::vector<std::string> tick;
    std::vector<std::string> untick;
    std::vector<std::string> dates;  // date edits given a date
    std::vector<std::pair<std::string, std::string>> texts;  // combo box texts
    std::vector<std::string> runs;   // routines run, in order ("ListCodes(MASTSEG)" with its argument)
    std::vector<std::string> messages;
};

class Dispatch : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        // Every routine either table names records its call.
        for (const auto* table : {&reportsDispatch(), &reports2Dispatch()}) {
            const std::string form = table == &reportsDispatch() ? "TReports" : "TReports2";
            std::set<std::string> names;
            for (const auto& row : *table)
                for (const auto& step : row.steps) names.insert(step.routine);
            for (const auto& name : names)
                routines_.push_back(std::make_unique<ScopedRoutine>(
                    form, name, [this, name](ReportForm&, const std::string& arg) {
                        runs.push_back(arg.empty() ? name : name + "(" + arg + ")");
                    }));
        }
    }
    void TearDown() override {
        while (!routines_.empty()) routines_.pop_back();
        FormTest::TearDown();
    }

    void play(const DispatchCase& c) {
        screen.user = [&](ReportForm& f) {
            for (const auto& n : c.tick) f.checkBox(n)->setChecked(true);
            for (const auto& n : c.untick) f.checkBox(n)->setChecked(false);
            // Every given date is the same day, so a range set here is never reversed; only the
            // presence of a date matters.
            for (const auto& n : c.dates) f.dateEdit(n)->setDate(core::Date::fromYmd(2024, 3, 1));
            for (const auto& [n, t] : c.texts) f.comboBox(n)->setEditText(QString::fromStdString(t));
            f.pressOk();
        };
        // The form name in the case chooses the opener, and any other name opens the second form.
        if (std::string(c.form) == "TReports") OpenReportForm(c.code);
        else OpenReport2Form(c.code);
    }

    std::vector<std::string> runs;

private:
    std::vector<std::unique_ptr<ScopedRoutine>> routines_;
};

TEST_F(Dispatch, CodesOptionsAndDateChecksChooseTheRoutines) {
    const std::string dates = kChooseDates;
    const std::vector<std::string> d1{"RzDateTimeEdit1", "RzDateTimeEdit2"}, d13{"RzDateTimeEdit13", "RzDateTimeEdit14"};
    // Code "1" with only one of its two dates gives the kChooseDates message and runs nothing;
    // with both dates it runs CallStats5, or CallStats4 when CheckBox2 is ticked. Code "9" takes
    // either its booked-on pair or its arrival pair, but refuses one date from each. Code "11"
    // with two ticks and no dates gives two messages. Code "18" with RzCheckBox16 and no dates
    // still runs RoomPace4 before the message. Code "99" and the second form's codes 5 and 7 run
    // nothing and say nothing.
    const DispatchCase cases[] = {
        {"TReports", "1", {}, {}, {}, {}, {}, {dates}},
        {"TReports", "1", {}, {}, {"RzDateTimeEdit1"}, {}, {}, {dates}},
        {"TReports", "1", {}, {}, d1, {}, {"CallStats5"}, {}},
        {"TReports", "1", {"CheckBox2"}, {}, d1, {}, {"CallStats4"}, {}},
        {"TReports", "26", {}, {}, {"RzDateTimeEdit28", "RzDateTimeEdit29"}, {}, {"CallReport"}, {}},
        {"TReports", "26", {"CheckBox25"}, {}, {"RzDateTimeEdit28", "RzDateTimeEdit29"}, {}, {"CallStats6"}, {}},
        {"TReports", "26", {"CheckBox25"}, {}, {}, {}, {}, {dates}},
        {"TReports", "2", {}, {}, {}, {}, {"AnnualRep"}, {}},
        {"TReports", "5.5", {}, {}, {"RzDateTimeEdit3", "RzDateTimeEdit4"}, {}, {"TraceDetails"}, {}},
        {"TReports", "5", {}, {}, {"RzDateTimeEdit3"}, {}, {}, {dates}},
        {"TReports", "6", {}, {}, {"RzDateTimeEdit19", "RzDateTimeEdit20"}, {}, {}, {dates}},
        {"TReports", "8", {}, {}, {}, {}, {"SalesCallDiscrepancy"}, {}},
        {"TReports", "9", {}, {}, {"RzDateTimeEdit9", "RzDateTimeEdit10"}, {}, {"NewGroups"}, {}},
        {"TReports", "9", {}, {}, {"RzDateTimeEdit26", "RzDateTimeEdit27"}, {}, {"NewGroups"}, {}},
        {"TReports", "9", {}, {}, {"RzDateTimeEdit9", "RzDateTimeEdit27"}, {}, {}, {dates}},
        {"TReports", "10", {}, {}, {}, {}, {"FlashRep1"}, {}},
        {"TReports", "10", {}, {}, {}, {{"ComboBox3", ""}}, {}, {dates}},
        {"TReports", "11", {}, {}, d13, {}, {"TrackingRep"}, {}},
        {"TReports", "11", {"CheckBox13", "CheckBox15"}, {}, d13, {}, {"TrackingRep2", "TrackingRep4"}, {}},
        {"TReports", "11", {"CheckBox14", "CheckBox35"}, {}, d13, {}, {"TrackingRep3", "TrackingRep5"}, {}},
        {"TReports", "11", {"CheckBox14", "CheckBox34"}, {}, d13, {}, {"TrackingRep5"}, {}},
        {"TReports", "11", {"CheckBox13", "CheckBox15"}, {}, {}, {}, {}, {dates, dates}},
        {"TReports", "11", {}, {}, {}, {}, {}, {dates}},
        {"TReports", "12", {}, {}, {}, {}, {"RoomPace2"}, {}},
        {"TReports", "13", {}, {}, {}, {}, {"RoomPace2"}, {}},
        {"TReports", "14", {}, {}, {"RzDateTimeEdit17", "RzDateTimeEdit18"}, {}, {"CheckAllotment"}, {}},
        {"TReports", "15", {}, {}, {"RzDateTimeEdit21"}, {}, {}, {dates}},
        {"TReports", "16", {}, {}, {}, {}, {}, {kEnterTableName}},
        {"TReports", "16", {}, {}, {}, {{"ComboBox7", "MASTSEG"}}, {"ListCodes(MASTSEG)"}, {}},
        {"TReports", "17", {}, {}, {}, {}, {"RoomPace3"}, {}},
        {"TReports", "17", {"RzCheckBox17"}, {}, {}, {}, {"RoomPace5"}, {}},
        {"TReports", "17", {"RzCheckBox16", "RzCheckBox17"}, {}, {}, {}, {"RoomPace5"}, {}},
        {"TReports", "17", {"RzCheckBox16"}, {}, {}, {}, {"RoomPace4"}, {}},
        {"TReports", "18", {}, {}, d13, {}, {"TrackingRep"}, {}},
        {"TReports", "18", {"RzCheckBox16"}, {}, d13, {}, {"RoomPace4", "TrackingRep"}, {}},
        {"TReports", "18", {"RzCheckBox16"}, {}, {}, {}, {"RoomPace4"}, {dates}},
        {"TReports", "18", {}, {}, {"RzDateTimeEdit14"}, {}, {}, {dates}},
        {"TReports", "19", {}, {}, {}, {}, {"PrintGoals"}, {}},
        {"TReports", "23", {}, {}, {}, {}, {"RunSQL"}, {}},
        {"TReports", "27", {}, {}, {}, {}, {"ListContacts"}, {}},
        {"TReports", "27", {"CheckBox38"}, {}, {}, {}, {"ListContacts2"}, {}},
        {"TReports", "30", {}, {}, {}, {}, {"ConsumptionvsGoals"}, {}},
        {"TReports", "31", {}, {}, {}, {}, {"DEROSummary"}, {}},
        {"TReports", "32", {}, {}, {}, {}, {"CheckColumn"}, {}},
        {"TReports", "99", {}, {}, {}, {}, {}, {}},
        {"TReports2", "1", {}, {}, {}, {}, {"RoomPace6"}, {}},
        {"TReports2", "1", {}, {"RzCheckBox17"}, {}, {}, {}, {}},
        {"TReports2", "2", {}, {}, {}, {}, {"DERO_Wow"}, {}},
        {"TReports2", "3", {}, {}, {}, {}, {"UploadDocument"}, {}},
        {"TReports2", "4", {}, {}, {}, {}, {"KeyAccts"}, {}},
        {"TReports2", "5", {}, {}, {}, {}, {}, {}},
        {"TReports2", "6", {}, {}, {}, {}, {"ListTableStructure"}, {}},
        {"TReports2", "7", {}, {}, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " code " + c.code);
        runs.clear();
        screen.clear();
        play(c);
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(screen.messages(), c.messages);
        // Each message comes with one beep, and every case opens exactly one session with no
        // error.
        EXPECT_EQ(screen.beeps(), static_cast<int>(c.messages.size()));
        EXPECT_EQ(screen.sessions, 1);
        EXPECT_TRUE(screen.errors().empty());
    }
}

TEST_F(Dispatch, AReversedDateRangeIsRefusedNamingBothFields) {
    struct Reversed {
        const char* code;
        std::string from, to;
        std::string message;
    };
    // Each range runs from 31 March back to 1 March. The message names both fields by their labels
    // and shows the dates as MM/DD/YY.
    const Reversed cases[] = {
        {"1", "RzDateTimeEdit1", "RzDateTimeEdit2",
         "Beginning Date 03/31/24 is after Ending Date 03/01/24. Please choose the dates in order."},
        {"9", "RzDateTimeEdit26", "RzDateTimeEdit27",
         "Arrival Dates (from) 03/31/24 is after Arrival Dates (to) 03/01/24. Please choose the dates in order."},
        {"9", "RzDateTimeEdit9", "RzDateTimeEdit10",
         "Booked On Dates (from) 03/31/24 is after Booked On Dates (to) 03/01/24. Please choose the dates in "
         "order."},
        // Each edit with a label of its own on its row.
        {"5.5", "RzDateTimeEdit3", "RzDateTimeEdit4",
         "Beginning Date 03/31/24 is after Ending Date 03/01/24. Please choose the dates in order."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        runs.clear();
        screen.clear();
        screen.user = [&](ReportForm& f) {
            f.dateEdit(c.from)->setDate(core::Date::fromYmd(2024, 3, 31));
            f.dateEdit(c.to)->setDate(core::Date::fromYmd(2024, 3, 1));
            f.pressOk();
        };
        OpenReportForm(c.code);
        // A reversed range stops the run before any routine is called.
        EXPECT_TRUE(runs.empty());
        EXPECT_EQ(screen.messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(screen.beeps(), 1);
    }

    // A routine of the second form checks its own range the same way.
    bool inOrder = true;
    // RequireDatesInOrder called from inside a routine returns false and shows the same message,
    // with RzDateTimeEdit23/24 labelled Beginning and Ending Date.
    ScopedRoutine wow("TReports2", "DERO_Wow", [&](ReportForm& f, const std::string&) {
        inOrder = RequireDatesInOrder(f, "RzDateTimeEdit23", "RzDateTimeEdit24");
    });
    screen.clear();
    screen.user = [](ReportForm& f) {
        f.dateEdit("RzDateTimeEdit23")->setDate(core::Date::fromYmd(2024, 2, 2));
        f.dateEdit("RzDateTimeEdit24")->setDate(core::Date::fromYmd(2024, 2, 1));
        f.pressOk();
    };
    OpenReport2Form("2");
    EXPECT_FALSE(inOrder);
    EXPECT_EQ(screen.messages(), std::vector<std::string>{
        "Beginning Date 02/02/24 is after Ending Date 02/01/24. Please choose the dates in order."});
}

TEST_F(Dispatch, DateEditsTakeDigitsIntoTheirDisplayFormat) {
    struct Typed {
        const char* keys;
        const char* shown;
        core::Date read;
    };
    // Only digits are taken and slashes are inserted between the pairs: "ab0c3x1524" keeps 031524,
    // giving 03/15/24. Two-digit years read 26 as 2026 and 99 as 1999. An unfinished entry or
    // month 13 is still shown but reads as an empty Date.
    const Typed cases[] = {
        {"010126", "01/01/26", core::Date::fromYmd(2026, 1, 1)},
        {"12/31/99", "12/31/99", core::Date::fromYmd(1999, 12, 31)},
        {"ab0c3x1524", "03/15/24", core::Date::fromYmd(2024, 3, 15)},  // letters refused
        {"01012", "01/01/2", core::Date()},                              // not finished
        {"133126", "13/31/26", core::Date()},                            // no such month
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        DateEdit edit;
        QTest::keyClicks(edit.lineEdit(), c.keys);
        EXPECT_EQ(edit.lineEdit()->text().toStdString(), c.shown);
        EXPECT_EQ(edit.date(), c.read);
    }
    DateEdit empty;
    EXPECT_FALSE(empty.hasDate());
    empty.setDate(core::Date::fromYmd(2024, 2, 29));
    EXPECT_EQ(empty.date(), core::Date::fromYmd(2024, 2, 29));
    empty.clear();
    EXPECT_FALSE(empty.hasDate());
}

TEST_F(Dispatch, CallTypesAreCollectedBeforeTheDateCheckFromTheCodesList) {
    // Code "1": one type unticked; the message comes after the collection.
    screen.user = [](ReportForm& f) {
        // Unticking index 1 drops "PH". The selection is stored even though the run is then
        // refused for lack of dates.
        f.checkList("RzCheckList2")->setChecked(1, false);
        f.pressOk();
    };
    OpenReportForm("1");
    EXPECT_EQ(reportsUnit().SelectedCallCodes, (std::vector<std::string>{"A", "SIT"}));
    EXPECT_EQ(reportsUnit().SelectedCallDescriptions, (std::vector<std::string>{"Appointment", "Site Visit"}));
    EXPECT_EQ(screen.messages(), std::vector<std::string>{kChooseDates});

    // Code "3" uses no call types: the lists stay as the last such OK left them.
    screen.user = [](ReportForm& f) { f.pressOk(); };
    OpenReportForm("3");
    EXPECT_EQ(reportsUnit().SelectedCallCodes, (std::vector<std::string>{"A", "SIT"}));

    // Code "26" cannot reach the list's tab: every type is collected.
    OpenReportForm("26");
    EXPECT_EQ(reportsUnit().SelectedCallCodes, (std::vector<std::string>{"A", "PH", "SIT"}));

    // Code "10" reads its own list on the flash report's tab.
    screen.user = [](ReportForm& f) {
        // Code 10 reads RzCheckList3, so unticking its index 0 drops "A".
        f.checkList("RzCheckList3")->setChecked(0, false);
        f.pressOk();
    };
    OpenReportForm("10");
    EXPECT_EQ(reportsUnit().SelectedCallCodes, (std::vector<std::string>{"PH", "SIT"}));
    EXPECT_EQ(reportsUnit().SelectedCallDescriptions, (std::vector<std::string>{"Phone - Cold", "Site Visit"}));

    // The second form keeps its own lists.
    screen.user = [](ReportForm& f) { f.pressOk(); };
    // The second form writes only reports2Unit, and the first unit keeps "PH" and "SIT".
    OpenReport2Form("2");
    EXPECT_EQ(reports2Unit().SelectedCallCodes, (std::vector<std::string>{"A", "PH", "SIT"}));
    EXPECT_EQ(reportsUnit().SelectedCallCodes, (std::vector<std::string>{"PH", "SIT"}));
}

TEST_F(Dispatch, RoutinesReadTheOptionsTheUserLeft) {
    std::string seen;
    ScopedRoutine r("TReports", "TrackingRep3", [&](ReportForm& f, const std::string&) {
        // With grid row 0 ticked, Edit3 set to "5" and 2 January 2024 in the first date edit, the
        // routine sees "5/01/02/24/1", the last number being the count of selected hotel codes.
        seen = f.text("Edit3") + "/" + core::shortDate(f.date("RzDateTimeEdit13")) + "/" +
               std::to_string(f.unit().SelectedLocCodes.size());
    });
    screen.user = [](ReportForm& f) {
        f.hotelGrid().setTicked(0, true);
        f.checkBox("CheckBox14")->setChecked(true);
        f.edit("Edit3")->setText("5");
        f.dateEdit("RzDateTimeEdit13")->setDate(core::Date::fromYmd(2024, 1, 2));
        f.dateEdit("RzDateTimeEdit14")->setDate(core::Date::fromYmd(2024, 1, 31));
        f.pressOk();
    };
    OpenReportForm("11");
    EXPECT_EQ(seen, "5/01/02/24/1");
}

TEST_F(Dispatch, AFormKeptOpenAfterItsRunOffersOnlyClose) {
    int ran = 0;
    ScopedRoutine r("TReports", "RunSQL", [&](ReportForm& f, const std::string&) {
        ++ran;
        // keepOpenAfterOk ends the session but leaves the form shown: the second pressOk does not
        // run the routine again, BitBtn1 is disabled and BitBtn2 reads "Close".
        f.keepOpenAfterOk();
    });
    bool okEnabled = true;
    std::string cancelCaption;
    screen.user = [&](ReportForm& f) {
        f.pressOk();
        f.pressOk();  // ignored: the session has ended
        okEnabled = f.button("BitBtn1")->isEnabled();
        cancelCaption = f.button("BitBtn2")->text().toStdString();
    };
    OpenReportForm("23");
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(cancelCaption, "Close");
}

}  // namespace
}  // namespace reports
