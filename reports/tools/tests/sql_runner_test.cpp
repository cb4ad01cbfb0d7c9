#include <gtest/gtest.h>

#include <functional>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTableView>

#include "session/my_globals.h"
#include "platform/sql/errors.h"
#include "reports/frame/error_text.h"
#include "reports/frame/openers.h"
#include "reports/frame/report_form.h"
#include "reports/frame/hotel_grid.h"
#include "reports/tools/data_tools.h"
#include "reports/tools/sql_runner.h"
#include "reports/tools/sql_text_outcome.h"
#include "reports/tools/tests/tool_fixture.h"

namespace reports::tools {
namespace {

using testing::ToolTest;

class SqlRunner : public ToolTest {
protected:
    std::string loccodes(const std::string& code) {
        std::string out;
        for (const auto& r : rows(code, "HOTELS2")) out += r.at("MISC") + ";";
        return out;
    }
};

TEST_F(SqlRunner, AnUpdateReachesEveryTickedHotelAsTyped) {
    const auto sql = codes(schema::Dialect::Sql);
    const auto ads = codes(schema::Dialect::Xbase);
    select({sql[0], ads[0], sql[1]});  // the xBase hotel's twin database gets it as well
    SqlRun request{memoText("update Hotels2\nset MISC = 'ran'"), false, {}};
    RunSqlText(run(), request);
    for (const auto& c : {sql[0], ads[0], sql[1]}) EXPECT_EQ(loccodes(c), "ran;") << c;
}

TEST_F(SqlRunner, SelectDatasetShowsEachHotelsRows) {
    const auto sql = codes(schema::Dialect::Sql);
    select({sql[0], sql[1]});
    std::vector<std::string> shown;
    SqlRun request{"select LOCCODE from HOTELS2", true, [&](std::unique_ptr<sql::ClientQuery> q) {
                       for (q->first(); !q->eof(); q->next()) shown.push_back(q->value(0).toString());
                   }};
    RunSqlText(run(), request);
    EXPECT_EQ(shown, (std::vector<std::string>{sql[0], sql[1]}));
}

TEST_F(SqlRunner, EmptyTextRunsNothingAndARefusedStatementStopsAtItsHotel) {
    const auto sql = codes(schema::Dialect::Sql);
    select({sql[0], sql[1]});
    RunSqlText(run(), {memoText(" \n "), false, {}});
    EXPECT_EQ(loccodes(sql[0]), ";");
    const std::string refused = "update NO_SUCH_TABLE set X = 1";
    try {
        RunSqlText(run(), {refused, false, {}});
        ADD_FAILURE() << "the refused statement ran";
    } catch (const std::exception& e) {
        // What failed and where in the text, the statement under the details.
        const ErrorText shown = errorText(e);
        EXPECT_EQ(shown.text.rfind("Cannot run the statement at hotel " + sql[0] + " (", 0), 0u) << shown.text;
        EXPECT_EQ(shown.text.find("NO_SUCH_TABLE set"), std::string::npos) << shown.text;
        EXPECT_NE(shown.text.find("Correct the statement and run it again."), std::string::npos) << shown.text;
        EXPECT_EQ(shown.details, refused);
    }
}

// Each statement is saved as it ends: a text that fails part-way says which
// statement failed, what was saved before it and what every ticked hotel took,
// so that no saved change is run twice.
TEST_F(SqlRunner, AFailedTextTellsWhatEachHotelTook) {
    const auto sql = codes(schema::Dialect::Sql);
    const auto ads = codes(schema::Dialect::Xbase);
    select({sql[0]});
    RunSqlText(run(), {"create table ONLYHERE (A integer)", false, {}});
    const auto failure = [&](const std::string& text) {
        try {
            RunSqlText(run(), {text, false, {}});
        } catch (const std::exception& e) {
            return errorText(e).text;
        }
        return std::string("ran");
    };
    const std::string text = "update HOTELS2 set MISC = MISC || 'x';\n\n  update ONLYHERE\n set A = 1";
    select({sql[0], sql[1], ads[0]});
    const std::string told = failure(text);
    for (const std::string& part :
         {"Cannot run statement 2 of 2 (\"update ONLYHERE set A = 1\") at hotel " + sql[1] + " (",
          std::string("no such table"),
          std::string("Statement 1 before it ran there and was saved: do not run it there again."),
          "Hotel " + sql[0] + " took the whole text: do not run it there again.", "Hotel " + ads[0] + " took none of it.",
          std::string("Correct statement 2 and run it again there without the statements before it.")})
        EXPECT_NE(told.find(part), std::string::npos) << part << "\n" << told;
    // The database in this program is named as such, not as a server.
    EXPECT_EQ(told.find("server"), std::string::npos) << told;
    EXPECT_EQ(told.find("in-process"), std::string::npos) << told;
    EXPECT_EQ(loccodes(sql[0]), "x;");
    EXPECT_EQ(loccodes(sql[1]), "x;");
    EXPECT_EQ(loccodes(ads[0]), ";");

    // Failing at its first statement, the text changed nothing there.
    select({sql[1]});
    const std::string first = failure("update ONLYHERE set A = 1; update HOTELS2 set MISC = 'never'");
    EXPECT_EQ(first.rfind("Cannot run statement 1 of 2 (\"update ONLYHERE set A = 1\") at hotel " + sql[1], 0), 0u)
        << first;
    EXPECT_NE(first.find("Nothing of the text was changed there. Correct the statement and run it again."),
              std::string::npos)
        << first;
    EXPECT_EQ(loccodes(sql[1]), "x;");
}

// What a failure tells of a text of several: a failure that names no
// statement may have come after some were saved, unless the server refused
// the request as a whole.
TEST(SqlTextFailure, AFailureThatNamesNoStatementClaimsNothingWasSaved) {
    const std::string text = "update A set X = 1; update B set X = 1; update C set X = 1";
    struct Case {
        std::string name;
        std::function<void()> fail;
        Took took;
        int failed;
    };
    const Case cases[] = {
        {"statement 3", [&] { throw sql::SqlError("no such table: C", text, 3); }, Took::Part, 3},
        {"statement 1", [&] { throw sql::SqlError("no such table: A", text, 1); }, Took::None, 1},
        {"lost answer", [&] { throw sql::ConnectionError("connection lost", text); }, Took::Unknown, 0},
        {"older server", [&] { throw sql::SqlError("no such table: C", text); }, Took::Unknown, 0},
        {"access refused", [&] { throw sql::AccessError("Access denied", text); }, Took::None, 0},
    };
    for (const Case& c : cases) {
        try {
            c.fail();
        } catch (const std::exception& e) {
            const TextFailure failure = textFailure(text, e);
            EXPECT_EQ(failure.took, c.took) << c.name;
            EXPECT_EQ(failure.failed, c.failed) << c.name;
            EXPECT_EQ(failure.statements, 3) << c.name;
        }
    }
}

TEST_F(SqlRunner, MemoTextKeepsEveryLine) {
    EXPECT_EQ(memoText(""), "");
    EXPECT_EQ(memoText("select *\nfrom X"), "select *\r\nfrom X\r\n");
}

// The routine as a user runs it: code "23" on the first form, the statement in
// Memo1, hotels ticked in the grid, OK.
class SqlRunnerForm : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        registerDataTools();
    }
    void runForm(const std::string& statement, bool selectDataset, std::vector<int> rowsShown = {}) {
        screen.user = [&, statement, selectDataset](ReportForm& f) {
            f.checkAll();
            f.memo("Memo1")->setPlainText(QString::fromStdString(statement));
            f.checkBox("CheckBox32")->setChecked(selectDataset);
            f.pressOk();
            if (auto* m = f.grid("DBGrid3")->model()) rowsShown.push_back(m->rowCount());
            gridRows = rowsShown;
            keptOpen = f.keptOpen();
        };
        OpenReportForm("23");
    }
    std::vector<int> gridRows;
    bool keptOpen = false;
};

TEST_F(SqlRunnerForm, RunsOnlyInAdministratorMode) {
    MyGlobals::AdminMode = false;
    runForm("update Hotels2 set MISC = 'ran'", false);
    EXPECT_EQ(screen.messages(), std::vector<std::string>{kAdministratorsOnly});
    for (const auto& c : codes(schema::Dialect::Sql))
        for (const auto& r : rows(c, "HOTELS2")) EXPECT_EQ(r.at("MISC"), "");

    MyGlobals::AdminMode = true;
    screen.clear();
    runForm("update Hotels2 set MISC = 'ran'", false);
    EXPECT_TRUE(screen.errors().empty()) << screen.errors().front();
    EXPECT_FALSE(keptOpen);
    for (const auto& h : hotels())
        for (const auto& r : rows(h.info.code, "HOTELS2")) EXPECT_EQ(r.at("MISC"), "ran") << h.info.code;

    runForm("select * from Hotels2", true);
    EXPECT_EQ(gridRows, std::vector<int>{1});  // the last hotel's one row
    EXPECT_TRUE(keptOpen);  // the user reads the rows before closing the form
}

}  // namespace
}  // namespace reports::tools
