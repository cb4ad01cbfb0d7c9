// The rooms pace reports run through the report form on a generated data folder.
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>

#include "reports/frame/date_edit.h"
#include "reports/frame/openers.h"
#include "reports/frame/report_form.h"
#include "reports/pace/pace_routines.h"
#include "reports/pace/tests/pace_fixture.h"
#include "session/my_globals.h"
#include "tools/sample-data/sample_set.h"

namespace reports::pace::testing {
namespace {

// Each test starts from a generated data folder under the fixture's root. SetUp registers the pace
// routines and builds a four-hotel sample set with fixed options (seed 3, 300 rows, today 15 March
// 2010). The set is kept in `set` so sheet text can be checked against the generated hotel names
// and count.
class PaceForm : public PaceFixture {
protected:
    void SetUp() override {
        PaceFixture::SetUp();
        registerPaceRoutines();
        sample::SetOptions o;
        o.seed = 3;
        o.hotels = 4;
        o.scale = sample::Scale::fromRows(300);
        o.today = day(2010, 3, 15);
        o.threads = 2;
        o.sqlTwins = true;
        set = sample::generateSet(root / "data", o);
        // The global folder is a string ending in '/', which points the report form at the
        // generated data.
        MyGlobals::DataFolder = (root / "data").string() + "/";
    }

    // OK on `code` with every hotel ticked; `setUp` sets the tab's options.
    void run(const char* code, std::function<void(ReportForm&)> setUp) {
        // The form calls this once it opens. Ticking every hotel comes first so a test's setUp can
        // still change the choice, and OK comes last so the report runs with every option in
        // place.
        screen.user = [setUp](ReportForm& f) {
            f.checkAll();
            setUp(f);
            f.pressOk();
        };
        OpenReportForm(code);
    }
    // The first row at or below `from` whose column A or B holds `text`; 0 when none.
    int rowWith(const std::string& text, int from = 1, int column = 1) {
        // Scans rows `from` to 1999 of one column on the newest sheet. With the default start of
        // 1, a return of 0 can only mean not found.
        for (int r = from; r < 2000; ++r)
            if (lastSheet().cells(r, column).value().toString() == text) return r;
        return 0;
    }

    sample::SampleSet set;
};

TEST_F(PaceForm, EmptyMonthStopsBeforeAnyHotel) {
    run("12", [](ReportForm&) {});  // ComboBox4 starts empty
    // One message naming the month field, with neither a workbook nor an error, shows the run
    // stopped at its check before reading any hotel.
    ASSERT_EQ(screen.messages().size(), 1u);
    EXPECT_NE(screen.messages()[0].find("Month:"), std::string::npos);
    EXPECT_TRUE(screen.workbooks.empty());
    EXPECT_TRUE(screen.errors().empty());
}

TEST_F(PaceForm, RoomsPaceReportOverEveryHotel) {
    run("3", [](ReportForm& f) {
        f.comboBox("ComboBox2")->setEditText("01");
        f.spinEdit("RzSpinEditSetup")->setValue(2010);
    });
    // The streamed front() is evaluated only when the assertion fails, which is when the error
    // list is non-empty, so it never reads an empty list.
    ASSERT_TRUE(screen.errors().empty()) << screen.errors().front();
    ASSERT_EQ(screen.workbooks.size(), 1u);
    EXPECT_EQ(lastSheet().cells(1, 7).value().toString(), "Rooms Pace Report");
    EXPECT_EQ(lastSheet().cells(7, 1).value().toString(), set.hotels[0].info.name);
    // Code 3 writes no company page, so no row in column A reads Company Totals.
    EXPECT_EQ(rowWith("Company Totals"), 0);
}

TEST_F(PaceForm, NewBusinessReportWithCompanyPage) {
    run("12", [](ReportForm& f) {
        f.comboBox("ComboBox4")->setEditText("01");
        f.spinEdit("RzSpinEdit3")->setValue(2010);
        f.dateEdit("RzDateTimeEdit15")->setDate(day(2010, 2, 1));
        f.dateEdit("RzDateTimeEdit16")->setDate(day(2010, 2, 28));
    });
    ASSERT_TRUE(screen.errors().empty()) << screen.errors().front();
    ASSERT_EQ(screen.workbooks.size(), 1u);
    EXPECT_GT(rowWith("New Business Booked"), 0);
    const int company = rowWith("Company Totals");
    ASSERT_GT(company, 0);
    // The line two rows below Company Totals ends with the number of hotels, e.g. Totals-All
    // Properties-4 for a set of four.
    EXPECT_EQ(lastSheet().cells(company + 2, 1).value().toString(),
              "Totals-All Properties-" + std::to_string(set.hotels.size()));
}

TEST_F(PaceForm, CodesTwelveAndThirteenWriteTheSameBlocksInTheirOrder) {
    std::vector<std::vector<std::pair<std::string, double>>> blocks;
    for (const char* code : {"12", "13"}) {
        run(code, [](ReportForm& f) {
            f.comboBox("ComboBox4")->setEditText("02");
            f.spinEdit("RzSpinEdit3")->setValue(2010);
        });
        ASSERT_TRUE(screen.errors().empty()) << screen.errors().front();
        std::vector<std::pair<std::string, double>> names;  // hotel name, rooms total
        // Pairs are gathered in set.hotels order, so the comparison checks that each hotel's
        // column C total is the same under both codes.
        for (const auto& h : set.hotels) {
            const int r = rowWith(h.info.name);
            ASSERT_GT(r, 0) << h.info.name;
            names.emplace_back(h.info.name, lastSheet().cells(r, 3).value().toDouble());
        }
        blocks.push_back(names);
    }
    EXPECT_EQ(blocks[0], blocks[1]);
}

TEST_F(PaceForm, TwelveMonthReportWithAndWithoutLastYearNumbers) {
    for (bool lastYear : {false, true}) {
        run("17", [lastYear](ReportForm& f) {
            f.comboBox("ComboBox5")->setEditText("03");
            f.comboBox("ComboBox6")->setEditText("03");
            f.spinEdit("RzSpinEdit4")->setValue(2010);
            f.spinEdit("RzSpinEdit6")->setValue(2010);
            f.checkBox("RzCheckBox17")->setChecked(lastYear);
            f.dateEdit("RzDateTimeEdit23")->setDate(day(2010, 1, 1));
            f.dateEdit("RzDateTimeEdit24")->setDate(day(2010, 3, 15));
        });
        ASSERT_TRUE(screen.errors().empty()) << screen.errors().front();
        // Workbooks accumulate across runs within one test: the false run leaves one, the true run
        // adds a second, and lastSheet reads the newest.
        ASSERT_EQ(screen.workbooks.size(), lastYear ? 2u : 1u);
        EXPECT_EQ(lastSheet().cells(5, 15).value().toString(), "Dec-10");
        EXPECT_EQ(rowWith("2009 Actual Rooms", 1, 2) > 0, lastYear);
        const int company = rowWith("Company Totals");
        ASSERT_GT(company, 0);
        // Ticking last year adds four rows between Company Totals and the New Business Booked
        // label, putting it 29 rows below instead of 25.
        EXPECT_EQ(lastSheet().cells(company + (lastYear ? 29 : 25), 1).value().toString(), "New Business Booked");
    }
}

TEST_F(PaceForm, MonthToDateFromTheTwelveMonthTabAndBeforeTracking) {
    // Returns a setUp that fills the twelve-month tab's begin month and year and ticks
    // RzCheckBox16 with a 1 March 2010 date, the cut-off printed in row 8.
    auto monthToDate = [](const char* beginMonth) {
        return [beginMonth](ReportForm& f) {
            f.comboBox("ComboBox5")->setEditText(beginMonth);
            f.spinEdit("RzSpinEdit4")->setValue(2010);
            f.checkBox("RzCheckBox16")->setChecked(true);
            f.dateEdit("RzDateTimeEdit25")->setDate(day(2010, 3, 1));
        };
    };
    run("17", monthToDate("03"));
    ASSERT_TRUE(screen.errors().empty()) << screen.errors().front();
    ASSERT_EQ(screen.workbooks.size(), 1u);
    EXPECT_EQ(lastSheet().cells(8, 1).value().toString(), "(actuals used prior to 03/01/10)");
    EXPECT_GT(rowWith("Company Totals"), 0);

    // Code "18" runs it before the tracking report; without a begin month it stops first.
    run("18", monthToDate("03"));
    ASSERT_EQ(screen.workbooks.size(), 2u);
    EXPECT_EQ(lastSheet().cells(8, 1).value().toString(), "(actuals used prior to 03/01/10)");
    // Messages also accumulate, so the count taken before the third run gives the index of its
    // first new message.
    const size_t before = screen.messages().size();
    run("18", monthToDate(""));
    // Still two workbooks: the run with an empty begin month wrote nothing.
    EXPECT_EQ(screen.workbooks.size(), 2u);
    ASSERT_GT(screen.messages().size(), before);
    EXPECT_NE(screen.messages()[before].find("Begin Month:"), std::string::npos);
}

}  // namespace
}  // namespace reports::pace::testing
