/*
 * Tests the hotel list window and the rebuild of the compound index of HOTELS.DBF. A fixture
 * builds an indexed table of three hotels and opens a HotelsWindow over it, with prompts captured
 * so each test reads the messages and answers the questions itself. The tests add, edit, delete
 * and reorder records and check both the grid and the table on disk. The index tests rebuild
 * through IndexWindow or rebuildHotelsIndex and check the tags, the file modes of the result, the
 * refusal while the table is open elsewhere, and recovery from a damaged index.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "app/hotels_index.h"
#include "app/hotels_window.h"
#include "app/index_window.h"
#include "platform/ui/prompts.h"
#include "app/tests/test_support.h"
#include "platform/core/files.h"
#include "platform/core/testing/child_process.h"
#include "platform/core/testing/held_modes.h"
#include "platform/xbase/cdx_index.h"
#include "platform/xbase/table.h"
#include "reports/frame/schema/local_tables.h"

namespace fs = std::filesystem;
using apptest::TempFolder;

namespace {

// HOTELS.DBF with LOCCODE, REGION, LOCNAME, ORDER filled; with or without its index.
void makeHotels(const TempFolder& folder, bool indexed) {
    // Rows are appended out of code order. By LOCNAME they read H0001, H0002, H0003; by
    // REGION+ORDER they read H0002 (1,1), H0003 (1,2), H0001 (2,1), the orders the tests expect.
    const auto& hotels = schema::local::hotels();
    xbase::Table::create(folder.path(), "HOTELS.DBF", hotels.fieldDefs(schema::Dialect::Xbase));
    xbase::Table t(folder.text(), "HOTELS.DBF");
    t.open();
    const char* rows[][4] = {{"H0003", "1", "Cedar Inn", "2"},
                             {"H0001", "2", "Aspen Lodge", "1"},
                             {"H0002", "1", "Birch Hotel", "1"}};
    for (const auto& r : rows) {
        t.append();
        t["LOCCODE"].setValue(r[0]);
        t["REGION"].setValue(r[1]);
        t["LOCNAME"].setValue(r[2]);
        t["ORDER"].setValue(r[3]);
        t.post();
    }
    // Without the tags no CDX file is written, which the rebuild and missing-index tests rely on.
    if (indexed)
        for (const auto& tag : hotels.tags) t.addIndex(tag.name, tag.keyExpression);
}

// Collects LOCCODE from each grid row in displayed order, so a test sees the window's current
// sort.
std::vector<std::string> gridCodes(app::RecordForm& w) {
    std::vector<std::string> codes;
    const int column = w.recordSet()->fieldIndex("LOCCODE");
    for (int row = 0; row < w.model()->rowCount(); ++row)
        codes.push_back(w.model()->index(row, column).data().toString().toStdString());
    return codes;
}

// Captures prompts for as long as the object lives: the first handler logs each question and
// returns answer, and the second logs each message text.
struct Prompts {
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    bool answer = false;
    ui::PromptOverride override_{{
        [this](const QString& caption, const QString& text) {
            questions.push_back((caption + "|" + text).toStdString());
            return answer;
        },
        [this](const QString&, const QString& text) { messages.push_back(text.toStdString()); },
    }};
};

// An open hotel window over an indexed HOTELS.DBF, prompts answered by the test.
class HotelsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        makeHotels(folder, true);
        ASSERT_TRUE(w.openTable(folder.text()));
    }
    QApplication& app_ = apptest::application();  // before any widget
    TempFolder folder;
    Prompts prompts;
    // Declared last, so the window is built after folder and prompts and destroyed before them.
    app::HotelsWindow w;
};

}  // namespace

TEST_F(HotelsWindowTest, OrdersByNameOrRegion) {
    EXPECT_EQ(gridCodes(w), (std::vector<std::string>{"H0001", "H0002", "H0003"}));
    // Under REGION+ORDER the two region-1 hotels come first, with ORDER 1 before ORDER 2.
    w.setOrder("REGION");
    EXPECT_EQ(gridCodes(w), (std::vector<std::string>{"H0002", "H0003", "H0001"}));
    EXPECT_FALSE(w.grid()->isColumnHidden(w.recordSet()->fieldIndex("PORT")));
    EXPECT_TRUE(w.grid()->isColumnHidden(w.recordSet()->fieldIndex("DATAPATH")));
}

TEST_F(HotelsWindowTest, AddCancelOkAndRefusedPost) {
    const std::string before = core::readFile(folder.path() / "HOTELS.DBF");

    w.add();
    EXPECT_TRUE(w.editing());
    EXPECT_FALSE(w.grid()->isEnabled());
    w.cancel();
    EXPECT_FALSE(w.editing());
    // Compares raw bytes, so even a header rewrite on cancel would fail the test.
    EXPECT_EQ(core::readFile(folder.path() / "HOTELS.DBF"), before) << "Add then Cancel changes nothing";

    w.add();
    auto* code = static_cast<QLineEdit*>(w.detailEdit("LOCCODE"));
    // Typed in lower case but looked up as H0009 below, so the code is stored upper-cased.
    code->setText("h0009");
    EXPECT_TRUE(w.ok());
    {
        xbase::Table t(folder.text(), "HOTELS.DBF");
        t.open();
        ASSERT_TRUE(t.locate("LOCCODE", core::Value("H0009")));
        // The new record gets these defaults without the test typing them.
        EXPECT_EQ(t["DATATYPE"].asString(), "VA1");
        EXPECT_EQ(t["CONNTYPE"].asString(), "Remote");
        EXPECT_EQ(t["TRANSPORT"].asString(), "STANDARD");
        EXPECT_EQ(t["PORT"].asString(), "80");
    }

    // A code wider than its column: the post is refused, the window stays in editing.
    w.add();
    static_cast<QLineEdit*>(w.detailEdit("LOCCODE"))->setText("TOOLONGCODE");
    EXPECT_FALSE(w.ok());
    EXPECT_TRUE(w.editing());
    ASSERT_EQ(prompts.messages.size(), 1u);
    w.cancel();
    // The count is the three original hotels plus H0009; the refused record was not kept.
    EXPECT_EQ(w.recordSet()->recordCount(), 4);
}

// A one-character field says so in the singular.
TEST_F(HotelsWindowTest, AOneCharacterFieldIsNamedInTheSingular) {
    w.edit();
    static_cast<QLineEdit*>(w.detailEdit("REGION"))->setText("12");
    EXPECT_FALSE(w.ok());
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages.front(),
              "The record was not stored:\nRegion holds at most 1 character; this text has 2.");
}

// A folder longer than the hotel list holds is refused in the window's words,
// with the way to store a long folder; a folder that fits is stored.
TEST_F(HotelsWindowTest, ATooLongFolderIsNamedWithTheWayOut) {
    w.edit();
    auto* path = static_cast<QLineEdit*>(w.detailEdit("DATAPATH"));
    // The 14 characters of /home/someone/, 70 of x and 7 of /H0001/ make 91, over the column's 75.
    path->setText(QString("/home/someone/") + QString(70, 'x') + "/H0001/");
    EXPECT_FALSE(w.ok());
    EXPECT_TRUE(w.editing());
    ASSERT_EQ(prompts.messages.size(), 1u);
    const std::string& message = prompts.messages.front();
    EXPECT_NE(message.find("Path For Data holds at most 75 characters; this text has 91."), std::string::npos) << message;
    EXPECT_NE(message.find("[PathMap]"), std::string::npos) << message;
    // A Windows-style folder of 19 characters fits and is stored exactly as typed.
    path->setText("C:\\ORVR\\DATA\\H0001\\");
    EXPECT_TRUE(w.ok());
    xbase::Table t(folder.text(), "HOTELS.DBF");
    t.open();
    EXPECT_TRUE(t.locate("DATAPATH", core::Value("C:\\ORVR\\DATA\\H0001\\")));
}

TEST_F(HotelsWindowTest, DeleteAsksFirst) {
    // The answer starts false, so the first remove asks and keeps all three records.
    w.remove();
    EXPECT_EQ(prompts.questions, std::vector<std::string>{"Delete Hotel|Delete This Hotel?"});
    EXPECT_EQ(w.recordSet()->recordCount(), 3);
    prompts.answer = true;
    w.remove();
    // H0001, the current record at that point, is the one removed.
    EXPECT_EQ(gridCodes(w), (std::vector<std::string>{"H0002", "H0003"}));
}

TEST(HotelsIndex, RebuildGivesThreeTagsAndFinishes) {
    apptest::application();
    TempFolder folder;
    makeHotels(folder, false);
    // The table was made without tags, so the rebuild has to create the file.
    EXPECT_FALSE(fs::exists(folder.path() / "HOTELS.cdx"));
    app::IndexWindow w(folder.text());
    ASSERT_TRUE(w.rebuild());
    EXPECT_EQ(w.findChild<QLabel*>("Label2")->text(), "All Finished...");
    EXPECT_FALSE(w.findChild<QPushButton*>("BitBtn1")->isEnabled());
    EXPECT_EQ(w.findChild<QPushButton*>("BitBtn2")->text(), "Close");

    auto cdx = core::findNoCase(folder.path(), "hotels.cdx");
    ASSERT_TRUE(cdx);
    const auto index = xbase::CompoundIndex::read(*cdx, nullptr);
    std::vector<std::pair<std::string, std::string>> tags;
    for (const auto& t : index.tags()) tags.emplace_back(t.info.name, t.info.keyExpression);
    // The tags are sorted before comparing, so their order in the file does not matter.
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(tags, (std::vector<std::pair<std::string, std::string>>{
                        {"LOCCODE", "LOCCODE"}, {"LOCNAME", "LOCNAME"}, {"REGION", "REGION+ORDER"}}));
    xbase::Table t(folder.text(), "HOTELS");
    // Opened by the bare name HOTELS under the REGION tag, the first record is H0002, which has
    // the lowest REGION+ORDER key.
    t.setIndexName("REGION");
    t.open();
    t.first();
    EXPECT_EQ(t["LOCCODE"].asString(), "H0002");
}

// Index Files run under umask 077 beside a table kept narrower than its folder
// (0600 among members, or 0660 in a folder others may list): the index, made
// new or written over one an older build made 0664, is no wider than the
// table, so whoever the table shuts out cannot read its keys.
TEST(HotelsIndex, TheIndexIsNoWiderThanTheTable) {
    // Only the superuser can act as the users the table must shut out; other runs skip.
    if (::geteuid() != 0) GTEST_SKIP() << "playing a user the table shuts out needs the superuser";
    for (const auto& narrow : core::testing::narrowTables())
        for (const bool older : {false, true}) {
            SCOPED_TRACE(narrow.name() + (older ? ", over an older build's index" : ", a new index"));
            TempFolder folder;
            // When older is set the index exists before the rebuild and is widened below to 0664
            // with the narrow group, so the rebuild must narrow an existing file as well as a new
            // one.
            makeHotels(folder, older);
            const fs::path dbf = folder.path() / "HOTELS.DBF";
            const fs::path cdx = core::resolveNoCase(folder.path(), "HOTELS.CDX");
            ASSERT_TRUE(narrow.give(folder.path(), {dbf}));
            if (older) {
                ASSERT_EQ(::chown(cdx.c_str(), 0, narrow.group), 0);
                ASSERT_EQ(::chmod(cdx.c_str(), 0664), 0);
            }
            // The rebuild runs in a child process, so the umask of 077 applies only there and not
            // to this test process.
            core::testing::ChildProcess indexing([&] {
                ::umask(077);
                app::rebuildHotelsIndex(folder.text());
            });
            ASSERT_EQ(indexing.wait(), 0);
            // An empty result means the index grants no access that the table withholds.
            EXPECT_EQ(core::testing::widerThan(cdx, dbf), "");
            const auto readable = core::testing::readableWhereModesHold({dbf, cdx});
            if (!readable) GTEST_SKIP() << "no user whom the files' modes stop";
            // nobodyReads decides whether the shut-out user should be able to read both files or
            // neither.
            EXPECT_EQ(*readable, narrow.nobodyReads ? "HOTELS.DBF; " + cdx.filename().string() + "; " : "");
        }
}

TEST(HotelsIndex, TableOpenElsewhereKeepsTheOldIndex) {
    apptest::application();
    TempFolder folder;
    makeHotels(folder, true);
    // The index bytes are kept to prove that the refused rebuild leaves the file untouched.
    const auto cdx = *core::findNoCase(folder.path(), "hotels.cdx");
    const std::string before = core::readFile(cdx);
    xbase::Table elsewhere(folder.text(), "HOTELS.DBF");
    // This separate Table handle holds the file open, as another program would.
    elsewhere.open();
    EXPECT_THROW(app::rebuildHotelsIndex(folder.text()), std::exception);
    Prompts prompts;
    app::IndexWindow w(folder.text());
    EXPECT_FALSE(w.rebuild());
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].find("another copy of this program (its Hotels or Browse Files window) or another "
                                       "program has it open. Close it there and press OK again."),
              std::string::npos)
        << prompts.messages[0];
    // OK stays enabled so the user can close the other holder and press it again.
    EXPECT_TRUE(w.findChild<QPushButton*>("BitBtn1")->isEnabled());
    EXPECT_EQ(core::readFile(cdx), before);

    // Held by this program's own window: that window is named.
    elsewhere.close();
    // Now the holder is a HotelsWindow of this program, and the message names that window instead.
    app::HotelsWindow hotels;
    ASSERT_TRUE(hotels.openTable(folder.text()));
    EXPECT_FALSE(w.rebuild());
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_NE(prompts.messages[1].find("this program's window \"Hotels\" has it open. Close that window and press OK "
                                       "again."),
              std::string::npos)
        << prompts.messages[1];
    EXPECT_EQ(core::readFile(cdx), before);
}

TEST(HotelsIndex, ADamagedIndexIsNamedAtOpenAndRebuiltWithTheThreeTags) {
    apptest::application();
    enum Damage { Truncated, Scrambled };
    for (Damage damage : {Truncated, Scrambled}) {
        SCOPED_TRACE(damage == Truncated ? "truncated" : "scrambled");
        TempFolder folder;
        makeHotels(folder, true);
        {
            xbase::Table t(folder.text(), "HOTELS.DBF");
            t.setExclusive(true);
            t.open();
            // A fourth tag is added first, so the rebuild can be seen to write only the three
            // standard tags.
            t.addIndex("EXTRA", "LOCCODE+REGION");
        }
        const auto cdx = *core::findNoCase(folder.path(), "hotels.cdx");
        std::string bytes = core::readFile(cdx);
        // Truncation to 700 bytes cuts the file short; the other case overwrites bytes 1024 to
        // 1535.
        if (damage == Truncated) bytes.resize(700);
        else std::fill(bytes.begin() + 1024, bytes.begin() + 1536, '\xA5');  // the tag directory
        apptest::writeText(cdx, bytes);

        {
            Prompts prompts;
            app::HotelsWindow w;
            // Opening a damaged index fails with one message that names the CDX file and tells the
            // user to rebuild the index.
            EXPECT_FALSE(w.openTable(folder.text()));
            ASSERT_EQ(prompts.messages.size(), 1u);
            EXPECT_NE(prompts.messages[0].find(cdx.filename().string()), std::string::npos) << prompts.messages[0];
            EXPECT_NE(prompts.messages[0].find("rebuild the index"), std::string::npos) << prompts.messages[0];
        }

        app::IndexWindow index(folder.text());
        ASSERT_TRUE(index.rebuild());
        const auto rebuilt = xbase::CompoundIndex::read(cdx, nullptr);
        std::vector<std::string> tags;
        for (const auto& t : rebuilt.tags()) tags.push_back(t.info.name);
        std::sort(tags.begin(), tags.end());
        // EXTRA is gone: the rebuild writes only the three tags.
        EXPECT_EQ(tags, (std::vector<std::string>{"LOCCODE", "LOCNAME", "REGION"}));

        Prompts prompts;
        app::HotelsWindow w;
        ASSERT_TRUE(w.openTable(folder.text()));
        EXPECT_EQ(gridCodes(w), (std::vector<std::string>{"H0001", "H0002", "H0003"}));
        w.setOrder("REGION");
        EXPECT_EQ(gridCodes(w), (std::vector<std::string>{"H0002", "H0003", "H0001"}));
    }
}

TEST(HotelsWindow, UnusableHotelListGivesAMessageAndChangesNothing) {
    apptest::application();
    enum Fault { MissingIndex, CorruptTable, OpenExclusivelyElsewhere };
    for (Fault fault : {MissingIndex, CorruptTable, OpenExclusivelyElsewhere}) {
        TempFolder folder;
        // MissingIndex builds the table without its index; the other faults start from an indexed
        // table.
        makeHotels(folder, fault != MissingIndex);
        // A short invalid file replaces the table.
        if (fault == CorruptTable) apptest::writeText(folder.path() / "HOTELS.DBF", "\x03garbage");
        std::unique_ptr<xbase::Table> holder;
        if (fault == OpenExclusivelyElsewhere) {
            holder = std::make_unique<xbase::Table>(folder.text(), "HOTELS.DBF");
            // An exclusive open by another handle, held until holder goes out of scope at the end
            // of the pass.
            holder->setExclusive(true);
            holder->open();
        }
        const std::string before = core::readFile(folder.path() / "HOTELS.DBF");
        Prompts prompts;
        app::HotelsWindow w;
        EXPECT_FALSE(w.openTable(folder.text())) << fault;
        ASSERT_EQ(prompts.messages.size(), 1u) << fault;
        EXPECT_NE(prompts.messages[0].find("The hotel list cannot be opened"), std::string::npos);
        // The failed open writes nothing to the table, whatever the fault.
        EXPECT_EQ(core::readFile(folder.path() / "HOTELS.DBF"), before);
    }
}
