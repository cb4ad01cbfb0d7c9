#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTableView>

#include "session/my_globals.h"
#include "platform/core/testing/file_call_faults.h"
#include "platform/core/text.h"
#include "platform/sql/errors.h"
#include "platform/sql/tests/closed_port.h"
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
    // What the run of `text` over the ticked hotels told the user; "ran" when it did not fail.
    std::string failure(const std::string& text, bool selectDataset = false) {
        try {
            RunSqlText(run(), {text, selectDataset, {}});
        } catch (const std::exception& e) {
            return errorText(e).text;
        }
        return "ran";
    }
    static void expectParts(const std::string& told, const std::vector<std::string>& said,
                            const std::vector<std::string>& notSaid) {
        for (const std::string& part : said) EXPECT_NE(told.find(part), std::string::npos) << part << "\n" << told;
        for (const std::string& part : notSaid) EXPECT_EQ(told.find(part), std::string::npos) << part << "\n" << told;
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
    const std::string text = "update HOTELS2 set MISC = MISC || 'x';\n\n  update ONLYHERE\n set A = 1";
    select({sql[0], sql[1], ads[0]});
    const std::string told = failure(text);
    expectParts(told,
                {"Cannot run statement 2 of 2 (\"update ONLYHERE set A = 1\") at hotel " + sql[1] + " (",
                 "no such table", "Statement 1 before it ran there and was saved: do not run it there again.",
                 "Hotel " + sql[0] + " took the whole text: untick it before pressing OK again.",
                 "Hotel " + ads[0] + " took none of it.",
                 "Correct statement 2 and run it again there without the statements before it; run the whole "
                 "corrected text at hotel " + ads[0] + " in a run of its own."},
                // The database in this program is named as such, not as a server.
                {"server", "in-process"});
    EXPECT_EQ(loccodes(sql[0]), "x;");
    EXPECT_EQ(loccodes(sql[1]), "x;");
    EXPECT_EQ(loccodes(ads[0]), ";");

    // Failing at its first statement, the text changed nothing there.
    select({sql[1]});
    const std::string first = failure("update ONLYHERE set A = 1; update HOTELS2 set MISC = 'never'");
    EXPECT_EQ(first.rfind("Cannot run statement 1 of 2 (\"update ONLYHERE set A = 1\") at hotel " + sql[1], 0), 0u)
        << first;
    expectParts(first, {"Nothing of the text was changed there. Correct statement 1 and run the text again."}, {});
    EXPECT_EQ(loccodes(sql[1]), "x;");
}

// Hotels kept in one database took what it took: the text goes to that
// database once, a hotel on it is told what it holds (never "took none"), and
// what the message says to run next runs no statement twice there.
TEST_F(SqlRunner, HotelsOfOneDatabaseAreToldWhatItTookAndNothingRunsTwice) {
    const auto sql = codes(schema::Dialect::Sql);
    addHotelOn("SHR01", sql[0]);
    select({sql[0], "SHR01"});
    EXPECT_EQ(failure("update HOTELS2 set MISC = MISC || 'x'"), "ran");
    EXPECT_EQ(loccodes(sql[0]), "x;");

    select({sql[0], "SHR01", sql[1]});
    const std::string told = failure("update HOTELS2 set MISC = MISC || 'c'; update ONLYHERE set A = 1");
    expectParts(told,
                {"Cannot run statement 2 of 2", "Hotel SHR01 is kept in the same database.",
                 "Statement 1 before it ran there and was saved: do not run it there again.",
                 "Hotel " + sql[1] + " took none of it.",
                 "Correct statement 2 and run it again there without the statements before it; run the whole "
                 "corrected text at hotel " + sql[1] + " in a run of its own."},
                {"SHR01 took", "Hotels SHR01"});
    EXPECT_EQ(loccodes(sql[0]), "xc;");
    EXPECT_EQ(loccodes(sql[1]), ";");

    // As told: statement 2 corrected, there (both of its hotels ticked) without the
    // one before it; the whole corrected text at the hotel that took none.
    select({sql[0], "SHR01"});
    EXPECT_EQ(failure("update HOTELS2 set MISC = MISC || 'd'"), "ran");
    select({sql[1]});
    EXPECT_EQ(failure("update HOTELS2 set MISC = MISC || 'c'; update HOTELS2 set MISC = MISC || 'd'"), "ran");
    EXPECT_EQ(loccodes(sql[0]), "xcd;");
    EXPECT_EQ(loccodes(sql[1]), "cd;");
}

// A database is one however its hotels' rows reach it: on this machine and
// "Remote" to a server serving its folder, its folder spelled through a link,
// its name in another letter case, its server by another host name. The text
// runs there once; a failure tells each hotel what that database took, and
// doing as told runs nothing there twice.
TEST_F(SqlRunner, ADatabaseReachedThroughRowsSpelledApartTakesTheTextOnce) {
    const auto sql = codes(schema::Dialect::Sql);
    const THotelEntry first = *unit.findHotel(sql[0]);
    const std::filesystem::path link = dataFolder() / "linked";
    std::filesystem::create_directory_symlink(hotel(sql[0]).sqlFolder, link);
    struct Case {
        std::string name;
        std::function<void()> spell;  // how SHR01's row, or both, reach the first hotel's database
    };
    const Case cases[] = {
        {"remote beside local", [&] { reachOverServer("SHR01"); }},
        {"linked folder", [&] { row("SHR01")[kHotelAliasPath] = link.string() + "/"; }},
        {"both remote, name in another case",
         [&] {
             reachOverServer(sql[0]);
             reachOverServer("SHR01", core::toLower(first[kHotelDatabase]));
         }},
        {"both remote, host by name",
         [&] {
             reachOverServer(sql[0]);
             reachOverServer("SHR01");
             row("SHR01")[kHotelIp] = "localhost";
         }},
    };
    select({sql[1]});
    RunSqlText(run(), {"create table ONLYHERE (A integer)", false, {}});  // the text fails at the first hotel alone
    std::string expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows as the case spells them, in a session of its own (a form's).
        unit.HotelList.erase(std::remove_if(unit.HotelList.begin(), unit.HotelList.end(),
                                            [&](const THotelEntry& e) { return e.code() == "SHR01"; }),
                             unit.HotelList.end());
        row(sql[0]) = first;
        addHotelOn("SHR01", sql[0]);
        c.spell();
        session = std::make_unique<HotelSession>();
        // The hotel on this machine first: once a "Remote" row was reached, the session stays on the server.
        select({sql[1], sql[0], "SHR01"});
        EXPECT_EQ(failure("update HOTELS2 set MISC = MISC || 'z'"), "ran");
        expected += "z";
        EXPECT_EQ(loccodes(sql[0]), expected + ";");

        session = std::make_unique<HotelSession>();
        const std::string told = failure("update HOTELS2 set MISC = MISC || 'y'; update ONLYHERE set A = 1");
        expected += "y";
        expectParts(told,
                    {"Cannot run statement 2 of 2", "Hotel SHR01 is kept in the same database.",
                     "Statement 1 before it ran there and was saved: do not run it there again.",
                     "Hotel " + sql[1] + " took the whole text: untick it before pressing OK again."},
                    {"SHR01 took", "at hotel SHR01 in a run", "cannot be told"});
        // As told: statement 2 corrected, there without the one before it.
        session = std::make_unique<HotelSession>();
        select({sql[0], "SHR01"});
        EXPECT_EQ(failure("update HOTELS2 set MISC = MISC || 'w'"), "ran");
        expected += "w";
        EXPECT_EQ(loccodes(sql[0]), expected + ";");
        EXPECT_EQ(loccodes(sql[1]).size(), expected.size() / 3 * 2 + 1);
    }
}

// A row that cannot be connected to is told what its database may hold: one
// on this machine whose folder took the text through another hotel is named
// with that hotel to untick; one whose database cannot be told (a port that is
// no number, a server that is not there) is never told that nothing reached
// it, nor to run the text there again; the hotels that took it all are named
// to untick. Doing as told runs nothing twice.
TEST_F(SqlRunner, ARowThatCannotBeConnectedToIsToldWhatItsDatabaseMayHold) {
    const auto sql = codes(schema::Dialect::Sql);
    const auto ads = codes(schema::Dialect::Xbase);
    const std::string text = "update HOTELS2 set MISC = MISC || 'e'; update HOTELS2 set MISC = MISC || 'f'";

    addHotelOn("SHR01", sql[0])[kHotelPort] = "30000x";
    select({sql[0], "SHR01", sql[1]});
    expectParts(failure(text),
                {"Cannot run the text at hotel SHR01 (SHR01): '30000x' is not a valid port number for hotel SHR01 "
                 "(SHR01). It is kept in the database of hotel " + sql[0] + ", which took the whole text.",
                 "Hotels " + sql[0] + " and SHR01 took the whole text: untick them before pressing OK again.",
                 "Hotel " + sql[1] + " took none of it."},
                {"Nothing of the text was changed", "cannot be told"});
    EXPECT_EQ(loccodes(sql[0]), "ef;");
    EXPECT_EQ(loccodes(sql[1]), ";");
    // One statement is called a statement all through.
    session = std::make_unique<HotelSession>();
    select({sql[0], "SHR01"});
    expectParts(failure("update HOTELS2 set MISC = MISC || 'g'"),
                {"Cannot run the statement at hotel SHR01 (SHR01): '30000x' is not a valid port number",
                 "It is kept in the database of hotel " + sql[0] + ", which took the whole statement.",
                 "Hotels " + sql[0] + " and SHR01 took the whole statement: untick them before pressing OK again."},
                {"text"});
    EXPECT_EQ(loccodes(sql[0]), "efg;");

    THotelEntry remote = *unit.findHotel(sql[1]);
    remote[kHotelCode] = "RMT01";
    remote[kHotelConnectionType] = "Remote";
    remote[kHotelIp] = "127.0.0.1";
    remote[kHotelPort] = std::to_string(sql::testing::closedPort());
    unit.HotelList.push_back(remote);
    for (const std::string& port : {std::string("30000x"), remote[kHotelPort]}) {
        SCOPED_TRACE(port);
        row("RMT01")[kHotelPort] = port;
        session = std::make_unique<HotelSession>();
        select({sql[1], ads[0], "RMT01"});
        expectParts(failure(text),
                    {"Cannot run the text at hotel RMT01", "Nothing of the text ran there, but which database its "
                     "row reaches cannot be told here, and it may be one that took the text through another hotel: "
                     "look at its tables before running the text there.",
                     "Hotels " + sql[1] + " and " + ads[0] + " took the whole text: untick them before pressing OK again."},
                    {"Nothing of the text was changed", "Untick the hotel", "the report"});
        // As told: those two unticked.
        select({"RMT01"});
        EXPECT_NE(failure(text).find("Cannot run the text at hotel RMT01"), std::string::npos);
    }
    EXPECT_EQ(loccodes(sql[1]), "efef;");
    EXPECT_EQ(loccodes(ads[0]), "efef;");

    // Past a hotel the text failed at, a hotel whose database cannot be told is
    // not sent to run the whole text in a run of its own.
    session = std::make_unique<HotelSession>();
    select({sql[0], "RMT01"});
    expectParts(failure("update HOTELS2 set MISC = MISC || 'g'; update ONLYHERE set A = 1"),
                {"Cannot run statement 2 of 2", "Which database hotel RMT01 is kept in cannot be told here, and it "
                 "may be one that took some of the text: look at its tables before running any of it there."},
                {"RMT01 took", "at hotel RMT01 in a run"});
}

// A "Remote" row whose server refuses the secret (CHI02 reaching CHI01's
// database) cannot tell its database: nothing of the text runs there, and it
// is never told that nothing changed there, but that its database may be one
// that took the text, or one of the hotels after it, which are to take the
// text first. Looking at its tables as told shows the text there: nothing runs twice.
TEST_F(SqlRunner, ARowWhoseSecretIsRefusedIsToldWhatItsDatabaseMayHold) {
    const auto sql = codes(schema::Dialect::Sql);
    addHotelOn("SHR01", sql[1]);
    reachOverServerAsking("SHR01", "s3cret");
    sendSecret("wrong");
    struct Case {
        std::string text, what, took;
    };
    const Case cases[] = {
        {"update HOTELS2 set MISC = MISC || 'x'", "statement", "x"},
        {"update HOTELS2 set MISC = MISC || 'y'; update HOTELS2 set MISC = MISC || 'z'", "text", "yz"},
    };
    std::string held;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        session = std::make_unique<HotelSession>();
        select({sql[0], sql[1], "SHR01"});
        expectParts(failure(c.text),
                    {"Cannot run the " + c.what + " at hotel SHR01 (SHR01): Access denied",
                     "not the server's", "[Remote] SecretFile",
                     "Nothing of the text ran there, but which database its row reaches cannot be told here, and it "
                     "may be one that took the text through another hotel: look at its tables before running the "
                     "text there.",
                     "Hotels " + sql[0] + " and " + sql[1] + " took the whole " + c.what +
                         ": untick them before pressing OK again."},
                    {"Nothing of the text was changed", "Nothing was changed", "took none"});
        held += c.took;
        // Its tables, looked at as told, hold the text once.
        EXPECT_EQ(loccodes(sql[1]), held + ";");
        EXPECT_EQ(loccodes(sql[0]), held + ";");
    }

    // Ticked first: nothing runs anywhere; the hotels its database may be are to take the text first.
    session = std::make_unique<HotelSession>();
    select({"SHR01", sql[0], sql[1]});
    expectParts(failure(cases[0].text),
                {"Cannot run the statement at hotel SHR01 (SHR01): Access denied",
                 "Nothing of the text ran there, but which database its row reaches cannot be told here, and it may "
                 "be that of hotel " + sql[0] + " or " + sql[1] + ": run the text at hotels " + sql[0] + " and " +
                     sql[1] + " first, in a run without it, then look at its tables before running the text there.",
                 "Hotels " + sql[0] + " and " + sql[1] + " took none of it."},
                {"Nothing was changed", "took the whole"});
    EXPECT_EQ(loccodes(sql[1]), held + ";");

    // The secret mended: one database, told by what it is, takes the text once.
    sendSecret("s3cret");
    session = std::make_unique<HotelSession>();
    select({sql[0], sql[1], "SHR01"});
    EXPECT_EQ(failure(cases[0].text), "ran");
    EXPECT_EQ(loccodes(sql[1]), held + "x;");
    EXPECT_EQ(loccodes(sql[0]), held + "x;");
}

// A "Remote" row to a query server of a build that cannot say which folder
// it serves is never taken as one more database where it may be another
// ticked hotel's: nothing of the text runs there, the words say why and which
// hotels it may share a database with, and doing as told runs nothing twice.
// Ticked alone it takes the text, once.
TEST_F(SqlRunner, ARowToAServerThatCannotTellItsDatabaseNeverTakesTheTextTwice) {
    const auto sql = codes(schema::Dialect::Sql);
    addHotelOn("SHR01", sql[1]);
    reachOverOlderServer("SHR01");
    const std::string text = "update HOTELS2 set MISC = MISC || 'x'; update HOTELS2 set MISC = MISC || 'y'";
    select({sql[0], sql[1], "SHR01"});
    expectParts(failure(text),
                {"Cannot run the text at hotel SHR01 (SHR01): The query server at 127.0.0.1:",
                 "is older than this program and cannot say which folder its database '",
                 "update it to this program's version",
                 "Nothing of the text ran there, but which database its row reaches cannot be told here, and it may "
                 "be one that took the text through another hotel: look at its tables before running the text there.",
                 "Hotels " + sql[0] + " and " + sql[1] + " took the whole text: untick them before pressing OK again."},
                {"Nothing of the text was changed", "took none"});
    EXPECT_EQ(loccodes(sql[1]), "xy;");

    // Ticked before the others: nothing runs anywhere.
    session = std::make_unique<HotelSession>();
    select({"SHR01", sql[0]});
    expectParts(failure(text),
                {"Cannot run the text at hotel SHR01", "it may be that of hotel " + sql[0] + ": run the text at hotel " +
                     sql[0] + " first, in a run without it, then look at its tables before running the text there.",
                 "Hotel " + sql[0] + " took none of it."},
                {"took the whole"});
    EXPECT_EQ(loccodes(sql[0]), "xy;");
    EXPECT_EQ(loccodes(sql[1]), "xy;");

    // Two rows to that server, by two names: neither database can be told from the other.
    session = std::make_unique<HotelSession>();
    reachOverOlderServer(sql[0]);
    select({sql[0], "SHR01"});
    expectParts(failure(text), {"Cannot run the text at hotel " + sql[0], "older than this program",
                                "Hotel SHR01 took none of it."}, {});
    EXPECT_EQ(loccodes(sql[0]), "xy;");

    // Alone, it is one database whatever it is.
    session = std::make_unique<HotelSession>();
    select({"SHR01"});
    EXPECT_EQ(failure(text), "ran");
    EXPECT_EQ(loccodes(sql[1]), "xyxy;");
}

// A hotel whose database folder is missing is told so, naming the folder;
// nothing was sent there, and nothing says the statement is wrong or that
// some of it may have been saved there.
TEST_F(SqlRunner, AMissingDatabaseFolderIsNamedAsWhatIsWrong) {
    const auto sql = codes(schema::Dialect::Sql);
    const std::string gone = (dataFolder() / "gone").string();
    addHotelOn("GONE1", sql[0])[kHotelAliasPath] = gone + "/";
    struct Case {
        std::string text;
        std::vector<std::string> ticked, said;
    };
    const Case cases[] = {
        {"update HOTELS2 set MISC = MISC || 'a'", {"GONE1"}, {"Cannot run the statement at hotel GONE1", "Nothing was changed there."}},
        {"update HOTELS2 set MISC = MISC || 'b'; update HOTELS2 set MISC = MISC || 'c'", {"GONE1"},
         {"Cannot run the text at hotel GONE1", "Nothing of the text was changed there."}},
        {"update HOTELS2 set MISC = MISC || 'd'; update HOTELS2 set MISC = MISC || 'e'", {sql[0], "GONE1", sql[1]},
         {"Nothing of the text was changed there.",
          "Hotel " + sql[0] + " took the whole text: untick it before pressing OK again.",
          "Hotel " + sql[1] + " took none of it."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        session = std::make_unique<HotelSession>();
        select(c.ticked);
        std::vector<std::string> said = c.said;
        said.push_back("its database folder " + gone + "/ does not exist. Correct the hotel's entry in the hotel "
                       "list, or put the folder back.");
        expectParts(failure(c.text), said, {"Correct the statement", "Correct the text", "not known", "cannot be told"});
    }
    EXPECT_EQ(loccodes(sql[0]), "de;");
    EXPECT_EQ(loccodes(sql[1]), ";");
}

// What a failed text is called and what it says was saved: its statements
// counted as the database counts them, a SELECT before the failure saving
// nothing, and a text the database refuses before it runs (its own BEGIN)
// called a text, with nothing changed.
TEST_F(SqlRunner, AFailedTextIsToldInWordsThatFitIt) {
    const auto sql = codes(schema::Dialect::Sql);
    select({sql[1]});
    struct Case {
        std::string text;
        std::vector<std::string> said, notSaid;
    };
    const Case cases[] = {
        {"select * from HOTELS2; update ONLYHERE set A = 1",
         {"Cannot run statement 2 of 2", "Nothing of the text was changed there.",
          "Correct statement 2 and run the text again."},
         {"saved"}},
        {"update HOTELS2 set MISC = MISC || 'a'; select * from HOTELS2; update ONLYHERE set A = 1",
         {"Cannot run statement 3 of 3",
          "Statements 1 and 2 before it ran there, and what they changed was saved: do not run them there again.",
          "Correct statement 3 and run it again there without the statements before it."},
         {"1 to 2"}},
        {"update HOTELS2 set MISC = MISC || 'b'; select * from HOTELS2; select * from HOTELS2; "
         "update ONLYHERE set A = 1; select * from HOTELS2",
         {"Cannot run statement 4 of 5", "Statements 1 to 3 before it ran there",
          "Correct statement 4 and run it again there without the statements before it, with those after it."},
         {}},
        {"begin; update HOTELS2 set MISC = 'never'; commit",
         {"Cannot run the text at hotel " + sql[1], "BEGIN is not allowed", "Nothing of the text was changed there.",
          "Correct the text and run it again."},
         {"post", "Cannot run the statement", "Correct the statement", "not known"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        expectParts(failure(c.text), c.said, c.notSaid);
    }
    EXPECT_EQ(loccodes(sql[1]), "ab;");
}

// With "select dataset" a text is opened as a query: one whose last statement
// is wrong, or gives no rows, runs none of its statements, and the user is
// told which statement to correct and that nothing was changed.
TEST_F(SqlRunner, ATextRefusedAsAQueryNamesTheStatementThatIsWrong) {
    const auto sql = codes(schema::Dialect::Sql);
    select({sql[0]});
    for (const std::string last : {"selec 1", "select nosuch from HOTELS2", "delete from HOTELS2 where 0"}) {
        SCOPED_TRACE(last);
        expectParts(failure("update HOTELS2 set MISC = MISC || 'c'; " + last, true),
                    {"Cannot run statement 2 of 2 (\"" + last + "\") at hotel " + sql[0],
                     "Nothing of the text was changed there. Correct statement 2 and run the text again."},
                    {"Cannot run statement 1", "Correct statement 1", "Statement 1 before it", "saved"});
    }
    EXPECT_EQ(loccodes(sql[0]), ";");
}

// What a failure tells of a text of several: a failure that names no
// statement may have come after some were saved, unless the server refused
// the request as a whole or never had it; one that names a statement saved
// those before it, unless none of them changed a table.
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
        {"never connected", [&] { throw sql::NotSent("Connection refused", text); }, Took::None, 0},
        {"nothing changed before", [&] { throw sql::SqlError("no such table: C", text, 3, false); }, Took::None, 3},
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

// A hotel's database whose folder cannot be flushed once a statement is
// committed took the text: the run goes on over the other hotels and says
// where it was saved without its flush, never that it failed there, so no one
// runs it there again; in process and over a query server alike.
TEST_F(SqlRunner, ATextSavedWhoseFlushFailedIsToldSavedAndRunsOnce) {
    if (!core::testing::withFileCallFaults()) return;
    const auto sql = codes(schema::Dialect::Sql);
    reachOverServer(sql[1]);
    select({sql[0], sql[1]});
    core::testing::failFolderFlushes("/databases/");
    const std::string told = failure("update HOTELS2 set MISC = MISC || 'x'");
    core::testing::disarmFileCalls();
    EXPECT_EQ(told, "ran");
    ASSERT_EQ(screen.messages().size(), 1u);
    expectParts(screen.messages()[0],
                {"At hotel " + sql[0] + " (", "At hotel " + sql[1] + " (", "The statement was saved in database ",
                 ", but it could not be flushed to the disk (input/output error): after a power cut it may be lost. "
                 "Do not run it again."},
                {"not saved", "Cannot run"});
    EXPECT_EQ(loccodes(sql[0]), "x;");
    EXPECT_EQ(loccodes(sql[1]), "x;");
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
