// The reports run as a user runs them: the first report form on a generated
// data folder, all hotels ticked, the workbook read back and a few figures
// checked against the tables themselves.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <map>

#include "platform/sql/database.h"
#include "platform/xbase/table.h"
#include "reports/calls/tests/call_fixture.h"
#include "reports/frame/date_edit.h"
#include "reports/frame/openers.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/routines.h"
#include "reports/frame/testing/generated_data.h"
#include "tools/sample-data/sample_set.h"

namespace reports::calls::testing {
namespace {

// Notes whether the hourglass shows at each progress step and at the hand-over.
class WatchingScreen : public HeadlessScreen {
public:
    void progress(QLabel& label, const std::string& text) override {
        busyAtProgress.push_back(hourglass());
        HeadlessScreen::progress(label, text);
    }
    void handOverWorkbook(wb::Application& app, wb::Workbook& book) override {
        busyAtHandOver.push_back(hourglass());
        HeadlessScreen::handOverWorkbook(app, book);
    }
    std::vector<bool> busyAtProgress, busyAtHandOver;
};

class Report : public CallsFixture {
protected:
    void SetUp() override {
        CallsFixture::SetUp();
        watching_ = std::make_unique<ScreenOverride>(watch);
        registerCallStatsRoutines();
        set = reports::testing::generateSampleData(root / "data", {.seed = 5, .hotels = 5, .rows = 400,
                                                                   .today = day(2024, 4, 10)});
        reports::testing::useDataFolder(root / "data");
    }
    void TearDown() override {
        watching_.reset();
        CallsFixture::TearDown();
    }

    // OK on code "1" with every hotel ticked, 1 January to 31 March 2024.
    void run(bool goalsOnly) {
        watch.user = [goalsOnly](ReportForm& f) {
            f.checkAll();
            f.dateEdit("RzDateTimeEdit1")->setDate(day(2024, 1, 1));
            f.dateEdit("RzDateTimeEdit2")->setDate(day(2024, 3, 31));
            f.checkBox("CheckBox2")->setChecked(goalsOnly);
            f.pressOk();
        };
        OpenReportForm("1");
        ASSERT_TRUE(watch.errors().empty()) << watch.errors().front();
        ASSERT_EQ(watch.workbooks.size(), 1u);
    }
    wb::Worksheet& sheet() { return watch.workbooks.back()->activeSheet(); }

    // The sheet row of a sales person at a hotel; 0 when there is none.
    int rowOf(const std::string& hotel, const std::string& sid) {
        for (int r = 6; r < 400; ++r)
            if (sheet().cells(r, 1).value().toString() == hotel && sheet().cells(r, 3).value().toString() == sid)
                return r;
        return 0;
    }

    WatchingScreen watch;
    sample::SampleSet set;

private:
    std::unique_ptr<ScreenOverride> watching_;
};

TEST_F(Report, StatisticsForAllHotelsMatchTheTables) {
    run(false);
    wb::Worksheet& s = sheet();
    EXPECT_EQ(s.range("A2").value().toString(), "Sales Call Stat Report");
    EXPECT_EQ(s.range("A3").value().toString(), "Date Range: 01/01/24 - 03/31/24");
    // Progress per hotel under the hourglass; the sheet written under the normal cursor.
    std::vector<std::string> progress;
    for (const auto& e : watch.events)
        if (e.kind == HeadlessScreen::Event::Progress) progress.push_back(e.text);
    ASSERT_EQ(progress.size(), set.hotels.size());
    EXPECT_EQ(progress.front().substr(0, 9), "Label114=");
    for (bool busy : watch.busyAtProgress) EXPECT_TRUE(busy);
    EXPECT_EQ(watch.busyAtHandOver, std::vector<bool>{false});
    EXPECT_FALSE(watch.hourglass());

    // Every call of the range per sales person, counted here from each hotel's own tables.
    int checked = 0;
    for (const sample::SetHotel& h : set.hotels) {
        std::map<std::string, int64_t> calls;
        if (h.dialect == schema::Dialect::Sql) {
            sql::Database db(h.sqlFolder);
            auto rs = db.query(
                "select SALES_ID, count(*) from SALECALL where \"DATE\" >= DATE '2024-01-01' "
                "and \"DATE\" <= DATE '2024-03-31' group by SALES_ID");
            for (size_t i = 0; i < rs.rows.size(); ++i)
                calls[rs.rows.value(i, 0).toString()] = rs.rows.value(i, 1).toInt();
        } else {
            xbase::Table t(h.folder.string(), "salecall.dbf");
            t.open();
            for (t.first(); !t.eof(); t.next()) {
                const core::Date d = t["DATE"].asDate();
                if (!d.isNull() && d >= day(2024, 1, 1) && d <= day(2024, 3, 31)) ++calls[t["SALES_ID"].asString()];
            }
        }
        ASSERT_FALSE(calls.empty());
        for (const auto& [sid, count] : calls) {
            const int r = rowOf(h.info.name, sid);
            ASSERT_GT(r, 0) << h.info.name << " " << sid;
            // Two hotels sharing one database each count all of its calls.
            EXPECT_EQ(s.cells(r, 6).value().toInt(), count) << h.info.name << " " << sid;
            ++checked;
        }
    }
    EXPECT_GT(checked, 10);
}

TEST_F(Report, GoalsOnlyAndTheXbaseOnlyRoutine) {
    run(true);
    wb::Worksheet& s = sheet();
    EXPECT_EQ(s.range("A2").value().toString(), "Sales Call Stat Report 4");
    // A goal of the first hotel over three whole months, read back from its row.
    const sample::SetHotel& first = set.hotels.front();
    ASSERT_EQ(first.dialect, schema::Dialect::Sql);
    sql::Database db(first.sqlFolder);
    auto rs = db.query("select SALES_ID, SALE_CODE, GOAL from CALLGOAL where HOT_CODE = '" + first.info.code +
                       "' order by SALES_ID");
    ASSERT_GT(rs.rows.size(), 0u);
    const std::string sid = rs.rows.value(0, 0).toString();
    const std::string code = rs.rows.value(0, 1).toString();
    const auto& codes = reportsUnit().SelectedCallCodes;
    const int k = static_cast<int>(std::find(codes.begin(), codes.end(), code) - codes.begin()) + 1;
    const int r = rowOf(first.info.name, sid);
    ASSERT_GT(r, 0);
    EXPECT_EQ(s.cells(r, 5 * k + 9).value().toInt(), 3 * rs.rows.value(0, 2).toInt());

    // No menu item reaches CallStats3; the registry does.
    const auto* routine = RoutineRegistry::of("TReports").find("CallStats3");
    ASSERT_TRUE(routine);
    TReports form;
    form.dateEdit("RzDateTimeEdit1")->setDate(day(2024, 1, 1));
    form.dateEdit("RzDateTimeEdit2")->setDate(day(2024, 3, 31));
    form.checkBox("CheckBox26")->setChecked(true);
    form.unit().SelectedLocCodes.clear();
    for (const auto& h : set.hotels) form.unit().SelectedLocCodes.push_back(h.info.code);
    (*routine)(form, "");
    ASSERT_EQ(watch.workbooks.size(), 2u);
    wb::Worksheet& x = sheet();
    EXPECT_EQ(x.range("A2").value().toString(), "Sales Call Stat Report");
    EXPECT_EQ(x.range("F4").value().toString(), "TOTALS");
    // Only the xBase hotels are read, each from its folder.
    std::string hotelsOnSheet;
    for (int row = 6; row < 300; ++row) {
        const std::string name = x.cells(row, 1).value().toString();
        if (!name.empty() && hotelsOnSheet.find(name) == std::string::npos) hotelsOnSheet += name + ";";
    }
    for (const auto& h : set.hotels)
        EXPECT_EQ(hotelsOnSheet.find(h.info.name) != std::string::npos, h.dialect == schema::Dialect::Xbase)
            << h.info.name;
}

}  // namespace
}  // namespace reports::calls::testing
