/*
 * Drives app::TableBrowser against temporary folders that BrowserFixture fills: HOTELS.DBF names
 * three hotel folders, two of which hold FILES.DBF, and the program folder holds a merge source.
 * Each test fills the hotel list first, then ticks lines, sets a table name and calls openTable
 * before editing, merging or deleting rows through the grid's model. Notices replaces the prompt
 * handlers for its scope: it fails the test on any question and collects every message, so tests
 * can count warnings. A child process stopped in the middle of a TableFileCopies rewrite shows how
 * the browser treats a table an interrupted rewrite left behind.
 */
#include <gtest/gtest.h>

#include <QTest>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <thread>

#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>

#include "platform/ui/prompts.h"
#include "app/table_browser.h"
#include "app/tests/test_support.h"
#include "platform/core/testing/child_process.h"
#include "platform/xbase/table.h"
#include "reports/frame/schema/local_tables.h"
#include "reports/frame/writes/table_file_copies.h"

namespace fs = std::filesystem;
using apptest::TempFolder;
using core::Value;

namespace {

// Column order matters: the edit test addresses NOTES, ADDED, DONE and AMOUNT as model columns 2
// to 5, and the merge test relies on FILE_DESC being narrower than its source's.
const std::vector<ds::FieldDef> kFileFields = {
    {"FILE_NAME", ds::FieldType::String, 12}, {"FILE_DESC", ds::FieldType::String, 30},
    {"NOTES", ds::FieldType::Memo},           {"ADDED", ds::FieldType::Date},
    {"DONE", ds::FieldType::Boolean},         {"AMOUNT", ds::FieldType::Float, 10, 2},
};

// A data folder with three hotels, two hotel folders holding FILES.DBF and a
// program folder whose FILES.DBF has three rows to merge.
struct BrowserFixture {
    // Each TempFolder is a distinct fresh folder, removed with its contents when the fixture goes;
    // shortHotel is never given a FILES.DBF.
    TempFolder data, program, hotel1, hotel2, shortHotel;

    BrowserFixture() {
        const auto& hotels = schema::local::hotels();
        xbase::Table::create(data.path(), "HOTELS.DBF", hotels.fieldDefs(schema::Dialect::Xbase));
        xbase::Table t(data.text(), "HOTELS.DBF");
        t.open();
        // H0001 has region 2 and H0002 region 1, so the list shows the second hotel first; H03 is
        // shorter than five characters, which openTable refuses.
        const std::vector<std::array<std::string, 5>> rows = {{"H0001", "2", "1", "First Hotel", hotel1.text()},
                                                              {"H0002", "1", "1", "Second Hotel", hotel2.text()},
                                                              {"H03", "3", "1", "Short Code Inn", shortHotel.text()}};
        for (const auto& r : rows) {
            t.append();
            t["LOCCODE"].setValue(r[0]);
            t["REGION"].setValue(r[1]);
            t["ORDER"].setValue(r[2]);
            t["LOCNAME"].setValue(r[3]);
            t["DATAPATH"].setValue(r[4]);
            t.post();
        }
        for (const auto& tag : hotels.tags) t.addIndex(tag.name, tag.keyExpression);
        // Only hotel2 has a download.dat; its first line, without the CR LF, becomes the middle
        // part of that hotel's list line, while every other hotel gets an empty part there.
        apptest::writeText(hotel2.path() / "download.dat", "Downloaded 01/02/09\r\nmore\r\n");
        // Both hotel folders get the same single row, with a two-line memo, so whichever of them
        // is opened the grid shows one row.
        for (const TempFolder* f : {&hotel1, &hotel2})
            apptest::makeTable(f->path(), "FILES.DBF", kFileFields,
                               {{"a.doc", "First", "line one\nline two", core::Date::fromYmd(2009, 3, 5), true, 12.5}});
        // The merge source is a lowercase files.dbf with only FILE_NAME and FILE_DESC filled;
        // MergeIsAllOrNothing removes it and its files.fpt memo file to put another table in its
        // place.
        apptest::makeTable(program.path(), "files.dbf", kFileFields,
                           {{"m1.doc", "Merge one"}, {"m2.doc", "Merge two"}, {"m3.doc", "Merge three"}});
    }
};

// While alive, the first handler turns any yes/no question into a test failure (answering true),
// and the second appends each message's text to messages.
struct Notices {
    std::vector<std::string> messages;
    ui::PromptOverride override_{{
        [](const QString&, const QString& text) {
            ADD_FAILURE() << "unexpected question " << text.toStdString();
            return true;
        },
        [this](const QString&, const QString& text) { messages.push_back(text.toStdString()); },
    }};
};

// Only sets checks: a line already ticked stays ticked and no line is cleared, so callers untick
// lines themselves.
void tick(QListWidget* list, std::initializer_list<int> rows) {
    for (int r : rows) list->item(r)->setCheckState(Qt::Checked);
}

// Walks the dataset from first to eof, so the result reflects the rows the dataset sees now and
// leaves its cursor at eof.
std::vector<std::string> column(ds::Dataset& t, const char* field) {
    std::vector<std::string> values;
    for (t.first(); !t.eof(); t.next()) values.push_back(t[field].asString());
    return values;
}

// A tool's rewrite of AUTH_TOT in `folder` that took its copies, wrote half
// its rows and stopped there, holding the table, until the test ends it.
constexpr const char* kRewriteSuffix = ".some-tool-copy";

// Writes four 'old' rows. A child process then opens the table exclusively, makes the rewrite
// copies under kRewriteSuffix, sets records 1 and 2 to 'new' and stops itself. waitUntilStopped
// returns only once the child is stopped, so the caller finds the table mid-rewrite and decides
// when to end it.
std::unique_ptr<core::testing::ChildProcess> rewriteStoppedHalfway(const fs::path& folder) {
    apptest::makeTable(folder, "AUTH_TOT.DBF", {{"V", ds::FieldType::String, 8}}, {{"old"}, {"old"}, {"old"}, {"old"}});
    auto run = std::make_unique<core::testing::ChildProcess>([folder] {
        xbase::Table t(folder.string(), "AUTH_TOT.DBF");
        t.setExclusive(true);
        t.open();
        new reports::TableFileCopies(t.path(), kRewriteSuffix);  // never destroyed: the run is cut off
        for (int64_t r = 1; r <= 2; ++r) {
            // Records are numbered from 1 here, so the loop changes the first two of the four
            // rows.
            if (!t.gotoRecord(r)) throw std::runtime_error("no record");
            t.edit();
            t.setValue(0, Value("new"));
            t.post();
        }
        ::raise(SIGSTOP);
    });
    run->waitUntilStopped();
    return run;
}

}  // namespace

TEST(TableBrowser, ListsHotelsInRegionOrderWithDownloadLine) {
    apptest::application();
    BrowserFixture f;
    app::TableBrowser w(f.data.text(), f.program.text());
    // browsedHotels keeps growing across fills in the process, so the check is on an increase of
    // three rather than on a total.
    const size_t rowsBefore = app::browsedHotels().size();
    ASSERT_TRUE(w.fillHotelList());
    ASSERT_EQ(w.hotelList()->count(), 3);
    // Region 1 sorts before region 2, and the empty part between H0001's dashes is its missing
    // download line.
    EXPECT_EQ(w.hotelList()->item(0)->text(), "H0002-1-Downloaded 01/02/09-Second Hotel");
    EXPECT_EQ(w.hotelList()->item(1)->text(), "H0001-2--First Hotel");
    EXPECT_EQ(app::browsedHotels().size(), rowsBefore + 3);
    EXPECT_EQ(w.hotelList()->item(0)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(w.isWindow());
    EXPECT_EQ(w.windowTitle(), "Browse Files");

    // One click on a line's box or text ticks it once; another unticks it.
    w.show();
    QListWidget* list = w.hotelList();
    const QRect line = list->visualItemRect(list->item(0));
    // First a point 8 pixels from the line's left edge, where the box is, then the line's centre
    // over its text; at each point one click must tick the line and a second click untick it.
    for (QPoint at : {QPoint(line.left() + 8, line.center().y()), line.center()}) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    }
}

// One hotel's download.dat that is a link (to a line of another hotel's), a
// pipe or a folder, as any member may put there: that hotel is listed with
// the mark in place of its line and told in one warning naming it and what
// stands there; every other hotel is listed as before, and nothing waits.
TEST(TableBrowser, OneHotelsOddDownloadFileIsToldForThatHotelAlone) {
    apptest::application();
    // Each case plants one odd kind of file as hotel1's download.dat: a link to hotel2's readable
    // file, a named pipe, which an ordinary open for reading blocks on until a writer comes, or a
    // folder.
    const struct {
        const char* what;
        std::function<void(const fs::path& at, const fs::path& other)> plant;
    } cases[] = {
        {"a symbolic link", [](const fs::path& at, const fs::path& other) { fs::create_symlink(other, at); }},
        {"a pipe", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0660), 0); }},
        {"a folder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh fixture per case, so a file planted by one case never reaches the next.
        BrowserFixture f;
        c.plant(f.hotel1.path() / "download.dat", f.hotel2.path() / "download.dat");
        Notices notices;
        app::TableBrowser w(f.data.text(), f.program.text());
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(w.fillHotelList());
        // Five seconds bounds fillHotelList, so a read left waiting for a writer on the pipe shows
        // up as a failure instead of a hang.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "waited on the file";
        ASSERT_EQ(w.hotelList()->count(), 3);
        EXPECT_EQ(w.hotelList()->item(0)->text(), "H0002-1-Downloaded 01/02/09-Second Hotel");
        EXPECT_EQ(w.hotelList()->item(1)->text(), "H0001-2-(download.dat not read)-First Hotel");
        EXPECT_EQ(w.hotelList()->item(2)->text(), "H03-3--Short Code Inn");
        ASSERT_EQ(notices.messages.size(), 1u);
        const std::string& said = notices.messages.front();
        // The single warning must name H0001 with its hotel name, say what stands there, say every
        // hotel is listed, and then repeat the hotel after a blank line.
        for (const std::string& part : {std::string("Hotel H0001 (First Hotel): 'download.dat' in the folder"),
                                       std::string("is ") + c.what, std::string("; every hotel is listed.\n\nHotel H0001")})
            EXPECT_NE(said.find(part), std::string::npos) << part << "\n" << said;
        // H0002, whose file the link points at, must not be named, because its own line was read
        // normally.
        EXPECT_EQ(said.find("H0002"), std::string::npos) << said;
    }
}

TEST(TableBrowser, OpensTheLastTickedHotelsTableAndRefusesBadRequests) {
    apptest::application();
    BrowserFixture f;
    Notices notices;
    app::TableBrowser w(f.data.text(), f.program.text());
    ASSERT_TRUE(w.fillHotelList());
    w.tableNameEdit()->setText("files");

    // With nothing ticked the open is refused with a message, the first of the seven counted
    // below.
    EXPECT_FALSE(w.openTable()) << "no hotel ticked";
    tick(w.hotelList(), {2});
    // Row 2 is H03 (region 3), and its three-character code is refused.
    EXPECT_FALSE(w.openTable()) << "a code shorter than five characters";
    w.hotelList()->item(2)->setCheckState(Qt::Unchecked);
    tick(w.hotelList(), {0, 1});
    // A parent step, a subfolder, an absolute path, a backslash and an empty name are each
    // refused; with the two refusals above that makes seven messages.
    for (const char* name : {"../files", "sub/files", "/tmp/files", "..\\files", ""}) {
        w.tableNameEdit()->setText(name);
        EXPECT_FALSE(w.openTable()) << name;
    }
    EXPECT_EQ(notices.messages.size(), 7u);
    // No refused call leaves a table open behind it.
    EXPECT_EQ(w.browsedTable(), nullptr);

    w.tableNameEdit()->setText("FILES");
    ASSERT_TRUE(w.openTable());
    // With rows 0 and 1 ticked, the last ticked line is row 1, H0001, so Label3 shows hotel1's
    // folder with its trailing slash.
    EXPECT_EQ(w.findChild<QLabel*>("Label3")->text().toStdString(), f.hotel1.text()) << "the line that comes last";
    // The one row written to hotel1's FILES.DBF.
    EXPECT_EQ(w.grid()->model()->rowCount(), 1);
}

TEST(TableBrowser, AnSqlHotelIsToldApartFromAMissingTable) {
    apptest::application();
    BrowserFixture f;
    TempFolder sqlHotel;
    {
        xbase::Table t(f.data.text(), "HOTELS.DBF");
        t.open();
        t.append();
        // The row carries DATATYPE and DATABASE as well as a folder; DATAPATH is set empty here
        // and then to a real folder that holds no ACCOUNT.DBF.
        for (const auto& [field, value] : {std::pair{"LOCCODE", "S0004"}, {"REGION", "4"}, {"LOCNAME", "Sql Hotel"},
                                           {"DATAPATH", ""}, {"DATATYPE", "VA1"}, {"DATABASE", "S0004"}})
            t[field].setValue(std::string(value));
        t[std::string("DATAPATH")].setValue(sqlHotel.text());
        t.post();
    }
    Notices notices;
    app::TableBrowser w(f.data.text(), f.program.text());
    ASSERT_TRUE(w.fillHotelList());
    ASSERT_EQ(w.hotelList()->count(), 4);
    // Region 4 puts the new hotel last, at row 3, and the expected message names both that the
    // data is an SQL database and that the .DBF is absent.
    tick(w.hotelList(), {3});
    w.tableNameEdit()->setText("ACCOUNT");
    EXPECT_FALSE(w.openTable());
    EXPECT_EQ(notices.messages, std::vector<std::string>{
                                    "The data of hotel S0004 (Sql Hotel) is an SQL database (S0004), not xBase tables: "
                                    "Browse Files opens xBase tables (.DBF files), and its folder has no ACCOUNT.DBF."});
}

TEST(TableBrowser, EditsDeletesAndMergesRows) {
    apptest::application();
    BrowserFixture f;
    Notices notices;
    app::TableBrowser w(f.data.text(), f.program.text());
    ASSERT_TRUE(w.fillHotelList());
    tick(w.hotelList(), {0});
    w.tableNameEdit()->setText("FILES");
    ASSERT_TRUE(w.openTable());
    // The dataset behind the grid; the column() calls below read it again after the merge and the
    // delete.
    ds::Dataset& t = *w.browsedTable();
    auto* model = w.grid()->model();

    // In-place edits of a memo, a date, a logical and a number.
    EXPECT_EQ(model->index(0, 2).data(Qt::EditRole).toString(), "line one\nline two");
    ASSERT_TRUE(model->setData(model->index(0, 2), "changed\nmemo", Qt::EditRole));
    ASSERT_TRUE(model->setData(model->index(0, 3), QDate(2010, 12, 31), Qt::EditRole));
    ASSERT_TRUE(model->setData(model->index(0, 4), false, Qt::EditRole));
    ASSERT_TRUE(model->setData(model->index(0, 5), 99.25, Qt::EditRole));
    {
        xbase::Table check(f.hotel2.text(), "FILES.DBF");
        check.open();
        check.first();
        EXPECT_EQ(check["NOTES"].asString(), "changed\nmemo");
        EXPECT_EQ(check["ADDED"].asDate(), core::Date::fromYmd(2010, 12, 31));
        EXPECT_FALSE(check["DONE"].asBoolean());
        EXPECT_DOUBLE_EQ(check["AMOUNT"].asFloat(), 99.25);
    }

    // Merging appends the program folder's three rows after the existing one, in their order,
    // filling FILE_DESC as well.
    ASSERT_TRUE(w.mergeFiles());
    EXPECT_EQ(column(t, "FILE_NAME"), (std::vector<std::string>{"a.doc", "m1.doc", "m2.doc", "m3.doc"}));
    EXPECT_EQ(column(t, "FILE_DESC").back(), "Merge three");

    // Row 1 is m1.doc; deleteRecord removes the current row without a question, which Notices
    // would turn into a failure.
    w.grid()->setCurrentIndex(model->index(1, 0));
    ASSERT_TRUE(w.deleteRecord()) << "no question asked";
    EXPECT_EQ(column(t, "FILE_NAME"), (std::vector<std::string>{"a.doc", "m2.doc", "m3.doc"}));
    EXPECT_TRUE(notices.messages.empty());
}

TEST(TableBrowser, MergeIsAllOrNothing) {
    apptest::application();
    BrowserFixture f;
    Notices notices;
    // The program folder's table has a description too wide for the browsed one.
    fs::remove(f.program.path() / "files.dbf");
    fs::remove(f.program.path() / "files.fpt");
    apptest::makeTable(f.program.path(), "FILES.DBF",
                       {{"FILE_NAME", ds::FieldType::String, 12}, {"FILE_DESC", ds::FieldType::String, 80}},
                       {{"ok.doc", "fits"}, {"bad.doc", std::string(60, 'x')}});
    app::TableBrowser w(f.data.text(), f.program.text());
    ASSERT_TRUE(w.fillHotelList());
    // Merging before any table is open is refused with a message, the first of the two counted
    // below.
    EXPECT_FALSE(w.mergeFiles()) << "no table opened yet";
    tick(w.hotelList(), {1});
    w.tableNameEdit()->setText("FILES");
    ASSERT_TRUE(w.openTable());
    EXPECT_FALSE(w.mergeFiles());
    // After the failed merge only the original row is there: nothing from the source was appended.
    EXPECT_EQ(column(*w.browsedTable(), "FILE_NAME"), std::vector<std::string>{"a.doc"});
    EXPECT_EQ(notices.messages.size(), 2u);
}

// A table that a rewrite left half done, cut off before the browser opens it or
// while the browser waits for it, shows as it was before the rewrite; while the
// browser keeps it open no rewrite can start on it, and what is edited there
// stays.
TEST(TableBrowser, ATableARewriteLeftHalfDoneShowsAsItWasAndKeepsItsEdits) {
    apptest::application();
    // Two orders: the rewrite is ended before the browser opens the table, or by a thread 300 ms
    // after the open starts, while openTable waits on the child's exclusive hold.
    for (const bool cutOffWhileOpening : {false, true}) {
        SCOPED_TRACE(cutOffWhileOpening ? "cut off while the browser waits" : "cut off before");
        BrowserFixture f;
        Notices notices;
        auto rewrite = rewriteStoppedHalfway(f.hotel2.path());
        // The thread is joined before the ASSERT below, because a failed ASSERT returns at once
        // and destroying a joinable std::thread calls std::terminate.
        std::thread cutOff;
        if (cutOffWhileOpening)
            cutOff = std::thread([&rewrite] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                rewrite->end();
            });
        else
            rewrite->end();
        {
            app::TableBrowser w(f.data.text(), f.program.text());
            ASSERT_TRUE(w.fillHotelList());
            tick(w.hotelList(), {0});
            w.tableNameEdit()->setText("auth_tot");
            const bool opened = w.openTable();
            if (cutOff.joinable()) cutOff.join();
            ASSERT_TRUE(opened) << (notices.messages.empty() ? "" : notices.messages.back());
            // The two rows the stopped rewrite set to 'new' show as 'old', so the browser reads
            // the table as it was before that rewrite.
            EXPECT_EQ(column(*w.browsedTable(), "V"), (std::vector<std::string>{"old", "old", "old", "old"}));

            auto* model = w.grid()->model();
            ASSERT_TRUE(model->setData(model->index(0, 0), "edited", Qt::EditRole));
            // An exclusive open for a rewrite must throw while the browser still holds the table,
            // and the edit just made stays.
            xbase::Table rewriter(f.hotel2.text(), "AUTH_TOT.DBF");
            rewriter.setExclusive(true);
            EXPECT_THROW(reports::TableFileCopies::openForRewrite(rewriter, kRewriteSuffix), std::exception);
        }
        // With the browser gone, a read through openForReading with the same suffix must see the
        // browser's edit in row 1 and the other rows unchanged.
        xbase::Table reader(f.hotel2.text(), "AUTH_TOT.DBF");
        reader.setReadOnly(true);
        reports::TableFileCopies::openForReading(reader, kRewriteSuffix);
        EXPECT_EQ(column(reader, "V"), (std::vector<std::string>{"edited", "old", "old", "old"}));
        EXPECT_TRUE(notices.messages.empty());
    }
}
